#include "request/streams/internal_error.h"

#include <optional>

#include "platform/resource/resource_library.h"
#include "runtime/host/api/conversion_exports.h"

namespace merl::request {

namespace {

constexpr unsigned long kInternalErrorMessage = 2125;
constexpr char kResourceLibrary[] = "KTXCCRES";
constexpr std::string_view kInsert = "%1";

}  // namespace

void adeInternalError(const std::string& text) {
  std::string line = loadResourceString(kResourceLibrary, kInternalErrorMessage).value_or("");
  if (line.empty()) {
    line = text;
  } else {
    for (std::size_t at = line.find(kInsert); at != std::string::npos;
         at = line.find(kInsert, at + text.size()))
      line.replace(at, kInsert.size(), text);
  }
  WVCR_Log_Error_Message(line.data());
}

}  // namespace merl::request
