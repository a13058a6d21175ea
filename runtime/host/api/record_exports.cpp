#include "runtime/host/api/record_exports.h"

#include <memory>
#include <mutex>
#include <string>

#include "runtime/host/api/export_frame.h"
#include "runtime/host/ddm/ddm_conversation_pool.h"
#include "runtime/host/ddm/ddm_open_file.h"
#include "runtime/host/definitions/alias_manager.h"
#include "runtime/host/translation/translation_manager.h"

namespace {

using wvcc::ExportFrame;
using wvcc::requireArgument;

constexpr int kRefused = 2;
constexpr int kNoCommitmentControl = 13;
constexpr U1 kCommitted = 1;
constexpr U1 kRolledBack = 2;
// The force-end-of-data options when the caller gives none.
constexpr unsigned char kDefaultFeodOptions[4] = {0x02, 0x00, 0x00, 0x0A};

constexpr ExportFrame kOpenFrame{wvcc::kOpenHandlers, "WVCR_Open(_UFCB_T*,U2,char*)"};
constexpr ExportFrame kReadFrame{wvcc::kRecordHandlers,
                                 "getCommon(GET_TYPE,_UFCB_T*,unsigned char*,unsigned char*,U2)"};
constexpr ExportFrame kPutFrame{wvcc::kRecordHandlers, "WVCR_Put(_UFCB_T*,unsigned char*,U2)"};
constexpr ExportFrame kPutdrFrame{wvcc::kRecordHandlers,
                                  "WVCR_Putdr(_UFCB_T*,unsigned char*,unsigned char*,U2)"};
constexpr ExportFrame kUpdFrame{wvcc::kRecordHandlers, "WVCR_Upd(_UFCB_T*,unsigned char*)"};
constexpr ExportFrame kDelFrame{wvcc::kDeleteHandlers, "WVCR_Del(_UFCB_T*)"};
constexpr ExportFrame kRlsrcdFrame{wvcc::kRecordHandlers, "WVCR_Rlsrcd(_UFCB_T*,unsigned char*)"};
constexpr ExportFrame kFeodFrame{wvcc::kRecordHandlers, "WVCR_Feod(_UFCB_T*,unsigned char*)"};
constexpr ExportFrame kCloseFrame{wvcc::kRecordHandlers, nullptr};
constexpr ExportFrame kComitFrame{wvcc::kRecordHandlers, nullptr};
constexpr ExportFrame kRollbackFrame{wvcc::kRecordHandlers, "WVCR_Rollback()"};
constexpr ExportFrame kStartFrame{wvcc::kCommitmentHandlers,
                                  "WVCR_Start_Commitment_Control(char*)"};
constexpr ExportFrame kSubmitFrame{wvcc::kRecordHandlers,
                                   "WVCR_Ddm_Submit_Remote_Cmd(char*,char*,int)"};
constexpr ExportFrame kRegisterFrame{wvcc::kNoLibraryHandlers,
                                     "WVCR_Register_Msg_Handler(int(*_Optlink)(char*))"};
constexpr ExportFrame kDatastreamCcsidFrame{wvcc::kDdmCcsidHandlers,
                                            "WVCR_Get_Ddm_Datastream_Ccsid(char*,char*,U2*)"};
constexpr ExportFrame kJobCcsidFrame{wvcc::kDdmCcsidHandlers,
                                     "WVCR_Get_Ddm_Job_Ccsid(char*,char*,U2*)"};

// The kind of a read.
enum GET_TYPE : unsigned char { kInSequence = 0, kByKey = 1, kByRecordNumber = 2 };

// The conversation on which commitment control was started, and its lock level. Set once, kept
// for the life of the process (also when the pool lets go of the conversation, lost).
struct CommitmentControl {
  std::mutex lock;  // guards conversation and lockLevel
  std::shared_ptr<DdmConversation> conversation;
  U2 lockLevel = 0;
};
CommitmentControl commitment;

std::shared_ptr<DdmConversation> commitmentConversation() {
  std::lock_guard guard(commitment.lock);
  return commitment.conversation;
}

// The location's DDM conversation, connected when it is new. The pool keeps it for the life of
// the process.
std::shared_ptr<DdmConversation> ddmConversation(const std::string& location) {
  DdmConversationPool* pool = DdmGlobal::ddmConversationPool();
  if (!pool) throw located(IException("The DDM conversation pool could not be created.", 0));
  return pool->conversationFor(location);
}

// An open file, used while its conversation's exchange lock is held. The conversation outlives
// the lock, also when the file that held it goes first (a close).
struct HeldFile {
  std::shared_ptr<DdmConversation> conversation;
  std::unique_lock<std::recursive_mutex> exchange;
  DdmOpenFile* file;
};

// The UFCB's open file; a UFCB without one (never opened, failed, closed, or a word that names
// no live file of this UFCB) is refused.
HeldFile holdFile(const _UFCB_T* ufcb) {
  requireArgument(ufcb != nullptr, "null UFCB");
  DdmOpenFile* file = DdmOpenFile::live(ufcb);
  requireArgument(file != nullptr, "a UFCB that is not open");
  HeldFile held{file->sharedConversation(), {}, file};
  held.exchange = held.conversation->lockExchange();
  // Another thread may have closed it meanwhile.
  requireArgument(DdmOpenFile::live(ufcb) == file, "a UFCB that is not open");
  return held;
}

void requireBytes(const unsigned char* bytes, U2 length, const char* what) {
  requireArgument(bytes != nullptr || length == 0, what);
}

// Sends the request and receives the reply: 0, or the mapped code of a failed send or receive.
int exchange(DdmConversation& conversation, DdmChain& request, DdmChain& reply) {
  const int code = conversation.sendReceive(request, reply);
  return code == 0 ? 0 : wvcc::conversationReturnCode(code);
}

// The reply of a file request: the exchange's code, 2 for a severe reply, else 0.
int fileExchange(DdmOpenFile& file, DdmChain& request, DdmChain& reply) {
  if (const int code = exchange(*file.conversation(), request, reply); code != 0) return code;
  return reply.hasSevereReply() ? kRefused : 0;
}

// Sends a request that carries output records. A refusal still says how many records the host
// stored: those leave the buffer, so that they are not sent again, and the refused one is in
// the current slot. Returns 0, a failed exchange's code or 2; `reply` holds the reply.
int sendOutput(DdmOpenFile& file, DdmChain& request, DdmChain& reply) {
  const int code = fileExchange(file, request, reply);
  if (code == kRefused && reply.hasIoFeedback()) {
    file.updateIoFeedback(reply);
    if (file.isBlocked()) file.resetOutput();
  }
  return code;
}

bool blank(const std::string& text) { return text.find_first_not_of(' ') == std::string::npos; }

int getCommon(GET_TYPE type, _UFCB_T* ufcb, unsigned char* options, unsigned char* control,
              U2 controlLength) {
  return wvcc::runExport(kReadFrame, [&] {
    requireArgument(options != nullptr, "null options");
    requireBytes(control, controlLength, "null control bytes");
    HeldFile held = holdFile(ufcb);
    DdmOpenFile& file = *held.file;
    DdmChain request(file.conversation());
    DdmChain reply(file.conversation());
    switch (type) {
      case kInSequence:
        file.setOperation(DdmOpenFile::kOpGet);
        request.addGet(file.declaredName(), options, control, controlLength);
        break;
      case kByRecordNumber:
        file.setOperation(DdmOpenFile::kOpGetByRecordNumber);
        request.addGetByRecordNumber(file.declaredName(), options, control, controlLength);
        break;
      case kByKey:
        file.setOperation(DdmOpenFile::kOpGetByKey);
        request.addGetByKey(file.declaredName(), options, control, controlLength);
        break;
    }
    if (const int code = fileExchange(file, request, reply); code != 0) return code;
    file.resetInput();
    if (reply.hasRecords()) file.receiveRecords(reply);
    file.updateOpenFeedback(reply);
    file.updateIoFeedback(reply);
    file.count(DdmOpenFile::kReadCounter);
    return 0;
  });
}

// The file requests that need nothing back but success: update, delete, release.
template <class Build>
int simpleRequest(_UFCB_T* ufcb, DdmOpenFile::Operation operation, Build&& build) {
  HeldFile held = holdFile(ufcb);
  DdmOpenFile& file = *held.file;
  DdmChain request(file.conversation());
  DdmChain reply(file.conversation());
  file.setOperation(operation);
  build(file, request);
  if (const int code = fileExchange(file, request, reply); code != 0) return code;
  file.updateIoFeedback(reply);
  file.count(DdmOpenFile::kOtherCounter);
  return 0;
}

// Puts and put direct: their reply must carry the I/O feedback.
template <class Build>
int putRequest(_UFCB_T* ufcb, DdmOpenFile::Operation operation, unsigned counter, Build&& build) {
  HeldFile held = holdFile(ufcb);
  DdmOpenFile& file = *held.file;
  DdmChain request(file.conversation());
  DdmChain reply(file.conversation());
  file.setOperation(operation);
  const DsBytes output = file.pendingOutput();
  build(file, request);
  request.addRecordObject(output.data(), static_cast<U4>(output.size()));
  if (const int code = sendOutput(file, request, reply); code != 0) return code;
  if (!reply.hasIoFeedback()) return kRefused;
  file.updateIoFeedback(reply);
  file.resetOutput();
  file.count(counter);
  return 0;
}

// forEachOpenFile: flushes a file under commitment control that has pending records; keeps the
// first failure in *result and goes on with the others.
int flushForCommit(DdmOpenFile* const& file, void* result) {
  if (file->underCommitmentControl() && file->pendingOutputRecords() != 0) {
    const int code = WVCR_Feod(file->ufcb(), nullptr);
    int& first = *static_cast<int*>(result);
    if (first == 0) first = code;
  }
  return 1;
}

// forEachOpenFile: the buffers of a file under commitment control after a commit (output only)
// or a rollback (`*rolledBack`: input too).
int resetForUnitOfWork(DdmOpenFile* const& file, void* rolledBack) {
  if (!file->underCommitmentControl()) return 1;
  if (file->isOutput()) file->resetOutput();
  if (*static_cast<bool*>(rolledBack) && file->isInput()) file->resetInput();
  return 1;
}

// Commit or rollback on the commitment-control conversation.
int endUnitOfWork(bool commit) {
  const std::shared_ptr<DdmConversation> conversation = commitmentConversation();
  if (!conversation) return kNoCommitmentControl;
  auto held = conversation->lockExchange();
  if (commit) {
    int flushed = 0;
    conversation->forEachOpenFile(flushForCommit, &flushed);
    if (flushed != 0) return flushed;
  }
  DdmChain request(conversation.get());
  DdmChain reply(conversation.get());
  commit ? request.addCommit() : request.addRollback();
  if (const int code = exchange(*conversation, request, reply); code != 0) return code;
  const U1 expected = commit ? kCommitted : kRolledBack;
  if (!reply.hasCommitResult() || reply.commitResult() != expected) return kRefused;
  bool rolledBack = !commit;
  conversation->forEachOpenFile(resetForUnitOfWork, &rolledBack);
  return 0;
}

// The DDM conversation of the location of a file alias of an RST file.
std::shared_ptr<DdmConversation> aliasConversation(const char* fileAlias, const char* rstFile,
                                                   const U2* ccsid) {
  requireArgument(fileAlias != nullptr, "null file alias");
  requireArgument(rstFile != nullptr, "null RST file name");
  requireArgument(ccsid != nullptr, "null CCSID");
  std::string remoteFile;
  std::string location;
  wvcc::requireAliasManager().requestRfnRloc(rstFile, fileAlias, remoteFile, location);
  return ddmConversation(location);
}

}  // namespace

