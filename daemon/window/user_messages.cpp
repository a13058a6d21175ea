#include "daemon/window/user_messages.h"

#include <functional>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "common/daemon_blocks.h"
#include "daemon/aliases/alias_setup.h"
#include "daemon/aliases/alias_threads.h"
#include "daemon/diagnostics/log_line.h"
#include "daemon/window/daemon_quit.h"
#include "daemon/window/daemon_window.h"
#include "daemon/window/request_blocks.h"
#include "daemon/window/shared_block.h"
#include "daemon/workers/reply_block.h"
#include "daemon/workers/request_worker.h"
#include "daemon/workers/upload_failures.h"
#include "daemon/workers/upload_worker.h"
#include "registry/active_entry.h"

namespace {

namespace blocks = merl::daemonblocks;
using merl::daemon::AdecbFields;
using merl::daemon::AliasThread;
using merl::daemon::BlockFault;
using merl::daemon::DaemonBusyMarker;
using merl::daemon::logLine;
using merl::daemon::SharedBlockView;
using merl::daemon::ThreadBlockViews;

constexpr int kNotTaken = 13;
constexpr int kUploadFailed = 133;

void logNotActive(const std::string& alias) {
  logLine("Daemon thread: server " + alias + " not active");
}

// The sender still waits: it reads the failure from the alias's XCB once the send returns.
void markNotTaken(const std::string& alias) { markAliasFailed(alias.c_str(), kNotTaken); }

// A request that starts no worker: a request whose answer comes back in the reply block gets
// the failure record, so that the requester does not wait for it.
void endUnanswered(const AdecbFields& adecb, std::string_view option) {
  if (blocks::isReplyBlockRequest(adecb.opcode, adecb.programName))
    merl::daemon::writeFailureRecord(adecb, option, false);
}

void requestForInactiveAlias(const AdecbFields& adecb, std::string_view option) {
  if (adecb.alias.empty())
    logLine("Daemon thread:DAEMON_SEND_REQUEST_VDE: error no alias sent for request" +
            adecb.programName);
  logNotActive(adecb.alias);
  endUnanswered(adecb, option);
}

enum class Dispatch { kStarted, kInactive, kFailed };

// Queues `work` on the alias's thread, behind the alias's earlier work, under the alias's busy
// marker; the window thread does not wait for it. kInactive when the alias is not active (any
// more): nothing was queued. kFailed when the work could not be queued: logged, and the alias
// marked failed.
Dispatch dispatchWorker(const char* message, const std::string& alias, bool request,
                        std::function<void()> work) {
  AliasThread* thread = merl::daemon::aliasThreadOf(alias);
  if (!thread) {
    logLine(std::string(message) + ": no worker thread left for server " + alias);
    markNotTaken(alias);
    return Dispatch::kFailed;
  }

  // Entries move when another is removed: the entry is looked up anew before each write.
  const bool active = merl::registry::withActiveEntry(
      alias.c_str(), [&](ActTabEntry& entry) { entry.xcb.aliasThread = thread->token(); },
      merl::registry::Generation::kKept);
  if (!active) return Dispatch::kInactive;
  if (request) thread->requestTaken();
  const AliasThread::Posted posted = thread->post(std::move(work));
  if (posted == AliasThread::Posted::kQueued) return Dispatch::kStarted;
  logLine(std::string(message) +
          (posted == AliasThread::Posted::kNoMarker ? ": unable to make the busy marker of server "
                                                    : ": unable to start a worker for server ") +
          alias);
  if (request) thread->requestEnded();
  markNotTaken(alias);
  return Dispatch::kFailed;
}

// The set-up signs on and calls the host: it is queued on the alias's thread like its requests,
// and the sender waits for the alias's busy marker to go.
void connectXcb(std::uint64_t threadId) {
  constexpr char kMessage[] = "DAEMON_CONNECT_XCB_VDE";
  const auto block = SharedBlockView::open(blocks::threadBlockName(threadId));
  if (!block) return;
  const auto alias = merl::daemon::readAliasBlock(block->data());
  if (!alias) {
    logLine(std::string(kMessage) + ": the alias block holds no alias of at most 8 characters");
    return;
  }
  const auto dispatched =
      dispatchWorker(kMessage, *alias, false, [alias = *alias] { SrvAliasSetup(alias.c_str()); });
  // An alias that is not active is not signed on: the set-up only marks what it finds.
  if (dispatched == Dispatch::kInactive) SrvAliasSetup(alias->c_str());
}

// A failure mark of the sender's earlier request or piece is not that of what it sends now.
void clearFailedRequester(const std::string& alias, std::uint64_t threadId) {
  merl::registry::withActiveEntry(
      alias.c_str(),
      [&](ActTabEntry& entry) {
        if (entry.xcb.failedRequester == threadId) entry.xcb.failedRequester = 0;
      },
      merl::registry::Generation::kKept);
}

void sendRequest(ThreadBlockViews& views, std::uint64_t threadId) {
  constexpr char kMessage[] = "DAEMON_SEND_REQUEST_VDE";
  const auto block = views.view(threadId);
  if (!block) return;
  const auto request = merl::daemon::readRequestBlock(block->data());
  if (request.fault != BlockFault::kNone) {
    logLine(std::string(kMessage) + ": request " +
            merl::daemon::describeFault(request.fault, block->data().size(), request.dataLength) +
            " refused");
    if (!request.adecb) return;
    markNotTaken(request.adecb->alias);
    if (block->data().size() >= request.size())
      endUnanswered(*request.adecb, {reinterpret_cast<const char*>(block->data().data()) +
                                         blocks::kRequestDataOffset + request.dataLength,
                                     blocks::kOptionSize});
    return;
  }
  const AdecbFields& adecb = *request.adecb;
  std::vector<std::uint8_t> copy;
  try {
    copy.assign(block->data().begin(), block->data().begin() + request.size());
  } catch (const std::bad_alloc&) {
    logLine(std::string(kMessage) + ": unable to allocate memory");
    markNotTaken(adecb.alias);
    return;
  }

  const std::size_t optionOffset = blocks::kRequestDataOffset + request.dataLength;
  const std::string option(reinterpret_cast<const char*>(copy.data()) + optionOffset,
                           blocks::kOptionSize);
  if (!merl::registry::activeEntryCopy(adecb.alias.c_str())) {
    requestForInactiveAlias(adecb, option);
    return;
  }
  // The request would use an upload of which a piece was not written.
  if (merl::daemon::takeUploadFailure(adecb.alias, threadId)) {
    logLine(std::string(kMessage) + ": upload to server " + adecb.alias + " failed; " +
            adecb.programName + " not called");
    // The requester reads the failure after its send (a set-up meanwhile may have cleared it).
    markAliasFailed(adecb.alias.c_str(), kUploadFailed);
    endUnanswered(adecb, option);
    return;
  }
  clearFailedRequester(adecb.alias, threadId);
  // The alias's thread holds the busy marker for all of its queued work.
  const std::uint8_t* start = copy.data();
  auto worker = std::make_shared<SendRequestFn>(
      start, request.dataLength, start + blocks::kRequestDataOffset,
      reinterpret_cast<const char*>(start) + optionOffset, static_cast<std::uint32_t>(threadId),
      std::move(copy), DaemonBusyMarker());
  const auto dispatched = dispatchWorker(kMessage, adecb.alias, true, [worker] { worker->run(); });
  if (dispatched == Dispatch::kInactive) requestForInactiveAlias(adecb, option);
}

void sendPut(ThreadBlockViews& views, std::uint64_t threadId) {
  constexpr char kMessage[] = "DAEMON_SEND_PUT_VDE";
  auto block = views.view(threadId);
  if (!block) return;
  const auto put = merl::daemon::readPutBlock(block->data());
  if (put.fault != BlockFault::kNone) {
    logLine(std::string(kMessage) + ": put " +
            merl::daemon::describeFault(put.fault, block->data().size(), 0) + " refused");
    if (put.adecb) merl::daemon::failUpload(put.adecb->alias, threadId);
    return;
  }
  const std::string alias = put.adecb->alias;
  if (!merl::registry::activeEntryCopy(alias.c_str())) {
    logNotActive(alias);
    merl::daemon::failUpload(alias, threadId);
    return;
  }
  clearFailedRequester(alias, threadId);
  const std::uint8_t* start = block->data().data();
  auto worker = std::make_shared<SendPutRequestFn>(start, start + merl::adecb_image::kSize,
                                                   std::move(block), DaemonBusyMarker(), threadId);
  const auto dispatched = dispatchWorker(kMessage, alias, false, [worker] { worker->run(); });
  if (dispatched == Dispatch::kInactive) logNotActive(alias);
  if (dispatched != Dispatch::kStarted) merl::daemon::failUpload(alias, threadId);
}

void openQtqgrdcBlock(std::uint64_t blockId) {
  SharedBlockView::open(blocks::kQtqgrdcBlockPrefix + std::to_string(blockId));
}

}  // namespace

bool TcpUserMsgHandler::handleEvent(const merl::WindowMessage& event) {
  switch (event.message) {
    case kDaemonQuit:
      if (window_->closing()) return true;
      TcpRemoveTrayIcon();
      window_->close();
      TcpPostQuit();
      return true;
    case blocks::kDaemonConnectXcbVde:
      connectXcb(event.param1);
      return false;
    case blocks::kDaemonSendRequestVde:
      sendRequest(threadBlocks_, event.param1);
      return false;
    case blocks::kDaemonQtqgrdc:
      openQtqgrdcBlock(event.param1);
      return false;
    case blocks::kDaemonSendPutVde:
      sendPut(threadBlocks_, event.param1);
      return false;
    default:
      return false;
  }
}
