#include "request/testing/host_job_channel.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <utility>

#include "common/active_server_table.h"
#include "platform/ktxcglob/shared_data.h"
#include "registry/ktxccdlg.h"

namespace merl::request::testing {
namespace {

using hostsim::HostJobRequests;
using hostsim::RequestExtent;

// The most one Read hands out, as the daemon's relay receives at most that much at a time.
constexpr std::size_t kLargestPiece = 32760;
constexpr std::uint32_t kWorkstationCodePage = 1252;
constexpr std::uint8_t kHostClass = 6;  // a host of the newest release the daemon knows
constexpr std::size_t kUserIdLength = 10;

hostsim::Job jobFor(hostsim::HostModel& model, const HostJobChannelOptions& options) {
  hostsim::UserProfile profile;
  profile.name = hostsim::upperCase(options.user);
  profile = model.user(profile.name).value_or(profile);
  return hostsim::startJob(model, profile, options.server);
}

// The daemon's double-byte rule for a host CCSID and a workstation code page.
bool doubleByte(std::uint32_t hostCcsid, std::uint32_t codePage) {
  for (std::uint32_t page : {874u, 932u, 936u, 949u, 950u}) {
    if (codePage == page) return true;
  }
  for (std::uint32_t ccsid : {933u, 935u, 937u, 5026u, 5035u, 9030u}) {
    if (hostCcsid == ccsid) return true;
  }
  return false;
}

// The connection record the daemon registers for a host server job of the system.
XCB connectionRecord(const std::string& system, const hostsim::Job& job) {
  XCB xcb{};
  if (system.size() < sizeof xcb.hostSystem)
    std::memcpy(xcb.hostSystem, system.data(), system.size());
  xcb.hostCcsid = job.textCcsid();
  xcb.pcCodePage = kWorkstationCodePage;
  xcb.keepActive = 1;
  xcb.dbcs = doubleByte(xcb.hostCcsid, kWorkstationCodePage) ? 1 : 0;
  xcb.hostClass = kHostClass;
  std::memcpy(xcb.hostSerial, job.user.data(), std::min(job.user.size(), kUserIdLength));
  return xcb;
}

}  // namespace

HostJobChannel::HostJobChannel(hostsim::HostModel& model, HostJobChannelOptions options)
    : options_(std::move(options)),
      job_(model, jobFor(model, options_)),
      system_(model.identity().name) {
  std::promise<std::string> started;
  auto failure = started.get_future();
  thread_ = std::thread([this, &started] { serve(started); });
  if (std::string text = failure.get(); !text.empty()) {
    thread_.join();
    throw std::runtime_error("host job channel " + options_.server + ": " + text);
  }
}

HostJobChannel::~HostJobChannel() { stop(); }

void HostJobChannel::serve(std::promise<std::string>& started) {
  // As the daemon: a server of that name may not be active already.
  if (SMSDLGactive(options_.server.c_str()) != nullptr) {
    ended_ = true;
    started.set_value("a server of that name is active");
    return;
  }
  int error = 0;
  IpcChannel* channel = IpcOpen(options_.server.c_str(), kIpcServer, &error);
  if (channel == nullptr) {
    ended_ = true;
    started.set_value("the channel's server end cannot be opened, error " + std::to_string(error));
    return;
  }
  IpcSetUserData(channel, this);
  const XCB xcb = connectionRecord(system_, job_.job());
  if (const std::uint16_t rc = SMSDLGregister(options_.server.c_str(), "600", &xcb); rc != 0) {
    IpcClose(channel);
    ended_ = true;
    started.set_value("the registry refuses the server, code " + std::to_string(rc));
    return;
  }
  started.set_value({});
  const IpcHandlerRecord record{&HostJobChannel::handler};
  IpcServe(channel, &record);
  ended_ = true;
  IpcClose(channel);
  giveEntryBack();
}

void HostJobChannel::stop() {
  {
    std::lock_guard lock(faultMutex_);
    stopping_ = true;
  }
  stallChanged_.notify_all();
  if (!thread_.joinable()) return;
  if (!ended_) {
    int error = 0;
    if (IpcChannel* client = IpcOpen(options_.server.c_str(), kIpcClient, &error)) {
      IpcShutdown(client);
      IpcClose(client);
    }
  }
  thread_.join();
}

// Frees the server's entry where it stands, as the registry's shutdown of a host server does.
void HostJobChannel::giveEntryBack() {
  KtxcglobLock lock;
  KtxcglobData* data = ktxcglobData();
  if (!lock.held() || data == nullptr) return;
  const auto self = static_cast<std::uint32_t>(::getpid());
  for (ActTabEntry& entry : data->actTab) {
    if (entry.ownerPid == self &&
        std::strncmp(entry.name, options_.server.c_str(), sizeof entry.name) == 0) {
      entry.ownerPid = 0;
      return;
    }
  }
}

void HostJobChannel::failNextRead(int reply, int afterReads) {
  std::lock_guard lock(faultMutex_);
  nextReadReply_ = reply;
  readsBeforeFault_ = afterReads;
}

void HostJobChannel::stallNextRead() {
  std::lock_guard lock(faultMutex_);
  stallNext_ = true;
}

void HostJobChannel::releaseRead() {
  {
    std::lock_guard lock(faultMutex_);
    stalled_ = false;
  }
  stallChanged_.notify_all();
}

bool HostJobChannel::waitForStalledRead(std::chrono::milliseconds within) {
  std::unique_lock lock(faultMutex_);
  return stallChanged_.wait_for(lock, within, [this] { return stalled_; });
}

int HostJobChannel::handler(IpcChannel* channel, unsigned char* data, int* length, int* code) {
  static_cast<HostJobChannel*>(IpcGetUserData(channel))->onRequest(data, length, code);
  return 1;
}

void HostJobChannel::onRequest(unsigned char* data, int* length, int* code) {
  switch (*code) {
    case kIpcRequestWrite:
      addToMessage(data, *length);
      *code = kIpcReplyDone;
      return;
    case kIpcRequestWriteDone:
      addToMessage(data, *length);
      endMessage();
      *code = kIpcReplyDone;
      return;
    case kIpcRequestRead:
      if (readFault(length, code)) return;
      // The relay sends the end of a message still being written before it receives.
      if (messageOpen_) endMessage();
      if (pending_ &&
          HostJobRequests::extentOf(*pending_, pendingData_) == RequestExtent::kUntilRead) {
        answerPending();
      }
      handOut(data, *length, length, code);
      return;
    case kIpcRequestShutdown:
      *length = 0;
      *code = kIpcReplyShutdown;
      return;
    default:  // None: no client call sends it
      *length = 0;
      *code = kIpcReplyError;
      return;
  }
}

void HostJobChannel::addToMessage(const unsigned char* data, int length) {
  // The first bytes after an answer start a new request: what the last client left unread goes.
  if (!messageOpen_ && !pending_) {
    answer_.clear();
    handedOut_ = 0;
  }
  messageOpen_ = true;
  message_.insert(message_.end(), data, data + std::max(length, 0));
}

void HostJobChannel::endMessage() {
  messageOpen_ = false;
  if (pending_) {
    pendingData_.insert(pendingData_.end(), message_.begin(), message_.end());
  } else {
    pending_ = std::move(message_);
    pendingData_.clear();
  }
  message_.clear();
  if (HostJobRequests::extentOf(*pending_, pendingData_) == RequestExtent::kWhole) {
    answerPending();
  }
}

void HostJobChannel::answerPending() {
  {
    std::lock_guard lock(requestsMutex_);
    requests_.push_back(*pending_);
  }
  auto records = job_.answer(*pending_, pendingData_);
  answer_.assign(std::make_move_iterator(records.begin()), std::make_move_iterator(records.end()));
  handedOut_ = 0;
  pending_.reset();
  pendingData_.clear();
}

bool HostJobChannel::readFault(int* length, int* code) {
  std::unique_lock lock(faultMutex_);
  if (nextReadReply_ && readsBeforeFault_ > 0) {
    --readsBeforeFault_;
  } else if (nextReadReply_) {
    *code = *std::exchange(nextReadReply_, std::nullopt);
    *length = 0;
    return true;
  }
  if (std::exchange(stallNext_, false)) {
    stalled_ = true;
    stallChanged_.notify_all();
    stallChanged_.wait(lock, [this] { return !stalled_ || stopping_; });
    stalled_ = false;
  }
  return false;
}

void HostJobChannel::handOut(unsigned char* data, int capacity, int* length, int* code) {
  *code = kIpcReplyDone;
  *length = 0;
  if (answer_.empty()) return;
  const hostsim::AnswerRecord& record = answer_.front();
  if (handedOut_ > 0) *code = kIpcReplyMore;
  const std::size_t n = std::min(
      {record.size() - handedOut_, static_cast<std::size_t>(std::max(capacity, 0)), kLargestPiece});
  if (n > 0) std::memcpy(data, record.data() + handedOut_, n);
  handedOut_ += n;
  if (handedOut_ == record.size()) {
    answer_.pop_front();
    handedOut_ = 0;
  }
  *length = static_cast<int>(n);
}

std::vector<std::vector<std::uint8_t>> HostJobChannel::requests() const {
  std::lock_guard lock(requestsMutex_);
  return requests_;
}

}  // namespace merl::request::testing
