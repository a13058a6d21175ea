// The teardown of a stream and the two closes.

#include <cstdlib>
#include <cstring>
#include <string>

#include "common/active_server_table.h"
#include "common/request_protocol.h"
#include "platform/base/byte_order.h"
#include "platform/ktxcglob/shared_data.h"
#include "registry/ktxccdlg.h"
#include "request/export_frame.h"
#include "request/ktxcreq.h"
#include "request/services/daemon/daemon_path.h"
#include "request/streams/lifecycle/put_stream.h"
#include "request/streams/lifecycle/stream_hooks.h"
#include "request/streams/local/local_file_block.h"
#include "request/streams/local/local_server.h"
#include "request/streams/members/member_stamp.h"
#include "request/streams/transfer/member_transfer.h"
#include "request/streams/transport/adecb.h"
#include "request/streams/transport/reply_readers.h"
#include "request/streams/transport/session.h"
#include "runtime/host/api/host_command_exports.h"

namespace merl::request {

namespace {

constexpr char kEditWordProgram[] = "VDEEDITWRD";
constexpr std::size_t kFinalReplySize = 32;
constexpr int kDrainSize = 4096;
constexpr std::uint16_t kMessageBlockSize = 140;

bool hasProgram(const ADECB& adecb, const char* name) {
  return std::memcmp(adecb.programName, name, kProgramNameSize) == 0;
}

bool onDaemonPath(const ADECB& adecb) { return adecb.programName[0] != '\0'; }

bool isMemberRead(const ADECB& adecb) {
  return adecb.opcode == kOpMemberRead || adecb.opcode == kOpMemberReadRange;
}

// A daemon-path member read (and an edit-word request) is answered in a reply block; every other
// daemon-path request in a user space on the host.
bool answeredInReplyBlock(const ADECB& adecb) {
  return onDaemonPath(adecb) && (hasProgram(adecb, kEditWordProgram) || isMemberRead(adecb));
}

// The host address of the server's entry when a user space of this stream is to be deleted
// there; empty otherwise: also when the stream's own call to the host could not reach it, which
// the run-time library has said (a further attempt would only say it again).
std::string userSpaceToDelete(const ADECB& adecb) {
  if (!adecb.userSpaceReply || answeredInReplyBlock(adecb) || adecb.hostUnreachable) return {};
  KtxcglobLock lock;
  const ActTabEntry* entry = SMSDLGactive(adecb.server);
  if (entry == nullptr || entry->xcb.daemonConnected == 0 || entry->xcb.setupState != 0) return {};
  return {entry->xcb.address, ::strnlen(entry->xcb.address, sizeof entry->xcb.address)};
}

// Deletes the reply's user space named `program`, whatever the host answers: the teardown
// reports nothing.
void deleteUserSpace(const std::string& address, const char* program) {
  std::string command = "DLTUSRSPC *CURLIB/";
  command.append(program, kProgramNameSize);
  std::uint8_t block[kMessageBlockSize] = {};
  putU16LE(block, kMessageBlockSize);
  WVCC_Run_Host_Cmd(address.c_str(), command.c_str(), reinterpret_cast<HostMessageArea*>(block));
}

// Gives the busy byte back, and the set-up state with it, only when this stream took it: a
// stream whose open was refused never held the byte that another request holds now.
void releaseSession(const ADECB& adecb) {
  if (!adecb.sessionTaken) return;
  releaseDaemonSessionOf(adecb.server, [](XCB& xcb) { xcb.setupState = 0; });
}

void closeFile(std::FILE*& file) {
  if (file != nullptr) std::fclose(file);
  file = nullptr;
}

// Ends the put of a classic put stream with `end` (the end record, or the abandon record of a
// stream freed without its close, which the host drops), then reads the host's final reply into
// `reply`. The host job takes the records of a put until its end record; without it the job would
// take the next client's request on the channel for more of the member.
std::uint16_t endPut(ADECB& adecb, std::span<const std::uint8_t> end,
                     std::uint8_t (&reply)[kFinalReplySize], int* received) {
  adecb.putEnded = true;
  if (channelWrite(adecb.channel, end, 2) != kAdeOk) return kAdeTransportFailed;
  return AdeReceiveReply(adecb.channel, reply, sizeof reply, received);
}

}  // namespace

}  // namespace merl::request

using namespace merl::request;

