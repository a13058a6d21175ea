#include "request/streams/transport/internal_error.h"

#include "platform/resource/resource_library.h"
#include "runtime/host/api/conversion_exports.h"

namespace merl::request {

namespace {

constexpr unsigned long kInternalErrorMessage = 2125;
constexpr char kResourceLibrary[] = "KTXCCRES";

}  // namespace

void adeInternalError(const std::string& text) {
  std::string line = resourceStringWithInsert(kResourceLibrary, kInternalErrorMessage, text);
  WVCR_Log_Error_Message(line.data());
}

}  // namespace merl::request
