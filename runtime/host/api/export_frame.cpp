#include "runtime/host/api/export_frame.h"

#include "runtime/host/definitions/alias_manager.h"
#include "runtime/host/security/security_manager.h"
#include "runtime/host/translation/translation_manager.h"

namespace wvcc {

namespace {

template <class T>
bool isA(const IException& exception) {
  return dynamic_cast<const T*>(&exception) != nullptr;
}

struct HandlerRow {
  Handler handler;
  bool (*matches)(const IException&);
  int returnCode;  // kMapped: the error id through mapCommunicationCode
};

constexpr int kMapped = -1;

constexpr HandlerRow kHandlerRows[] = {
    {kCommException, isA<WvccCommException>, kMapped},
    {kZr600HandlerException, isA<WvccZr600HandlerException>, 12},
    {kLogonCancel, isA<DdmSmgrLogonCancel>, 10},
    {kDownlevelHost, isA<DdmDownlevelHost>, 17},
    {kRstFileNotFound, isA<WvccRstFileNotFound>, 16},
    {kNoDefaultServer, isA<WvccNoDefaultServer>, 15},
    {kUnsupportedCcsid, isA<DdmUnsupportedCcsid>, 8},
    {kTranslationFailure, isA<DdmTranslationFailure>, 18},
    {kInvalidSignZone, isA<DdmInvalidSignZone>, 9},
};

constexpr int kUnhandled = 3;

}  // namespace

int frameReturnCode(const ExportFrame& frame, const IException& exception) {
  for (const HandlerRow& row : kHandlerRows) {
    if (!(frame.handlers & row.handler) || !row.matches(exception)) continue;
    if (row.returnCode != kMapped) return row.returnCode;
    ReturnCodeMapper* mapper = DdmGlobal::returnCodeMapper();
    return mapper ? static_cast<int>(mapper->mapCommunicationCode(exception.errorId()))
                  : static_cast<int>(exception.errorId());
  }
  if (ErrorLog* log = DdmGlobal::errorLog()) log->logException(exception);
  return kUnhandled;
}

int frameUnknownReturnCode(const ExportFrame& frame) {
  if (frame.signature)
    if (ErrorLog* log = DdmGlobal::errorLog()) log->logMessage(frame.signature);
  return kUnhandled;
}

int conversationReturnCode(int code) {
  ReturnCodeMapper* mapper = DdmGlobal::returnCodeMapper();
  return mapper ? static_cast<int>(mapper->mapConversationCode(static_cast<unsigned long>(code)))
                : code;
}

TranslationManager& requireTranslationManager() {
  TranslationManager* manager = DdmGlobal::translationManager();
  if (!manager) throw located(IException("The translation manager could not be created.", 0));
  return *manager;
}

std::shared_ptr<SecurityManager> requireSecurityManager() {
  std::shared_ptr<SecurityManager> manager = DdmGlobal::securMgr();
  if (!manager) throw located(IException("The security manager could not be created.", 0));
  return manager;
}

AliasManager& requireAliasManager() {
  AliasManager* manager = DdmGlobal::aliasMgr();
  if (!manager) throw located(IException("The alias manager could not be created.", 0));
  return *manager;
}

}  // namespace wvcc