extern "C" void AdeFreeADECB(ADECB* adecb) {
  runExport("AdeFreeADECB", [&] {
    if (adecb == nullptr) return;
    StreamHooks& hooks = streamHooks();
    if (const std::string address = userSpaceToDelete(*adecb); !address.empty()) {
      deleteUserSpace(address, adecb->programName);
      if (adecb->openProgram[0] != '\0') deleteUserSpace(address, adecb->openProgram);
    }
    releaseSession(*adecb);
    if (answeredInReplyBlock(*adecb)) {
      if (adecb->spaceBlock != nullptr) VDEFreeNamedSharedMem(adecb->spaceBlock);
      std::free(adecb->savedRequest);
      adecb->spaceBlock = adecb->savedRequest = nullptr;
      adecb->replyThreadId = 0;
    }
    std::free(adecb->spaceBlock);
    std::free(adecb->savedRequest);
    std::free(adecb->typeFilter);
    if (adecb->channel != nullptr) {
      // A put stream freed without its close would leave the host job waiting for more of the
      // member: its put is abandoned, so that the member stays as it was and the channel is clean
      // for the next client.
      if (adecb->opcode == kOpMemberWrite && !adecb->putEnded) {
        std::uint8_t reply[kFinalReplySize];
        int received = 0;
        endPut(*adecb, kAbandonRecord, reply, &received);
      }
      IpcClose(adecb->channel);
    }
    // A local stream's block owns its put file: freeing it removes a new file never committed.
    if (adecb->localFile) AdeLocalCleanup(adecb);
    if (adecb->localFp != nullptr) {
      closeFile(adecb->localFp);
    } else if (adecb->editDoc) {
      // Held apart from the reply thread id, so a daemon-path editor-document stream unlocks too.
      if ((adecb->openFlags & kOpenEditorFirst) && (adecb->openFlags & kOpenEditorDocument))
        hooks.editUnlockEdit(adecb->editDoc->data());
      adecb->editDoc.reset();
    }
    closeFile(adecb->shadowFp);
    if (adecb->cacheWriter != nullptr) {
      if (adecb->cacheWrite == 1)
        hooks.closePut(adecb->cacheWriter, nullptr);
      else
        AdeFreeADECB(adecb->cacheWriter);
    }
    if (adecb->cacheWrite == 1) {
      // Only a fill that read the whole answer may serve later opens; any other shadow file
      // would hand out part of a member or list as the whole.
      if (!adecb->shadowPath.empty()) hooks.endShadowFill(adecb->shadowPath, adecb->fillComplete);
      if (adecb->fillComplete) hooks.updateCacheControl();
    }
    delete adecb;
  });
}

extern "C" std::uint16_t AdeClose(ADECB* adecb) {
  return runExport("AdeClose", kExportFailed, kExportFailed, [&]() -> std::uint16_t {
    if (adecb == nullptr) return kAdeOk;
    if (adecb->opcode == kOpMemberWrite) return streamHooks().closePut(adecb, nullptr);
    std::uint16_t result = kAdeOk;
    bool finalReply = false;
    if (adecb->server[0] == '\0') {
      result = AdeLocalClose(adecb);
    } else if (adecb->opcode == kOpLanguageStream || adecb->opcode == kOpLanguageWrite) {
      std::uint8_t reply[kFinalReplySize];
      result = AdeReceiveReply(adecb->channel, reply, sizeof reply);
      finalReply = true;
    }
    if (adecb->channel != nullptr) {
      // What the host still sends of its answer, so that the channel is clean for the next client.
      char drain[kDrainSize];
      for (;;) {
        int length = sizeof drain;
        int reply = 0;
        const int rc = IpcRead(adecb->channel, drain, &length, &reply);
        if (!finalReply && rc != 0) result = channelFailureCode(rc);
        if (rc != 0 || length == 0) break;
      }
    }
    AdeFreeADECB(adecb);
    return result;
  });
}

extern "C" std::uint16_t VDEClose(ADECB* adecb) {
  return runExport("VDEClose", kExportFailed, kExportFailed, [&]() -> std::uint16_t {
    if (adecb == nullptr) return kAdeOk;
    DaemonPath& path = daemonPath();
    if (path.isVDEServer(adecb->server) == 0) return AdeClose(adecb);
    std::uint16_t result = kAdeOk;
    if (adecb->server[0] == '\0') {
      result = AdeLocalClose(adecb);
    } else if (adecb->opcode == kOpMemberWrite) {
      // The host learns of the end of a put by its end record: without it the member stays.
      result = finishPut(*adecb, nullptr);
    } else if (adecb->opcode == kOpLanguageStream || adecb->opcode == kOpLanguageWrite) {
      // The final reply is the answer to the last write once the daemon has carried it out.
      std::uint8_t reply[kFinalReplySize];
      result = awaitDaemonWork(*adecb);
      if (result == kAdeOk) result = VDEReceiveReply(reply, sizeof reply, adecb);
    }
    VDEFreeXCB(adecb->server);
    AdeFreeADECB(adecb);
    return result;
  });
}
