#include "runtime/host/api/conversion_table_exports.h"

#include <string>

#include "runtime/host/api/export_frame.h"
#include "runtime/host/central/central_server_session.h"
#include "runtime/host/security/security_manager.h"

namespace {

constexpr int kNoHost = 21;
constexpr int kFailed = 3;
constexpr const char* kNoHostText =
    "CPXL: No host name configured for TCP/IP was found. Conversion table cannot be downloaded.";

}  // namespace

int WVCC_Get_ConvTable(U4 sourceCcsid, U4 targetCcsid) {
  // The session catches and logs what fails during the download; the frame is there for what
  // fails before it starts (a conversation library that cannot be bound).
  return wvcc::runExport({wvcc::kNoLibraryHandlers, "WVCC_Get_ConvTable(U4,U4)"}, [&] {
    const std::string host = SecurityManager::rmtLoc();
    if (host.empty()) {
      if (ErrorLog* log = DdmGlobal::errorLog()) log->write(kNoHostText);
      return kNoHost;
    }
    int result = kFailed;
    CentralServerSession session(host.c_str(), sourceCcsid, targetCcsid, &result);
    return result;
  });
}
