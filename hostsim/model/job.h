#pragma once
// A job on the simulated host: one per signed-on remote-command connection, remote-operation
// conversation and DDM connection. It has the CCSID of its texts, a current library and a
// library list, which commands change for the job's life only, as on a host. A job belongs to its
// connection's thread; it needs no lock. While it lives, a copy of it stands in the host's list of
// active jobs (JobRegistration, host_job.h), where other jobs find it by its qualified name.

#include <cstdint>
#include <string>
#include <vector>

#include "hostsim/base/host_text.h"

namespace merl::hostsim {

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

}  // namespace merl::hostsim
