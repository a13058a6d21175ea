#pragma once
// A job on the simulated host: one per signed-on remote-command connection, remote-operation
// conversation and DDM connection. It has the CCSID of its texts, a current library and a
// library list, which commands change for the job's life only, as on a host. A job belongs to its
// connection's thread; it needs no lock. While it lives, a copy of it stands in the host's list of
// active jobs (JobRegistration), where other jobs find it by its qualified name.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hostsim/base/host_text.h"

namespace merl::hostsim {

class HostModel;
struct UserProfile;

// One message of a host command or program call, as the run-command reply carries it.
struct HostMessage {
  std::string id;    // seven characters, e.g. "CPF2110"
  std::string type;  // two characters, one of the kMessageType constants
  std::uint16_t severity = 0;
  std::string text;
};

inline constexpr const char* kMessageTypeCompletion = "01";
inline constexpr const char* kMessageTypeDiagnostic = "02";
inline constexpr const char* kMessageTypeInformational = "04";
inline constexpr const char* kMessageTypeEscape = "15";

struct Job {
  std::string name = "QZRCSRVS";
  std::string user;
  std::uint32_t number = 0;
  std::uint16_t ccsid = 37;        // as reported; may be 65535
  std::uint16_t systemCcsid = 37;  // read in place of 65535
  std::string currentLibrary;      // empty: none
  std::vector<std::string> userLibraries;
  std::string inquiryReply = "*RQD";

  // The CCSID in which the job's texts are read and written.
  std::uint16_t textCcsid() const { return ccsid == kCcsidHex ? systemCcsid : ccsid; }

  // The job number as it appears in the job's qualified name: six digits.
  std::string numberText() const;

  // The system part of every job's library list.
  static const std::vector<std::string>& systemLibraries() {
    static const std::vector<std::string> libraries{"QSYS", "QSYS2", "QHLPSYS", "QUSRSYS"};
    return libraries;
  }

  // The whole library list: the system part, the current library, the user part.
  std::vector<std::string> libraryList() const {
    std::vector<std::string> list = systemLibraries();
    if (!currentLibrary.empty()) list.push_back(currentLibrary);
    list.insert(list.end(), userLibraries.begin(), userLibraries.end());
    return list;
  }
};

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
