#pragma once
// Test fixture: a STRMERL host server job of the simulated host behind a real IPC channel, as the
// workstation daemon presents one. It registers the server in the active-server table with the
// connection record the daemon fills for such a server (host type "600", the job's CCSID, code
// page 1252, keep-active, host class 6, the model's system name at 95, the user id at 104), opens
// the channel's server end and serves it with IpcServe on a thread of its own, playing the
// daemon's relay and the job:
//
//   - the bytes of Write and Write-Done requests make one request message, answered when its
//     Write-Done arrives; a put short of its end record, and a request whose data go on until the
//     client reads, wait for the messages that follow; the first Write or Write-Done after an
//     answer starts a new request and drops what the previous client left unread;
//   - each Read hands out the next record of the answer, whole when it fits the reader's room and
//     32,760 bytes (reply Done); a longer record comes in pieces of that size, the later pieces
//     answered More (260); once the answer is used up a Read gets 0 bytes (Done);
//   - a Read while a message is still being written ends that message first;
//   - Shutdown is answered Shutdown and ends the loop; None, which no client call sends, Error.
//
// Stopping the fixture ends the loop, as a shutdown from the registry does (a client end of this
// process sends Shutdown; clients of the test must have closed their ends by then), and gives the
// server's entry back. The fixture links the simulated host, the shared-data library and the
// registry, never the request library.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "hostsim/requests/host_job_requests.h"
#include "hostsim/model/host_model.h"
#include "platform/ktxcglob/ipc_channel.h"

namespace merl::request::testing {

struct HostJobChannelOptions {
  std::string server = "MERLHOST";  // the server and channel name, 1 to 8 characters
  std::string user = "ALICE";       // the job's user; a user the model does not know gets defaults
};

class HostJobChannel {
 public:
  // Serves `model` (which must outlive the fixture). Throws std::runtime_error when the channel
  // cannot be opened or the registry refuses the server (the text holds the code).
  explicit HostJobChannel(hostsim::HostModel& model, HostJobChannelOptions options = {});
  ~HostJobChannel();
  HostJobChannel(const HostJobChannel&) = delete;
  HostJobChannel& operator=(const HostJobChannel&) = delete;

  // Ends the loop when it still runs, waits for the serving thread and gives the entry back.
  // Safe to call twice.
  void stop();

  const std::string& server() const { return options_.server; }
  // The job behind the channel: its answers, and the faults of its next answer.
  hostsim::HostJobRequests& job() { return job_; }
  // Whether the serving loop has ended (a Shutdown, a Read answered 259, or a failure).
  bool ended() const { return ended_; }
  // The requests answered so far, in order, each as its first message brought it.
  std::vector<std::vector<std::uint8_t>> requests() const;

  // The next Read (or the one after `afterReads` Reads answered as usual) is answered with this
  // reply (257 Error or 259 Shutdown, which ends the loop) and no data, and consumes nothing of
  // the answer.
  void failNextRead(int reply, int afterReads = 0);
  // The next Read waits, without answering, until releaseRead() or stop().
  void stallNextRead();
  void releaseRead();
  // Waits until a Read is held by stallNextRead(); false when none is within `within`.
  bool waitForStalledRead(std::chrono::milliseconds within);

 private:
  static int handler(IpcChannel* channel, unsigned char* data, int* length, int* code);
  void serve(std::promise<std::string>& started);
  void onRequest(unsigned char* data, int* length, int* code);
  void addToMessage(const unsigned char* data, int length);
  void endMessage();
  void answerPending();
  // True when a fault of the next Read applies; it has then set the reply.
  bool readFault(int* length, int* code);
  // Hands out the next piece of the answer: its length and Done or More.
  void handOut(unsigned char* data, int capacity, int* length, int* code);
  void giveEntryBack();

  const HostJobChannelOptions options_;
  hostsim::HostJobRequests job_;
  const std::string system_;  // the name of the system the job runs on
  std::thread thread_;
  std::atomic<bool> ended_{false};

  // The relay's state, used by the serving thread only.
  std::vector<std::uint8_t> message_;                 // the request message being written
  bool messageOpen_ = false;                          // a Write came that no Write-Done ended yet
  std::optional<std::vector<std::uint8_t>> pending_;  // a request waiting for more data
  std::vector<std::uint8_t> pendingData_;
  std::deque<hostsim::AnswerRecord> answer_;  // records not yet read
  std::size_t handedOut_ = 0;                 // bytes of the front record already read

  mutable std::mutex requestsMutex_;  // guards requests_
  std::vector<std::vector<std::uint8_t>> requests_;

  std::mutex faultMutex_;  // guards the fields below
  std::condition_variable stallChanged_;
  std::optional<int> nextReadReply_;
  int readsBeforeFault_ = 0;
  bool stallNext_ = false;
  bool stalled_ = false;
  bool stopping_ = false;
};

}  // namespace merl::request::testing
