#pragma once
// The feedback job of the simulated host: a client of the workstation daemon that sends the
// results of a host action to the workstation, on a thread of its own.
//
//   1. connects to the daemon and identifies itself with signature type 2 (job_signature.h);
//   2. sends the first record: the job's CCSID (u16 big-endian), the notify character ('Y' or
//      'N') and the server alias in the job's CCSID, a zero byte;
//   3. sends each text record, converted from UTF-8 to the job's CCSID, then the empty record;
//   4. waits until the daemon, done with the stream, closes the connection.
//
// Its faults (job_faults.h, rules with job=ALIAS): an empty first record (the job then waits
// for the close), and drop-after=N (close after N records sent, the first one included).

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "hostsim/jobs/job_end.h"
#include "hostsim/jobs/job_faults.h"
#include "hostsim/model/host_job.h"

namespace merl::hostsim {

class HostModel;
class SimLog;

struct FeedbackOptions {
  std::string alias;          // the server alias the feedback is for
  std::string daemonAddress;  // the workstation daemon's address and port
  std::uint16_t daemonPort = 0;
  bool notify = false;                    // the notify character 'Y', else 'N'
  std::vector<std::string> records;       // the text records, UTF-8
  std::string jobUser = "QUSER";          // a user of the model, or a fresh profile
  std::optional<std::uint16_t> jobCcsid;  // in place of the user's (or the system's)
  std::string merlUser;                   // sent upper-cased
  std::string merlPassword;
  std::chrono::milliseconds wait{std::chrono::minutes(10)};  // every wait on the daemon
  StrmerlFaults faults;
};

// How a feedback job ended.
enum class FeedbackEnd {
  kRunning,
  kDelivered,      // the stream went out and the daemon closed the connection
  kNotIdentified,  // the signature was refused or not answered
  kNoConnection,   // the daemon could not be reached
  kLost,           // the connection ended (or a wait did) before the stream was out
  kFault,          // a fault of the plan ended it
};

class FeedbackJob {
 public:
  // Starts the job's thread. The model and the log must outlive the job.
  FeedbackJob(HostModel& model, SimLog& log, FeedbackOptions options,
              std::function<void(const FeedbackJob&)> ended = nullptr);
  // Stops the job (its waits end) and joins its thread.
  ~FeedbackJob();
  FeedbackJob(const FeedbackJob&) = delete;
  FeedbackJob& operator=(const FeedbackJob&) = delete;

  // Ends the job's waits; the job ends as kLost unless it has ended already.
  void stop();
  // Waits until the job has ended: false when it still runs after `timeout`.
  bool waitForEnd(std::chrono::milliseconds timeout) const;

  FeedbackEnd end() const;
  // "FEEDBACK ALIAS: ..." saying how the job ended (empty while it runs).
  std::string endLine() const;

 private:
  void run();
  void finish(FeedbackEnd end, const std::string& detail);
  void log(const std::string& line) const;

  HostModel& model_;
  SimLog& log_;
  const FeedbackOptions options_;
  const Job job_;
  std::function<void(const FeedbackJob&)> ended_;
  StopSignal stop_;
  JobEnd<FeedbackEnd> end_{FeedbackEnd::kRunning};
  std::thread thread_;
};

}  // namespace merl::hostsim
