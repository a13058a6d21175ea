// RmtList: the configured servers of a kind, and the library list of the thread's host job.

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/host_api_formats.h"
#include "platform/base/blank_words.h"
#include "platform/base/byte_order.h"
#include "platform/gwqchapi/export_guard.h"
#include "platform/gwqchapi/gwqchapi.h"
#include "platform/gwqchapi/host_api_call.h"
#include "platform/gwqchapi/library_list.h"
#include "runtime/host/api/network_exports.h"

namespace {

using namespace merl::hostapi;

// Where the list's header fields and its text lie in the caller's buffer.
constexpr std::size_t kTextBytesOffset = 4;
constexpr std::size_t kNamesWrittenOffset = 8;
constexpr std::size_t kNamesOffset = 12;
constexpr std::size_t kTextOffset = 32;

std::string_view withoutTrailingBlanks(const char* text) {
  if (text == nullptr) return {};
  std::string_view view(text);
  return view.substr(0, view.find_last_not_of(' ') + 1);
}

// Writes whole names from kTextOffset on, never past `size`: with `width` 0 one blank between
// names, else each blank-padded to `width`. A NUL follows when there is room.
void writeList(unsigned char* buffer, std::size_t size, const std::vector<std::string>& names,
               std::size_t width) {
  const std::size_t room = size - kTextOffset;
  unsigned char* text = buffer + kTextOffset;
  std::size_t used = 0;
  std::size_t written = 0;
  for (const std::string& name : names) {
    const std::size_t gap = width == 0 && written != 0 ? 1 : 0;
    const std::size_t length = width == 0 ? name.size() : width;
    if (gap + length > room - used) break;
    if (gap != 0) text[used++] = ' ';
    std::memset(text + used, ' ', length);
    std::memcpy(text + used, name.data(), std::min(name.size(), length));
    used += length;
    ++written;
  }
  if (used < room) text[used] = '\0';
  merl::putU32LE(buffer + kTextBytesOffset, static_cast<std::uint32_t>(used));
  merl::putU32LE(buffer + kNamesWrittenOffset, static_cast<std::uint32_t>(written));
  merl::putU32LE(buffer + kNamesOffset, static_cast<std::uint32_t>(names.size()));
}

}  // namespace

int RmtList(const char* name, const char*, const char* type, const char* subtype, const void*,
            void* buffer, const void*, const void*, const void*, const void*, const void*,
            const void*, const void*, const void*) {
  return merl::gwqchapi::guarded([&] {
    if (buffer == nullptr) return GWQCHAPI_INVALID;
    auto* bytes = static_cast<unsigned char*>(buffer);
    const std::size_t size = merl::getU32LE(bytes);
    if (size < kTextOffset) return GWQCHAPI_INVALID;
    const std::string_view listName = withoutTrailingBlanks(name);
    const std::string_view listType = withoutTrailingBlanks(type);
    const std::string_view kind = withoutTrailingBlanks(subtype);

    if (listName == "*ALL" && listType == "*SERVER") {
      if (kind != "*TCP" && kind != "*SNA") return GWQCHAPI_INVALID;
      writeList(bytes, size,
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
      writeList(bytes, size, names, kNameLength);
      return GWQCHAPI_OK;
    }
    return GWQCHAPI_INVALID;
  });
}
