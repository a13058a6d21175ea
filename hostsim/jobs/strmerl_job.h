#pragma once
// The STRMERL host server job of the simulated host: a client of the workstation daemon that
// serves one host server over the daemon's port (host_job_connection.h), on a thread of its own.
//
//   1. connects to the daemon and identifies itself with signature type 1 (job_signature.h): the
//      MERL user and password of the options, the job's user, name and number, the system's
//      name, serial number, model and release; a refusal (30, 20) or a close without reply ends
//      the job;
//   2. describes its server in the handshake record (strmerl_handshake.h);
//   3. serves: every record the daemon relays is a request for the job's request server
//      (host_job_requests.h); a put whose records have not reached their end record yet is
//      continued by the next records; after a language-service data stream ({0x80,6}) each
//      record of exactly 22 bytes is one of its data records, answered with the reply as it
//      stands (any other record is a request of its own). Every record received gets exactly
//      one answer: the answer's records, each sent as a record of its own, then one empty record
//      (a record that leaves its request unfinished gets the empty record alone). The two bytes FF 01 are the
//      end record: the job closes and ends.
//
// The job runs as a job of the host model (its user, job CCSID, current library and library
// list); its texts are in the job's CCSID. It logs what it receives when the host logs.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "hostsim/jobs/job_end.h"
#include "hostsim/jobs/job_faults.h"
#include "hostsim/model/host_job.h"

namespace merl::hostsim {

class FaultPlan;
class HostModel;
class HostPrograms;
class SimLog;

struct StrmerlOptions {
  std::string serverName;     // as written into the handshake; the job's name too
  std::string daemonAddress;  // the workstation daemon's address and port
  std::uint16_t daemonPort = 0;
  std::string jobUser = "QUSER";          // a user of the model, or a fresh profile
  std::optional<std::uint16_t> jobCcsid;  // in place of the user's (or the system's)
  std::array<std::uint8_t, 3> release{4, 4, 0};
  bool interactive = false;
  std::string merlUser;  // sent upper-cased
  std::string merlPassword;
  std::chrono::milliseconds wait{std::chrono::minutes(10)};  // every wait on the daemon
  StrmerlFaults faults;
  // The host's programs and commands, which the job's host commands run; null: the standard
  // ones. Must outlive the job.
  const HostPrograms* programs = nullptr;
  // Its rules language=F alter the job's language answers; null: none. Must outlive the job.
  FaultPlan* faultPlan = nullptr;
};

// How a job ended.
enum class StrmerlEnd {
  kRunning,
  kEndRecord,     // the daemon sent the end record
  kRefused,       // signature status 30
  kNotTaken,      // signature status 20
  kNoReply,       // the daemon closed (or went silent) without a signature reply
  kBadReply,      // a malformed signature reply
  kNoConnection,  // the daemon could not be reached
  kLost,          // the connection ended while serving
  kMalformed,     // the daemon broke the framing
  kFault,         // a fault of the plan ended it (silent, dropped)
};

class StrmerlJob {
 public:
  // Starts the job's thread. The model and the log must outlive the job.
  StrmerlJob(HostModel& model, SimLog& log, StrmerlOptions options,
             std::function<void(const StrmerlJob&)> ended = nullptr);
  // Stops the job (its waits end) and joins its thread.
  ~StrmerlJob();
  StrmerlJob(const StrmerlJob&) = delete;
  StrmerlJob& operator=(const StrmerlJob&) = delete;

  // Ends the job's waits; the job ends as kLost unless it has ended already.
  void stop();
  // Waits until the job has ended: false when it still runs after `timeout`.
  bool waitForEnd(std::chrono::milliseconds timeout) const;

  StrmerlEnd end() const;
  // "STRMERL NAME: ..." saying how the job ended (empty while it runs).
  std::string endLine() const;
  const Job& job() const { return job_; }
  const StrmerlOptions& options() const { return options_; }

 private:
  void run();
  StrmerlEnd serve(class HostJobConnection& connection, std::string& detail);
  void finish(StrmerlEnd end, const std::string& detail);
  void log(const std::string& line) const;

  HostModel& model_;
  SimLog& log_;
  const StrmerlOptions options_;
  const Job job_;
  std::function<void(const StrmerlJob&)> ended_;
  StopSignal stop_;
  JobEnd<StrmerlEnd> end_{StrmerlEnd::kRunning};
  std::thread thread_;
};

}  // namespace merl::hostsim
