#include "runtime/host/conversation/host_error_text.h"

#include <algorithm>
#include <string_view>

#include "platform/resource/resource_library.h"

namespace wvcc {

namespace {

constexpr const char* kTextLibrary = "GWQCLOG9";

struct CodeText {
  int code;
  unsigned long textId;
};

constexpr CodeText kCodeTexts[] = {
    {1050, 5664}, {1051, 5665}, {1052, 5666}, {1054, 5667}, {1060, 5668},
    {1061, 5669}, {1064, 5670}, {1065, 5671}, {2001, 5672},
};
constexpr unsigned long kOtherCodeText = 5673;

unsigned long textIdOf(int code) {
  for (const CodeText& entry : kCodeTexts)
    if (entry.code == code) return entry.textId;
  return kOtherCodeText;
}

}  // namespace

std::string hostErrorText(int code, const std::string& systemName) {
  std::string text = merl::loadResourceString(kTextLibrary, textIdOf(code)).value_or("");
  text.erase(
      std::remove_if(text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r'; }),
      text.end());
  constexpr std::string_view kMarker = "%s";
  for (std::size_t at = text.find(kMarker); at != std::string::npos;
       at = text.find(kMarker, at + systemName.size()))
    text.replace(at, kMarker.size(), systemName);
  return text;
}

}  // namespace wvcc