int WVCR_Open(_UFCB_T* ufcb, U2 ufcbLength, char* location) {
  return wvcc::runExport(kOpenFrame, [&] {
    requireArgument(ufcb != nullptr, "null UFCB");
    requireArgument(location != nullptr, "null location");
    requireArgument(ufcbLength >= UFCB_MIN_LENGTH, "a UFCB shorter than its host-format part");
    requireArgument(DdmOpenFile::live(ufcb) == nullptr, "a UFCB that is open already");
    const std::shared_ptr<DdmConversation> conversation = ddmConversation(location);
    auto held = conversation->lockExchange();
    // Deleted again on every way out but success, which leaves it to the UFCB.
    auto file = std::make_unique<DdmOpenFile>(conversation, ufcb, ufcbLength);
    DdmChain request(conversation.get());
    DdmChain reply(conversation.get());
    request.addOpenFile(file->declaredName(),
                        reinterpret_cast<const unsigned char*>(ufcb) + UFCB_HOST_PART,
                        ufcbLength - UFCB_HOST_PART);
    if (const int code = exchange(*conversation, request, reply); code != 0) return code;
    if (!reply.hasOpenFeedback()) return kRefused;
    file->updateOpenFeedback(reply);
    file->allocateBuffers();
    file->updateIoFeedback(reply);
    ufcb->openFile = file.release();
    return 0;
  });
}

