#pragma once
// Starting the simulated host's jobs (job.h) for their connections, and keeping a copy of each in
// the host's list of active jobs while it lives.

#include <cstdint>
#include <optional>
#include <string>

#include "hostsim/model/job.h"

namespace merl::hostsim {

class HostModel;
struct UserProfile;

// A new job for a user who has signed on: the next job number, the user's CCSID (or the
// system's) and the user's current library and library list.
Job startJob(HostModel& model, const UserProfile& profile, std::string jobName);

// A job the host starts as a client of the workstation daemon: run by the user (a user of the
// model, or a fresh profile of that name), under the name, with the CCSID when one is given.
Job startDaemonClientJob(HostModel& model, const std::string& user, const std::string& jobName,
                         std::optional<std::uint16_t> ccsid);

// A job started before anyone signed on, as a server job waits for its client: the next job
// number, the given name and user (the job's qualified name for its life) and the system CCSID.
Job prestartJob(HostModel& model, std::string jobName, std::string user);

// Takes over a signed-on user's CCSID, current library and library list; the job keeps its name.
void signOnJob(Job& job, const UserProfile& profile);

// Keeps a copy of a job in the host's list of active jobs for as long as it lives. Move-only.
class JobRegistration {
 public:
  JobRegistration() = default;
  JobRegistration(HostModel& model, const Job& job);
  ~JobRegistration();
  JobRegistration(JobRegistration&& other) noexcept;
  JobRegistration& operator=(JobRegistration&& other) noexcept;
  JobRegistration(const JobRegistration&) = delete;
  JobRegistration& operator=(const JobRegistration&) = delete;

  // Replaces the copy with the job's current state (after a command may have changed it).
  void update(const Job& job) const;

 private:
  void end();

  HostModel* model_ = nullptr;
  std::uint32_t number_ = 0;
};

}  // namespace merl::hostsim
