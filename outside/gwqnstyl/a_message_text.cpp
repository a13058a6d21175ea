#include "outside/gwqnstyl/a_message_text.h"

#include <array>
#include <string>

#include "platform/base/message_catalogue.h"

AMessageText::AMessageText(unsigned long number, const char* fileName, const char* insert1,
                           const char* insert2, const char* insert3, const char* insert4,
                           const char* insert5, const char* insert6, const char* insert7,
                           const char* insert8, const char* insert9) {
  const std::array<const char*, 9> inserts{insert1, insert2, insert3, insert4, insert5,
                                           insert6, insert7, insert8, insert9};
  const std::string file = fileName ? fileName : "";
  if (auto text = merl::catalogueMessage(file, number, inserts)) {
    text_ = std::move(*text);
    return;
  }
  text_ = file + " message " + std::to_string(number);
  const char* separator = ":";
  for (const char* insert : inserts) {
    if (!insert) continue;
    text_ += separator;
    text_ += ' ';
    text_ += insert;
    separator = ",";
  }
}
