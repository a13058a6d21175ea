#pragma once
// The catch-and-map frame around the body of every exported WVCC_/WVCR_ function.
//
// The body runs inside one try block and returns its own code. An exception of the library
// becomes the return code of its handler row when the export has that row; any other IException
// becomes 3 and is logged; anything else becomes 3 and, when the export gives a signature, is
// logged as message 185 with it. Nothing escapes the frame.

#include <memory>

#include "platform/base/i_exception.h"
#include "runtime/host/frame/ddm_global.h"
#include "runtime/host/frame/error_log.h"
#include "runtime/host/frame/return_code_mapper.h"
#include "runtime/host/frame/wvcc_exceptions.h"

class AliasManager;
class SecurityManager;
class TranslationManager;

namespace wvcc {

// Handler rows, combined into the set that one export has.
enum Handler : unsigned {
  kCommException = 1u << 0,          // mapCommunicationCode(error id)
  kZr600HandlerException = 1u << 1,  // 12
  kLogonCancel = 1u << 2,            // 10
  kDownlevelHost = 1u << 3,          // 17
  kRstFileNotFound = 1u << 4,        // 16
  kNoDefaultServer = 1u << 5,        // 15
  kUnsupportedCcsid = 1u << 6,       // 8
  kTranslationFailure = 1u << 7,     // 18
  kInvalidSignZone = 1u << 8,        // 9
};

// The handler sets of the exports.
inline constexpr unsigned kHostCommandHandlers = kLogonCancel | kCommException | kUnsupportedCcsid;
inline constexpr unsigned kAliasLookupHandlers = kNoDefaultServer | kRstFileNotFound;
inline constexpr unsigned kCommitmentHandlers = kCommException | kZr600HandlerException |
                                                kLogonCancel | kDownlevelHost | kRstFileNotFound |
                                                kNoDefaultServer;
inline constexpr unsigned kDdmCcsidHandlers =
    kCommException | kLogonCancel | kDownlevelHost | kRstFileNotFound | kNoDefaultServer;
inline constexpr unsigned kOpenHandlers =
    kCommException | kZr600HandlerException | kLogonCancel | kDownlevelHost;
inline constexpr unsigned kRecordHandlers = kCommException | kZr600HandlerException;
inline constexpr unsigned kDeleteHandlers = kCommException;
inline constexpr unsigned kLoadRstHandlers = kRstFileNotFound;
inline constexpr unsigned kAliasInfoHandlers = kRstFileNotFound | kNoDefaultServer;
inline constexpr unsigned kConversionHandlers = kUnsupportedCcsid | kTranslationFailure;
inline constexpr unsigned kSignZoneHandlers = kInvalidSignZone;
inline constexpr unsigned kNoLibraryHandlers = 0;

struct ExportFrame {
  unsigned handlers;
  // The export's signature for the catch-all's log line; null: the catch-all does not log.
  const char* signature;
};

// The return code for an exception that reached the frame, logging it where the table says.
int frameReturnCode(const ExportFrame& frame, const IException& exception);
// The return code for anything else that reached the frame (always 3).
int frameUnknownReturnCode(const ExportFrame& frame);

// Refuses an argument that an export cannot work with: the frame logs the IInvalidParameter
// and returns 3.
inline void requireArgument(bool condition, const char* what) {
  if (!condition) throw located(IInvalidParameter(what, 0));
}

// The return code of a failed conversation send or receive: mapConversationCode of its code.
int conversationReturnCode(int code);

// The process's singletons for an export's body; an IException (3) when one cannot be created.
TranslationManager& requireTranslationManager();
std::shared_ptr<SecurityManager> requireSecurityManager();
AliasManager& requireAliasManager();

template <class Body>
int runExport(const ExportFrame& frame, Body&& body) noexcept {
  try {
    return static_cast<int>(body());
  } catch (const IException& exception) {
    return frameReturnCode(frame, exception);
  } catch (...) {
    return frameUnknownReturnCode(frame);
  }
}

}  // namespace wvcc