int WVCR_Get(_UFCB_T* ufcb, unsigned char* options, unsigned char* control, U2 controlLength) {
  return getCommon(kInSequence, ufcb, options, control, controlLength);
}

int WVCR_Getk(_UFCB_T* ufcb, unsigned char* options, unsigned char* control, U2 controlLength) {
  return getCommon(kByKey, ufcb, options, control, controlLength);
}

int WVCR_Getd(_UFCB_T* ufcb, unsigned char* options, unsigned char* control, U2 controlLength) {
  return getCommon(kByRecordNumber, ufcb, options, control, controlLength);
}

int WVCR_Put(_UFCB_T* ufcb, unsigned char* control, U2 controlLength) {
  return wvcc::runExport(kPutFrame, [&] {
    requireBytes(control, controlLength, "null control bytes");
    return putRequest(ufcb, DdmOpenFile::kOpPut, DdmOpenFile::kWriteCounter,
                      [&](DdmOpenFile& file, DdmChain& request) {
                        request.addPut(file.declaredName(), control, controlLength);
                      });
  });
}

int WVCR_Putdr(_UFCB_T* ufcb, unsigned char* options, unsigned char* control, U2 controlLength) {
  return wvcc::runExport(kPutdrFrame, [&] {
    requireArgument(options != nullptr, "null options");
    requireBytes(control, controlLength, "null control bytes");
    return putRequest(ufcb, DdmOpenFile::kOpPutDirect, DdmOpenFile::kOtherCounter,
                      [&](DdmOpenFile& file, DdmChain& request) {
                        request.addPutDirect(file.declaredName(), options, control, controlLength);
                      });
  });
}

