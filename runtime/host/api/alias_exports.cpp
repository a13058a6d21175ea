#include "runtime/host/api/alias_exports.h"

#include <cstring>
#include <string>

#include "runtime/host/api/export_frame.h"
#include "runtime/host/definitions/alias_manager.h"

namespace {

constexpr wvcc::ExportFrame kAliasInfoFrame{
    wvcc::kAliasInfoHandlers, "WVCR_Get_Alias_Info(char*,char*,WvcrAliasType,char*,int,char*,int)"};
constexpr wvcc::ExportFrame kLoadRstFrame{wvcc::kLoadRstHandlers, "WVCR_Load_RST_File(char*)"};

constexpr int kDoesNotFit = 7;
constexpr int kUnknownType = 14;

// A buffer something can be copied into: there, with room for at least the terminating zero.
bool usable(const char* buffer, int length) { return buffer != nullptr && length > 0; }

// Whether the text and its terminating zero fit a buffer of `length` (above 0) bytes.
bool fits(const std::string& text, int length) {
  return text.size() < static_cast<std::size_t>(length);
}

void copyWithZero(char* buffer, const std::string& text) {
  std::memcpy(buffer, text.c_str(), text.size() + 1);
}

}  // namespace

int WVCR_Get_Alias_Info(const char* alias, const char* rstFile, WvcrAliasType type, char* name,
                        int nameLength, char* location, int locationLength) {
  return wvcc::runExport(kAliasInfoFrame, [&]() -> int {
    if (type > WVCR_ALIAS_NLSS_TABLE) return kUnknownType;
    // Types 0 to 3 stand for a named host object; 4 and 5 for a location only.
    const bool named = type <= WVCR_ALIAS_PROGRAM;
    if (!usable(location, locationLength) || (named && !usable(name, nameLength)))
      return kDoesNotFit;
    wvcc::requireArgument(rstFile != nullptr, "null RST file name");
    wvcc::requireArgument(alias != nullptr || type == WVCR_ALIAS_NLSS_TABLE, "null alias");
    AliasManager& manager = wvcc::requireAliasManager();

    std::string remoteName;
    std::string remoteLocation;
    switch (type) {
      case WVCR_ALIAS_FILE:
        manager.requestRfnRloc(rstFile, alias, remoteName, remoteLocation);
        break;
      case WVCR_ALIAS_DATA_AREA:
        manager.requestRdnRloc(rstFile, alias, remoteName, remoteLocation);
        break;
      case WVCR_ALIAS_USER_SPACE:
        manager.requestRunRloc(rstFile, alias, remoteName, remoteLocation);
        break;
      case WVCR_ALIAS_PROGRAM:
        manager.requestRpnRloc(rstFile, alias, remoteName, remoteLocation);
        break;
      case WVCR_ALIAS_SERVER:
        manager.requestRemLoc(rstFile, alias, remoteLocation);
        break;
      case WVCR_ALIAS_NLSS_TABLE:
        manager.requestNlssTableInfo(rstFile, remoteLocation);
        break;
    }

    if (!named) {
      if (!fits(remoteLocation, locationLength)) return kDoesNotFit;
      copyWithZero(location, remoteLocation);
      return 0;
    }
    if (fits(remoteName, nameLength) && fits(remoteLocation, locationLength)) {
      copyWithZero(name, remoteName);
      copyWithZero(location, remoteLocation);
      return 0;
    }
    // One line; when neither fits, the location's.
    const std::string text =
        fits(remoteLocation, locationLength)
            ? "'" + remoteName +
                  "' specified in the RST file is too long. If it is data area, make sure you "
                  "do not use library name"
            : "'" + remoteLocation + "' specified in the RST file is too long.";
    if (ErrorLog* log = DdmGlobal::errorLog()) log->write(text);
    return kDoesNotFit;
  });
}

int WVCR_Load_RST_File(const char* rstFile) {
  return wvcc::runExport(kLoadRstFrame, [&] {
    wvcc::requireArgument(rstFile != nullptr, "null RST file name");
    wvcc::requireAliasManager().loadRstFile(rstFile);
    return 0;
  });
}
