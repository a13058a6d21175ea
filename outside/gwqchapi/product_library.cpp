// AddProdLibraryList and ResetLIBL: a library put into the host job's library list for the
// calling thread's next program calls, and taken out again only by the thread that put it there.

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/host_api_formats.h"
#include "outside/gwqchapi/export_guard.h"
#include "outside/gwqchapi/gwqchapi.h"
#include "outside/gwqchapi/host_api_call.h"
#include "outside/gwqchapi/library_list.h"
#include "runtime/host/api/host_command_exports.h"

namespace {

using namespace merl::hostapi;

// A library that this thread added to the list of a host's job.
struct Added {
  std::string server;
  std::string library;
  bool operator==(const Added&) const = default;
};

// What the calling thread added and has not taken out yet.
thread_local std::vector<Added> added;
// What the calling thread took out last: missing from the list unless somebody added it since,
// so that the next addition need not look at the list first (one host round trip fewer for
// each program call of a worker that adds and takes out around every call).
thread_local std::vector<Added> takenOut;

// The library name as given, or empty when it is null, empty or longer than a host name.
std::string libraryName(const char* library) {
  if (library == nullptr) return {};
  const std::size_t length = ::strnlen(library, kNameLength + 1);
  return length == 0 || length > kNameLength ? std::string() : std::string(library, length);
}

}  // namespace

int AddProdLibraryList(const char* library, int32_t, const void*, const void*) {
  return merl::gwqchapi::guarded([&] {
    const std::string& server = merl::gwqchapi::threadServer();
    if (server.empty()) return GWQCHAPI_NO_SERVER;
    const std::string name = libraryName(library);
    if (name.empty()) return GWQCHAPI_INVALID;
    const std::string command = "ADDLIBLE LIB(" + name + ")";
    const Added entry{server, name};
    int code = 0;
    bool tried = false;
    if (const auto it = std::find(takenOut.begin(), takenOut.end(), entry); it != takenOut.end()) {
      // Taken out by this thread last: most likely still missing, so no look at the list first.
      takenOut.erase(it);
      code = WVCC_Run_Host_Cmd(server.c_str(), command.c_str(), nullptr);
      tried = true;
    }
    if (!tried || code != 0) {
      // Refused: somebody may have put it into the list since, and then it stays.
      std::vector<std::string> list;
      if (const int listed = merl::gwqchapi::libraryList(server, list); listed != 0) return listed;
      std::string padded = name;
      padded.resize(kNameLength, ' ');
      if (std::find(list.begin(), list.end(), padded) != list.end()) return GWQCHAPI_OK;
      if (!tried) code = WVCC_Run_Host_Cmd(server.c_str(), command.c_str(), nullptr);
      if (code != 0) return code;
    }
    added.push_back(entry);
    return GWQCHAPI_OK;
  });
}

int ResetLIBL(const char* library, int32_t) {
  return merl::gwqchapi::guarded([&] {
    const std::string& server = merl::gwqchapi::threadServer();
    if (server.empty()) return GWQCHAPI_NO_SERVER;
    const std::string name = libraryName(library);
    if (name.empty()) return GWQCHAPI_INVALID;
    const auto it = std::find(added.begin(), added.end(), Added{server, name});
    if (it == added.end()) return GWQCHAPI_OK;
    // Forgotten before the removal: when it fails the host job is not in a state this thread
    // can repair, and a later ResetLIBL must not remove a library somebody else added since.
    added.erase(it);
    const std::string command = "RMVLIBLE LIB(" + name + ")";
    const int code = WVCC_Run_Host_Cmd(server.c_str(), command.c_str(), nullptr);
    if (code == 0 &&
        std::find(takenOut.begin(), takenOut.end(), Added{server, name}) == takenOut.end())
      takenOut.push_back({server, name});
    return code;
  });
}