int WVCR_Upd(_UFCB_T* ufcb, unsigned char* options) {
  return wvcc::runExport(kUpdFrame, [&] {
    requireArgument(options != nullptr, "null options");
    return simpleRequest(ufcb, DdmOpenFile::kOpUpdate, [&](DdmOpenFile& file, DdmChain& request) {
      request.addUpdate(file.declaredName(), options);
      request.addRecordObject(file.inputBuffer(), file.inputLength());
    });
  });
}

int WVCR_Del(_UFCB_T* ufcb) {
  return wvcc::runExport(kDelFrame, [&] {
    return simpleRequest(ufcb, DdmOpenFile::kOpDelete, [&](DdmOpenFile& file, DdmChain& request) {
      request.addDeleteRecord(file.declaredName());
    });
  });
}

int WVCR_Rlsrcd(_UFCB_T* ufcb, unsigned char* options) {
  return wvcc::runExport(kRlsrcdFrame, [&] {
    requireArgument(options != nullptr, "null options");
    return simpleRequest(ufcb, DdmOpenFile::kOpRelease, [&](DdmOpenFile& file, DdmChain& request) {
      request.addRelease(file.declaredName(), options);
    });
  });
}

int WVCR_Feod(_UFCB_T* ufcb, unsigned char* options) {
  return wvcc::runExport(kFeodFrame, [&] {
    HeldFile held = holdFile(ufcb);
    DdmOpenFile& file = *held.file;
    DdmChain request(file.conversation());
    DdmChain reply(file.conversation());
    file.setOperation(DdmOpenFile::kOpForceEndOfData);
    const DsBytes output = file.pendingOutputRecords() > 0 ? file.pendingOutput() : DsBytes{};
    request.addForceEndOfData(file.declaredName(), options ? options : kDefaultFeodOptions);
    request.addRecordObject(output.data(), static_cast<U4>(output.size()));
    if (const int code = sendOutput(file, request, reply); code != 0) return code;
    file.updateIoFeedback(reply);
    if (file.isInput()) file.resetInput();
    if (file.isOutput()) file.resetOutput();
    file.count(DdmOpenFile::kOtherCounter);
    return 0;
  });
}

