#include "hostsim/host/host_sim.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "hostsim/ddm/ddm_server_loop.h"
#include "hostsim/network/appc_port.h"
#include "hostsim/projects/project_manager.h"

namespace merl::hostsim {
namespace {

HostModel makeModel(const HostSimOptions& o) {
  try {
    return HostModel(o.dataDir);
  } catch (const std::exception& e) {
    throw located(HostSimError(std::string("data directory not usable: ") + e.what()));
  }
}

std::unique_ptr<SimLog> makeLog(const std::filesystem::path& file) {
  if (file.empty()) return std::make_unique<SimLog>();
  try {
    return std::make_unique<SimLog>(file);
  } catch (const std::exception& e) {
    throw located(HostSimError(e.what()));
  }
}

}  // namespace

HostSim::HostSim(HostSimOptions options)
    : options_(std::move(options)),
      model_(makeModel(options_)),
      log_(makeLog(options_.logFile)),
      services_{model_, programs_, faults_, *log_} {
  if (options_.ccsid) {
    if (iconvNameOf(*options_.ccsid) == nullptr) {
      throw located(HostSimError("CCSID " + std::to_string(*options_.ccsid) + " not supported"));
    }
    model_.setSystemCcsid(*options_.ccsid);
  }
  for (const auto& [name, password] : options_.users) {
    if (!isValidHostName(upperCase(name))) {
      throw located(HostSimError("user name '" + name + "' is not a valid host name"));
    }
    UserProfile p = model_.user(name).value_or(UserProfile{});
    p.name = name;
    p.password = password;
    model_.setUser(std::move(p));
  }
  if (!options_.dataDir.empty() && std::filesystem::exists(options_.dataDir / "faults")) {
    try {
      faults_.load(options_.dataDir / "faults");
    } catch (const std::exception& e) {
      throw located(HostSimError(e.what()));
    }
  }
  addSystemPrograms(programs_);
  addCcsidPrograms(programs_);
  addJobCommands(programs_);
  addCompileCommand(programs_);
  addProjectCommands(programs_);
  addProjectPartPrograms(programs_, &faults_, log_.get());
  addUserSpacePrograms(programs_, userSpaces_, &faults_);
  addDispatcherProgram(programs_, userSpaces_);
  addRequestPrograms(programs_, userSpaces_, &faults_);
  addProductPrograms(programs_);
  addSubmitJobCommand(programs_, [this](const std::string& server, const std::string& user) {
    if (options_.daemonPort == 0) return false;
    StrmerlOptions job;
    job.serverName = server;
    job.jobUser = user;
    startStrmerl(std::move(job));
    return true;
  });
}

HostSim::~HostSim() { stop(); }

std::uint16_t HostSim::port(ServerKind kind) const {
  return static_cast<std::uint16_t>(traitsOf(kind).standardPort + options_.portOffset);
}

std::vector<std::string> HostSimOptions::listenAddresses() const {
  std::vector<std::string> addresses{address};
  addresses.insert(addresses.end(), moreAddresses.begin(), moreAddresses.end());
  return addresses;
}

std::string HostSimOptions::listenText() const {
  std::string text = address;
  for (const auto& more : moreAddresses) text += " " + more;
  return text;
}

int HostSim::start() {
  if (stopFd_ >= 0) return 0;
  for (const auto& server : allServers()) {
    int port = server.standardPort + options_.portOffset;
    if (port <= 0 || port > 65535) {
      listeners_.clear();
      return EINVAL;
    }
  }
  for (const auto& address : options_.listenAddresses()) {
    for (const auto& server : allServers()) {
      auto listener = std::make_unique<Listener>();
      if (int err = listener->open(address, port(server.kind)); err != 0) {
        listeners_.clear();
        return err;
      }
      listeners_.emplace_back(server.kind, std::move(listener));
    }
  }
  stopFd_ = ::eventfd(0, EFD_CLOEXEC);
  if (stopFd_ < 0) {
    int err = errno;
    listeners_.clear();
    return err;
  }
  for (auto& [kind, listener] : listeners_) {
    ServerKind k = kind;
    listener->start(
        [this, k](Connection& c, std::uint64_t id) {
          if (k == ServerKind::kAppc) {
            serveAppcPort(services_, c, id, options_.timeouts);
          } else if (k == ServerKind::kDdm) {
            serveDdmServer(services_, c, id, options_.timeouts);
          } else {
            serveHostServer(services_, k, c, id, options_.timeouts);
          }
        },
        stopFd_);
  }
  if (log_->enabled()) {
    log_->write("listening on " + options_.listenText() + " with port offset " +
                std::to_string(options_.portOffset));
  }
  return 0;
}

StrmerlJob& HostSim::startStrmerl(StrmerlOptions options,
                                  std::function<void(const StrmerlJob&)> ended) {
  if (options.daemonAddress.empty()) {
    options.daemonAddress = options_.daemonAddress;
    options.daemonPort = options_.daemonPort;
  }
  options.faults = faults_.jobFaults(options.serverName);
  if (options.programs == nullptr) options.programs = &programs_;
  if (options.faultPlan == nullptr) options.faultPlan = &faults_;
  std::lock_guard lock(jobsMutex_);
  jobs_.push_back(
      std::make_unique<StrmerlJob>(model_, *log_, std::move(options), std::move(ended)));
  return *jobs_.back();
}

FeedbackJob& HostSim::startFeedback(FeedbackOptions options,
                                    std::function<void(const FeedbackJob&)> ended) {
  if (options.daemonAddress.empty()) {
    options.daemonAddress = options_.daemonAddress;
    options.daemonPort = options_.daemonPort;
  }
  options.faults = faults_.jobFaults(options.alias);
  std::lock_guard lock(jobsMutex_);
  feedbackJobs_.push_back(
      std::make_unique<FeedbackJob>(model_, *log_, std::move(options), std::move(ended)));
  return *feedbackJobs_.back();
}

void HostSim::stop() {
  {
    std::list<std::unique_ptr<StrmerlJob>> jobs;
    std::list<std::unique_ptr<FeedbackJob>> feedbackJobs;
    {
      std::lock_guard lock(jobsMutex_);
      jobs.swap(jobs_);
      feedbackJobs.swap(feedbackJobs_);
    }
    jobs.clear();  // each stops and is joined
    feedbackJobs.clear();
  }
  if (stopFd_ < 0) return;
  std::uint64_t one = 1;
  [[maybe_unused]] auto n = ::write(stopFd_, &one, sizeof one);
  for (auto& [kind, listener] : listeners_) listener->join();
  listeners_.clear();
  ::close(stopFd_);
  stopFd_ = -1;
}

std::unique_ptr<HostSim> HostSim::startOnFreeOffset(HostSimOptions options, unsigned attempts) {
  std::mt19937 engine{std::random_device{}()};
  // Offsets that keep every standard port plus the offset within the port range.
  std::uniform_int_distribution<int> offsets(1000, 56000);
  for (unsigned i = 0; i < attempts; ++i) {
    options.portOffset = offsets(engine);
    auto host = std::make_unique<HostSim>(options);
    int err = host->start();
    if (err == 0) return host;
    if (err != EADDRINUSE && err != EACCES) {
      throw located(HostSimError(std::string("cannot listen: ") + std::strerror(err)));
    }
  }
  throw located(
      HostSimError("no free port offset found in " + std::to_string(attempts) + " tries"));
}

}  // namespace merl::hostsim
