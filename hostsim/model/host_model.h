#pragma once
// The simulated host's persistent state: its system CCSID and version, user profiles with
// passwords, and libraries. Seeded from a data directory that people can read and edit:
//
//   DIR/host.conf          "ccsid 37", "version 0x00070300", "name SYSA", "serial 10ABCDE",
//                          "model 720", "dbcs yes" (a double-byte system; default no) (one
//                          setting per line, # comments)
//   DIR/users/NAME         "password SECRET", "expired yes", "ccsid 273", "curlib MYLIB",
//                          "liblist QGPL QTEMP MYLIB"
//   DIR/libraries/NAME/    one directory per library
//   DIR/libraries/LIB/FILE/  a database file (record_file.h): file.conf and records; a
//                          directory without file.conf is a source file with its members
//                          (source_files.h)
//   DIR/locks              written by the host: the members its jobs hold locked
//                          (member_locks.h)
//
// What clients change (passwords, new libraries) is written back at once. Without a data
// directory the host lives in memory only. Thread safe: every member takes the model's lock.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "hostsim/base/host_names.h"
#include "hostsim/files/record_file.h"
#include "hostsim/files/source_files.h"
#include "hostsim/model/job.h"
#include "hostsim/model/member_locks.h"

namespace merl::hostsim {

struct UserProfile {
  std::string name;      // upper case
  std::string password;  // upper case: the host compares passwords without regard to case
  bool expired = false;
  std::uint16_t ccsid = 0;     // the job CCSID of the user's jobs; 0: the system CCSID
  std::string currentLibrary;  // empty: none
  std::vector<std::string> libraryList{"QGPL", "QTEMP"};  // the user part of the library list
};

// What the host's jobs report of their system: upper case, at most 15 characters each.
struct SystemIdentity {
  std::string name = "SIMHOST";
  std::string serialNumber = "10SIM00";
  std::string model = "720";
};

enum class PasswordChange {
  kChanged,
  kUnknownUser,
  kWrongPassword,
  kNewPasswordNotValid,
  kSameAsOld,
};

class HostModel {
 public:
  static constexpr std::uint16_t kDefaultCcsid = 37;
  static constexpr std::uint32_t kDefaultVersion = 0x00070300;
  // Libraries that every host has, whatever its data directory holds.
  static const std::vector<std::string>& systemLibraries();

  // Reads the data directory (created when missing). An empty path: memory only. Throws
  // std::runtime_error for a file that cannot be read or a line that makes no sense.
  explicit HostModel(std::filesystem::path dataDir = {});

  // The data directory; empty for a host in memory only.
  const std::filesystem::path& dataDir() const { return dataDir_; }

  std::uint16_t systemCcsid() const;
  void setSystemCcsid(std::uint16_t ccsid);
  std::uint32_t version() const;
  // The version the host servers report (0x00VVRRMM) and the DDM server's release level.
  void setVersion(std::uint32_t version);
  // The version as a release text: 0x00070300 reads "V7R3M0".
  std::string releaseText() const;
  SystemIdentity identity() const;
  void setIdentity(SystemIdentity identity);
  // Whether the system is a double-byte one.
  bool doubleByte() const;
  void setDoubleByte(bool doubleByte);

  // Adds or replaces a user for this run (written to the data directory only when changed).
  void setUser(UserProfile profile);
  std::optional<UserProfile> user(std::string_view name) const;
  void setExpired(std::string_view name, bool expired);
  PasswordChange changePassword(std::string_view name, std::string_view oldPassword,
                                std::string_view newPassword);

  bool libraryExists(std::string_view name) const;
  // False when the library exists already.
  bool createLibrary(std::string_view name);

  // Database files. createRecordFile throws std::invalid_argument for a name that is not a host
  // name, a library that does not exist, a file that exists or a format that is not valid, and
  // std::runtime_error when the data directory cannot take it.
  std::shared_ptr<RecordFile> createRecordFile(std::string_view library, std::string_view name,
                                               const RecordFormat& format);
  std::shared_ptr<RecordFile> recordFile(std::string_view library, std::string_view name) const;

  // Job numbers, 1 up.
  std::uint32_t nextJobNumber();

  // The source files and their members, read and written in the system CCSID.
  SourceFiles& sourceFiles() { return sources_; }
  const SourceFiles& sourceFiles() const { return sources_; }

  // The members that jobs hold locked (DIR/locks shows them).
  MemberLocks& memberLocks() { return locks_; }
  const MemberLocks& memberLocks() const { return locks_; }

  // The active jobs (see JobRegistration): publishJob adds a copy of a job or replaces it (by its
  // number), endJob removes it and releases its locks; activeJob finds one by the parts of its
  // qualified name.
  void publishJob(const Job& job);
  void endJob(std::uint32_t number);
  std::optional<Job> activeJob(std::string_view name, std::string_view user,
                               std::string_view number) const;
  // Every active job, by job number: what tests look at (a job's library list, say).
  std::vector<Job> activeJobs() const;

 private:
  void load();
  void saveUser(const UserProfile& profile) const;  // caller holds mutex_

  const std::filesystem::path dataDir_;
  mutable std::mutex mutex_;  // guards everything below
  std::uint16_t systemCcsid_ = kDefaultCcsid;
  std::uint32_t version_ = kDefaultVersion;
  SystemIdentity identity_;
  bool doubleByte_ = false;
  std::map<std::string, UserProfile, std::less<>> users_;
  std::map<std::string, std::filesystem::path, std::less<>> userFiles_;  // as found on disk
  std::set<std::string, std::less<>> libraries_;
  std::map<std::pair<std::string, std::string>, std::shared_ptr<RecordFile>> recordFiles_;
  std::uint32_t jobNumber_ = 0;
  std::map<std::uint32_t, Job> activeJobs_;
  SourceFiles sources_;  // has a lock of its own
  MemberLocks locks_;    // has a lock of its own
};

}  // namespace merl::hostsim
