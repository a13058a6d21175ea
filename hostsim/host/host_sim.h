#pragma once
// The simulated host: its model, programs, failure plan and servers, startable in-process by
// tests and run by the `hostsim` program. Each server listens on ADDRESS at its standard port
// plus the port offset.
//
//   HostSimOptions o;
//   o.users = {{"ALICE", "SECRET"}};
//   auto host = HostSim::startOnFreeOffset(o);   // tries offsets until every port is free
//   host->port(ServerKind::kRemoteCommand);       // 8475 + host->portOffset()
//
// The host's jobs that are clients of the workstation daemon (the STRMERL host server job and the
// feedback job) are started with startStrmerl and startFeedback, with or without the servers.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "hostsim/base/sim_log.h"
#include "hostsim/host/fault_plan.h"
#include "hostsim/hostserver/host_server_loop.h"
#include "hostsim/hostserver/host_servers.h"
#include "hostsim/jobs/feedback_job.h"
#include "hostsim/jobs/strmerl_job.h"
#include "hostsim/model/host_model.h"
#include "hostsim/network/listener.h"
#include "hostsim/programs/host_programs.h"
#include "hostsim/programs/user_spaces.h"
#include "platform/base/i_exception.h"

namespace merl::hostsim {

MERL_DECLARE_EXCEPTION(HostSimError, IException);

struct HostSimOptions {
  std::string address = "127.0.0.1";
  // Further addresses every server also listens on, on the same ports (a host reached under
  // several loopback addresses, one per system name).
  std::vector<std::string> moreAddresses;
  int portOffset = 0;
  std::filesystem::path dataDir;                           // empty: a host in memory only
  std::vector<std::pair<std::string, std::string>> users;  // name, password: added for this run
  std::optional<std::uint16_t> ccsid;  // the system CCSID; else DIR/host.conf's, else 37
  std::filesystem::path logFile;       // empty: no log
  LoopTimeouts timeouts;
  // Where the workstation daemon listens, for the host's jobs that connect to it.
  std::string daemonAddress;
  std::uint16_t daemonPort = 0;

  // Every address the servers listen on: `address`, then `moreAddresses`.
  std::vector<std::string> listenAddresses() const;
  // The same for messages, blank-separated.
  std::string listenText() const;
};

class HostSim {
 public:
  // Builds the host from the options (reads the data directory and DIR/faults); listens on
  // nothing yet. Throws HostSimError for a data directory, log file or option that is not usable.
  explicit HostSim(HostSimOptions options);
  ~HostSim();
  HostSim(const HostSim&) = delete;
  HostSim& operator=(const HostSim&) = delete;

  // Opens every server's port and starts serving. 0 on success; otherwise the errno of the first
  // port that could not be opened (EADDRINUSE when it is taken), with nothing left listening.
  int start();
  // Ends every connection, server and job; safe to call twice.
  void stop();

  // Starts a STRMERL host server job of this host: to the host's daemon address unless the
  // options name one, with the faults the fault plan has for its server name. `ended` runs on
  // the job's thread when it ends. The job lives until the host stops.
  StrmerlJob& startStrmerl(StrmerlOptions options,
                           std::function<void(const StrmerlJob&)> ended = nullptr);

  // Starts a feedback job of this host, as startStrmerl does, with the faults the fault plan has
  // for its alias.
  FeedbackJob& startFeedback(FeedbackOptions options,
                             std::function<void(const FeedbackJob&)> ended = nullptr);

  // A free offset is found by trying: the standard ports plus an offset cannot be asked of the
  // system as port 0 can. Throws HostSimError when `attempts` offsets were all taken.
  static std::unique_ptr<HostSim> startOnFreeOffset(HostSimOptions options, unsigned attempts = 64);

  int portOffset() const { return options_.portOffset; }
  const std::string& address() const { return options_.address; }
  std::uint16_t port(ServerKind kind) const;

  HostModel& model() { return model_; }
  HostPrograms& programs() { return programs_; }
  FaultPlan& faults() { return faults_; }
  UserSpaces& userSpaces() { return userSpaces_; }

 private:
  HostSimOptions options_;
  HostModel model_;
  HostPrograms programs_;
  FaultPlan faults_;
  UserSpaces userSpaces_;
  std::unique_ptr<SimLog> log_;
  HostServices services_;
  int stopFd_ = -1;
  std::vector<std::pair<ServerKind, std::unique_ptr<Listener>>> listeners_;
  std::mutex jobsMutex_;  // guards jobs_ and feedbackJobs_
  std::list<std::unique_ptr<StrmerlJob>> jobs_;
  std::list<std::unique_ptr<FeedbackJob>> feedbackJobs_;
};

}  // namespace merl::hostsim
