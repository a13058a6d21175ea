#pragma once
// Test double of the daemon path that answers the daemon-path requests of chosen aliases from a
// host server job of the simulated host (hostsim::HostJobRequests), as the daemon would relay
// them:
//
//   - a request that is whole is answered at once; a put waits for its end record among the
//     later sends, a data stream for the first read;
//   - while the ADECB's spacePos is nonzero a send adds one record to an upload, as the daemon
//     writes uploads into a user space; the end record (FF FF) completes it and sets spacePos
//     back to 0, and the stream's next request takes the upload as its data;
//   - a member read is answered in a reply block (the ADECB's spaceBlock, a named shared block
//     "/SHAREMEM/test reply N" made here); every other answer is also left in a user space of the
//     host, named after the request's program name in the job's current library, as the host
//     program does;
//   - each spaceRead hands out the next record of the answer; a record longer than the room
//     fails (133); once the answer is used up a read gets 0 bytes.
//
// An exchange is kept per ADECB from its first send (pieceCount 0) on.
//
// The connection record of a served alias is its entry's in the active-server table. Installed
// for the life of the object; used on one thread at a time.

#include <cstring>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "hostsim/requests/host_job_requests.h"
#include "hostsim/programs/user_spaces.h"
#include "registry/active_entry.h"
#include "registry/ktxccdlg.h"
#include "request/ktxcreq.h"
#include "request/services/daemon/daemon_path.h"
#include "request/streams/transport/adecb.h"

namespace merl::request::testing {

class HostJobDaemonPath final : public DaemonPath {
 public:
  HostJobDaemonPath(hostsim::HostJobRequests& job, std::set<std::string> servedAliases,
                    hostsim::UserSpaces* spaces = nullptr)
      : job_(job),
        served_(std::move(servedAliases)),
        spaces_(spaces),
        previous_(setDaemonPath(this)) {}
  ~HostJobDaemonPath() override { setDaemonPath(previous_); }
  HostJobDaemonPath(const HostJobDaemonPath&) = delete;
  HostJobDaemonPath& operator=(const HostJobDaemonPath&) = delete;

  // The requests sent, in order (each as its first send carried it).
  const std::vector<std::vector<std::uint8_t>>& requests() const { return requests_; }
  // Every send in order: an upload record or a request (its first send), with the putActive
  // byte of the alias's connection record at that moment.
  struct Send {
    bool upload = false;
    std::vector<std::uint8_t> bytes;
    std::uint8_t putActive = 0;
  };
  const std::vector<Send>& sends() const { return sends_; }
  // The name of the last reply block made.
  const std::string& lastReplyBlock() const { return lastReplyBlock_; }

  int isVDEServer(const char* server) override {
    return server != nullptr && served_.count(server) ? 1 : 0;
  }
  std::uint16_t connectXcb(const char*) override { return 0; }
  std::optional<XCB> xcb(const char* server) override {
    const std::optional<ActTabEntry> entry = registry::activeEntryCopy(server);
    return entry ? std::optional<XCB>(entry->xcb) : std::nullopt;
  }
  std::uint16_t sendRequest(ADECB* adecb, const void* data, std::uint16_t length,
                            const char*) override {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    const std::optional<XCB> record = xcb(adecb->server);
    sends_.push_back({adecb->spacePos != 0,
                      {bytes, bytes + length},
                      record ? record->putActive : std::uint8_t{0}});
    if (adecb->spacePos != 0) {
      // spacePos is the 1-based fill position: 1 starts an upload.
      std::vector<std::uint8_t>& upload = uploads_[adecb];
      if (adecb->spacePos == 1) upload.clear();
      upload.insert(upload.end(), bytes, bytes + length);
      adecb->spacePos += length;
      if (length == 2 && bytes[0] == 0xFF && bytes[1] == 0xFF) adecb->spacePos = 0;
      return 0;
    }
    // A stream's first send starts its exchange: an ADECB made anew (pieceCount 0) may stand
    // where a freed one stood.
    Exchange& exchange = exchanges_[adecb];
    if (adecb->pieceCount++ == 0) exchange = {};
    if (exchange.request.empty()) {
      exchange.request.assign(bytes, bytes + length);
      requests_.push_back(exchange.request);
      if (auto upload = uploads_.find(adecb); upload != uploads_.end()) {
        exchange.data = std::move(upload->second);
        uploads_.erase(upload);
      }
    } else {
      exchange.data.insert(exchange.data.end(), bytes, bytes + length);
    }
    if (hostsim::HostJobRequests::extentOf(exchange.request, exchange.data) ==
        hostsim::RequestExtent::kWhole)
      answer(adecb, exchange);
    return 0;
  }
  std::uint16_t spaceRead(void* buffer, int* length, ADECB* adecb) override {
    auto found = exchanges_.find(adecb);
    if (found == exchanges_.end()) {
      *length = 0;
      return 0;
    }
    Exchange& exchange = found->second;
    if (!exchange.answered) answer(adecb, exchange);
    if (exchange.records.empty()) {
      *length = 0;
      return 0;
    }
    const std::vector<std::uint8_t> record = std::move(exchange.records.front());
    exchange.records.pop_front();
    if (static_cast<int>(record.size()) > *length) return 133;
    if (!record.empty()) std::memcpy(buffer, record.data(), record.size());
    *length = static_cast<int>(record.size());
    return 0;
  }

 private:
  struct Exchange {
    std::vector<std::uint8_t> request;
    std::vector<std::uint8_t> data;
    std::deque<std::vector<std::uint8_t>> records;
    bool answered = false;
  };

  void answer(ADECB* adecb, Exchange& exchange) {
    exchange.answered = true;
    const auto records = job_.answer(exchange.request, exchange.data);
    exchange.records.assign(records.begin(), records.end());
    if (adecb->opcode == kOpMemberRead || adecb->opcode == kOpMemberReadRange) {
      if (adecb->spaceBlock == nullptr) {
        lastReplyBlock_ = "/SHAREMEM/test reply " + std::to_string(++replyBlocks_);
        adecb->spaceBlock = VDEAllocNamedSharedMem(lastReplyBlock_.c_str(), kReplyBlockSize);
      }
      return;
    }
    if (spaces_ == nullptr) return;
    std::vector<std::uint8_t> space;
    for (const auto& record : records) space.insert(space.end(), record.begin(), record.end());
    std::string name(adecb->programName, kProgramNameSize);
    name.erase(name.find_last_not_of(' ') + 1);
    spaces_->put(hostsim::currentLibraryOf(job_.job()), name, std::move(space));
  }

  static constexpr std::size_t kReplyBlockSize = 0x7000;
  hostsim::HostJobRequests& job_;
  std::set<std::string> served_;
  hostsim::UserSpaces* spaces_;
  DaemonPath* previous_;
  std::map<ADECB*, Exchange> exchanges_;
  std::map<ADECB*, std::vector<std::uint8_t>> uploads_;
  std::vector<Send> sends_;
  std::vector<std::vector<std::uint8_t>> requests_;
  int replyBlocks_ = 0;
  std::string lastReplyBlock_;
};

}  // namespace merl::request::testing
