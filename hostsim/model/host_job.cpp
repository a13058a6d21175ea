#include "hostsim/model/host_job.h"

#include <utility>

#include "hostsim/model/host_model.h"

namespace merl::hostsim {

Job prestartJob(HostModel& model, std::string jobName, std::string user) {
  Job job;
  job.name = std::move(jobName);
  job.user = std::move(user);
  job.number = model.nextJobNumber();
  job.systemCcsid = model.systemCcsid();
  job.ccsid = job.systemCcsid;
  return job;
}

void signOnJob(Job& job, const UserProfile& profile) {
  job.ccsid = profile.ccsid != 0 ? profile.ccsid : job.systemCcsid;
  job.currentLibrary = profile.currentLibrary;
  job.userLibraries = profile.libraryList;
}

Job startJob(HostModel& model, const UserProfile& profile, std::string jobName) {
  Job job = prestartJob(model, std::move(jobName), profile.name);
  signOnJob(job, profile);
  return job;
}

Job startDaemonClientJob(HostModel& model, const std::string& user, const std::string& jobName,
                         std::optional<std::uint16_t> ccsid) {
  UserProfile profile = model.user(user).value_or(UserProfile{});
  if (profile.name.empty()) profile.name = upperCase(user);
  Job job = startJob(model, profile, upperCase(jobName).substr(0, 10));
  if (ccsid) job.ccsid = *ccsid;
  return job;
}

JobRegistration::JobRegistration(HostModel& model, const Job& job)
    : model_(&model), number_(job.number) {
  model.publishJob(job);
}

JobRegistration::~JobRegistration() { end(); }

JobRegistration::JobRegistration(JobRegistration&& other) noexcept
    : model_(std::exchange(other.model_, nullptr)), number_(other.number_) {}

JobRegistration& JobRegistration::operator=(JobRegistration&& other) noexcept {
  if (this != &other) {
    end();
    model_ = std::exchange(other.model_, nullptr);
    number_ = other.number_;
  }
  return *this;
}

void JobRegistration::update(const Job& job) const {
  if (model_ != nullptr && job.number == number_) model_->publishJob(job);
}

void JobRegistration::end() {
  if (model_ != nullptr) model_->endJob(number_);
  model_ = nullptr;
}

}  // namespace merl::hostsim
