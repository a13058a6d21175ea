#include "hostsim/host_job.h"

#include <utility>

#include "hostsim/host_model.h"

namespace merl::hostsim {

Job startJob(HostModel& model, const UserProfile& profile, std::string jobName) {
  Job job;
  job.name = std::move(jobName);
  job.user = profile.name;
  job.number = model.nextJobNumber();
  job.systemCcsid = model.systemCcsid();
  job.ccsid = profile.ccsid != 0 ? profile.ccsid : job.systemCcsid;
  job.currentLibrary = profile.currentLibrary;
  job.userLibraries = profile.libraryList;
  return job;
}

}  // namespace merl::hostsim
