// RmtList: the configured servers of a kind, and the library list of the thread's host job.

#include <string>
#include <string_view>
#include <vector>

#include "common/host_api_formats.h"
#include "platform/text/blank_words.h"
#include "platform/base/byte_order.h"
#include "outside/gwqchapi/export_guard.h"
#include "outside/gwqchapi/gwqchapi.h"
#include "outside/gwqchapi/host_api_call.h"
#include "outside/gwqchapi/library_list.h"
#include "outside/gwqchapi/list_buffer.h"
#include "runtime/host/api/network_exports.h"

namespace {

using namespace merl::hostapi;

std::string_view withoutTrailingBlanks(const char* text) {
  if (text == nullptr) return {};
  std::string_view view(text);
  return view.substr(0, view.find_last_not_of(' ') + 1);
}

}  // namespace

int RmtList(const char* name, const char*, const char* type, const char* subtype, const void*,
            void* buffer, const void*, const void*, const void*, const void*, const void*,
            const void*, const void*, const void*) {
  return merl::gwqchapi::guarded([&] {
    if (buffer == nullptr) return GWQCHAPI_INVALID;
    auto* bytes = static_cast<unsigned char*>(buffer);
    const std::size_t size = merl::getU32LE(bytes);
    if (size < merl::gwqchapi::kListTextOffset) return GWQCHAPI_INVALID;
    const std::string_view listName = withoutTrailingBlanks(name);
    const std::string_view listType = withoutTrailingBlanks(type);
    const std::string_view kind = withoutTrailingBlanks(subtype);

    if (listName == "*ALL" && listType == "*SERVER") {
      if (kind != "*TCP" && kind != "*SNA") return GWQCHAPI_INVALID;
      merl::gwqchapi::writeList(
          bytes, size,
          merl::blankSeparatedWords(kind == "*TCP" ? WVCC_Get_TCP_Server_List()
                                                   : WVCR_getPluList()),
          0);
      return GWQCHAPI_OK;
    }
    if (listName == "*LIBL" && listType == "*LIB") {
      const std::string& server = merl::gwqchapi::threadServer();
      if (server.empty()) return GWQCHAPI_NO_SERVER;
      std::vector<std::string> names;
      if (const int code = merl::gwqchapi::libraryList(server, names); code != 0) return code;
      merl::gwqchapi::writeList(bytes, size, names, kNameLength);
      return GWQCHAPI_OK;
    }
    return GWQCHAPI_INVALID;
  });
}
