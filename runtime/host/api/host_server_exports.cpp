#include "runtime/host/api/host_server_exports.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "runtime/host/api/export_frame.h"
#include "runtime/host/hostserver/host_server_back_ends.h"
#include "runtime/host/hostserver/host_server_connection.h"
#include "runtime/host/security/security_manager.h"

namespace {

constexpr wvcc::ExportFrame kHostCommandFrame{wvcc::kHostCommandHandlers, nullptr};

constexpr int kNoEntry = -1;
constexpr int kLookupFailed = 23;
constexpr std::size_t kUserIdLength = 10;

}  // namespace

int WVCC_Get_Last_Error_Text(char* buffer, int* bufferSize, int* textLength) {
  if (!buffer || !bufferSize || !textLength) return 3;
  ErrorLog* log = DdmGlobal::errorLog();
  const std::string text = log ? log->lastErrorText() : std::string();
  *textLength = static_cast<int>(text.size());
  if (*textLength > 0 && *bufferSize > 0)
    std::memcpy(buffer, text.data(), static_cast<std::size_t>(std::min(*textLength, *bufferSize)));
  return 0;
}

int WVCC_GetUsrId(const char* location, char* userId) {
  if (!userId) return kLookupFailed;
  *userId = '\0';
  try {
    if (!location) return kLookupFailed;
    std::string found = wvcc::requireSecurityManager()->getUsrId(location);
    if (found == EntryFileServers::kEndMarker) return kNoEntry;
    // The caller's buffer holds a host user id: 10 characters and the zero.
    found.resize(std::min(found.size(), kUserIdLength));
    std::memcpy(userId, found.c_str(), found.size() + 1);
    return 0;
  } catch (...) {
    *userId = '\0';
    return kLookupFailed;
  }
}

int WVCR_Run_Redirector_Pgm(const char* location, const char* first, const char* second) {
  return wvcc::runExport(kHostCommandFrame, [&] {
    wvcc::requireArgument(location && first && second, "null argument");
    const int result = wvcc::hostServerConnection(location)->runRedirectorProgram(first, second);
    if (result != 0)
      if (ErrorLog* log = DdmGlobal::errorLog())
        log->write("Start redirector failure. The return code is " + std::to_string(result));
    return result;
  });
}

int WVCC_Set_UserID_and_Password(const char* location, const char* userId, const char* password) {
  return wvcc::runExport(kHostCommandFrame, [&] {
    wvcc::requireArgument(location && userId && password, "null argument");
    wvcc::requireSecurityManager()->setUserPwd(location, userId, password);
    return 0;
  });
}
