#pragma once
// Test fixture: a stand-in for the workstation daemon's window, for the daemon request transport.
// A thread runs a message window, published in the daemon's handle block for the life of the
// object, that handles the requesters' messages as the daemon does:
//
//   5009  sets the alias of the sender's alias block up (the alias's XCB gets the job's CCSID).
//   5010  copies the sender's request block; waits until the alias's previous worker has ended;
//         names the alias's worker by a token in the XCB's aliasThread, makes the busy marker
//         "/SHAREMEM/MERLDaemon/<token>", sets workerBusy and starts a request worker on the copy.
//   5015  the same for an upload piece, with the fake's own view of the put block (no workerBusy).
//
// A request worker answers from a host job of the simulated host (hostsim::HostJobRequests):
// member reads (opcode 1 and 12) and "VDEEDITWRD" in the requester's reply block, one piece of
// records {u16 big-endian length, bytes} after the pieceCount records already delivered, the
// length at offset 0 written last; every other request in the host user space named after the
// program in the job's current library: records {u16 big-endian length, bytes} and the end
// 00 02 FF FF 00 00. A put ({1,3}) takes its records from the space its upload filled. An upload
// worker writes piece n at offset n × 0x7000 of that space, made for piece 0 and grown to
// (n + 1) × 0x7000 + 1 bytes. Each worker ends by clearing workerBusy (requests) and marking the
// busy marker freed before it frees it, as the daemon does.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "hostsim/programs/user_spaces.h"
#include "hostsim/requests/host_job_requests.h"
#include "platform/window_message/message_window.h"
#include "request/services/daemon/sleeper.h"

namespace merl::request::testing {

class FakeDaemonWindow {
 public:
  enum class Mode {
    kAnswer,       // answer at once
    kSlow,         // a reply block written only once the requester has paused for it; a
                   // user space made as late, short first, each length written after its data
    kSilent,       // workers run but write nothing
    kSetupFailed,  // the alias's set-up fails: setupState 5, hostCcsid 0; no worker
    kNotTaken,     // the request cannot be taken: setupState 13, hostCcsid 0; no worker
  };

  // `job` answers the requests; `spaces` are the host's user spaces (both outlive this object).
  FakeDaemonWindow(hostsim::HostJobRequests& job, hostsim::UserSpaces& spaces);
  ~FakeDaemonWindow();
  FakeDaemonWindow(const FakeDaemonWindow&) = delete;
  FakeDaemonWindow& operator=(const FakeDaemonWindow&) = delete;

  void setMode(Mode mode) { mode_ = mode; }

  // One request as a worker took it.
  struct Taken {
    std::string program;  // 10 characters
    std::uint8_t opcode = 0;
    std::string option;  // 10 characters
    std::uint32_t pieceCount = 0;
    std::vector<std::uint8_t> data;
  };
  std::vector<Taken> requests() const;
  int piecesWritten() const { return pieces_; }
  // The pauses the request library's polling loops of this process have taken while the fake
  // runs (it counts them through the library's sleeper), and a wait until there are more than
  // `seen` of them (false after a few seconds without): a requester that pauses has looked for
  // what it waits for and not found it yet.
  static std::uint64_t readerPauses();
  static bool waitForReaderPause(std::uint64_t seen);
  // The lengths in milliseconds of the pauses after the first `seen`, in order.
  static std::vector<std::uint32_t> readerPauseLengths(std::uint64_t seen);
  // The library of the user spaces.
  std::string spaceLibrary() const;

 private:
  std::int64_t handle(const WindowMessage& message);
  void connect(std::uint64_t threadId);
  void takeRequest(std::uint64_t threadId);
  void takePut(std::uint64_t threadId);
  // Waits for the alias's worker to end, names the next in its XCB and makes its marker; null
  // when the alias is not active.
  void* prepareWorker(const std::string& alias, bool request);
  void runRequest(const Taken& taken, const std::string& replyBlock, Mode mode);
  void runPut(std::uint8_t* block, Mode mode);
  // A slow answer waits for a pause after the `seen` the worker began with.
  void answerInReplyBlock(const Taken& taken, const std::string& blockName, Mode mode,
                          std::uint64_t seen);
  void answerInSpace(const Taken& taken, Mode mode, std::uint64_t seen);
  void endWorker(const std::string& alias, bool request, void* marker);

  hostsim::HostJobRequests& job_;
  hostsim::UserSpaces& spaces_;
  std::atomic<Mode> mode_{Mode::kAnswer};
  std::atomic<int> pieces_{0};
  mutable std::mutex mutex_;  // guards taken_ and answers_
  std::vector<Taken> taken_;
  // The answers of reply-block requests, by reply block.
  std::map<std::string, std::shared_ptr<const std::vector<hostsim::AnswerRecord>>> answers_;
  std::map<std::string, std::thread> workers_;  // by alias; the window thread's
  std::unique_ptr<MessageWindow> window_;
  void* handleBlock_ = nullptr;
  Sleeper previousSleeper_ = nullptr;
  std::thread thread_;
};

}  // namespace merl::request::testing
