#include "runtime/host/frame/message_text.h"

#include "outside/gwqnstyl/a_message_text.h"
#include "runtime/host/frame/ddm_global.h"
#include "runtime/host/frame/error_log.h"

namespace wvcc {

std::string messageText(unsigned long number, const char* insert1, const char* insert2,
                        const char* insert3, const char* insert4) {
  return AMessageText(number, kMessageFile, insert1, insert2, insert3, insert4).text();
}

std::string logMessageText(unsigned long number, const char* insert1, const char* insert2,
                           const char* insert3, const char* insert4) {
  std::string text = messageText(number, insert1, insert2, insert3, insert4);
  if (ErrorLog* log = DdmGlobal::errorLog()) log->write(text);
  return text;
}

}  // namespace wvcc