int WVCR_Close(_UFCB_T* ufcb) {
  return wvcc::runExport(kCloseFrame, [&] {
    HeldFile held = holdFile(ufcb);
    // Deleted whatever the close brings, before the exchange lock goes.
    const std::unique_ptr<DdmOpenFile> file(held.file);
    ufcb->openFile = nullptr;
    DdmChain request(file->conversation());
    DdmChain reply(file->conversation());
    if (file->pendingOutputRecords() != 0) {
      const DsBytes output = file->pendingOutput();
      request.addForceEndOfData(file->declaredName(), kDefaultFeodOptions);
      request.addRecordObject(output.data(), static_cast<U4>(output.size()));
    }
    request.addCloseFile(file->declaredName(), file->closeOption());
    return fileExchange(*file, request, reply);
  });
}

int WVCR_Comit() {
  return wvcc::runExport(kComitFrame, [] { return endUnitOfWork(true); });
}

int WVCR_Rollback() {
  return wvcc::runExport(kRollbackFrame, [] { return endUnitOfWork(false); });
}

int WVCR_Start_Commitment_Control(char* rstFile) {
  return wvcc::runExport(kStartFrame, [&] {
    requireArgument(rstFile != nullptr, "null RST file name");
    std::string location;
    std::string lockLevel;
    wvcc::requireAliasManager().requestCommitControlInfo(rstFile, location, lockLevel);
    if (blank(location) && blank(lockLevel)) return 0;
    const std::shared_ptr<DdmConversation> conversation = ddmConversation(location);
    const U2 level = parseLockLevel(lockLevel);
    std::lock_guard guard(commitment.lock);
    if (commitment.conversation)
      return commitment.conversation == conversation && commitment.lockLevel == level
                 ? 0
                 : kNoCommitmentControl;
    auto held = conversation->lockExchange();
    DdmChain request(conversation.get());
    DdmChain reply(conversation.get());
    request.addStartCommitmentControl(level);
    if (const int code = exchange(*conversation, request, reply); code != 0) return code;
    if (reply.hasSevereReply()) return kRefused;
    commitment.conversation = conversation;
    commitment.lockLevel = level;
    return 0;
  });
}

int WVCR_Ddm_Submit_Remote_Cmd(char* location, char* command, int commandLength) {
  return wvcc::runExport(kSubmitFrame, [&] {
    requireArgument(location != nullptr, "null location");
    requireArgument(command != nullptr, "null command");
    requireArgument(commandLength >= 0, "a negative command length");
    const std::shared_ptr<DdmConversation> conversation = ddmConversation(location);
    std::string text(command, static_cast<std::size_t>(commandLength));
    wvcc::requireTranslationManager().toCcsid(text, DdmConversation::kDataStreamCcsid);
    auto held = conversation->lockExchange();
    DdmChain request(conversation.get());
    DdmChain reply(conversation.get());
    request.addSubmitRemoteCommand(text);
    if (const int code = exchange(*conversation, request, reply); code != 0) return code;
    return reply.hasSevereReply() ? kRefused : 0;
  });
}

int WVCR_Register_Msg_Handler(int (*handler)(char*)) {
  return wvcc::runExport(kRegisterFrame, [&] {
    ErrorLog* log = DdmGlobal::errorLog();
    if (!log) throw located(IException("The error log could not be created.", 0));
    log->setMsgHandler(handler);
    return 0;
  });
}

int WVCR_Get_Ddm_Datastream_Ccsid(char* fileAlias, char* rstFile, U2* ccsid) {
  return wvcc::runExport(kDatastreamCcsidFrame, [&] {
    *ccsid = aliasConversation(fileAlias, rstFile, ccsid)->dataStreamCcsid();
    return 0;
  });
}

int WVCR_Get_Ddm_Job_Ccsid(char* fileAlias, char* rstFile, U2* ccsid) {
  return wvcc::runExport(kJobCcsidFrame, [&] {
    *ccsid = aliasConversation(fileAlias, rstFile, ccsid)->jobCcsid();
    return 0;
  });
}
