#pragma once
// The members that host jobs hold locked. A job locks a member when it gets or locks it for
// changing; the lock is the job's until the job releases it or ends. Other jobs may still read
// and put the member (a put is guarded by its stamp), but cannot lock it.
//
// With a data directory the table is also written to DIR/locks at every change, one lock a line
// "LIB/FILE(MEMBER) NUMBER/USER/JOB", so that a test outside the host process sees who holds
// what. Locks belong to running jobs: a table of an earlier run is removed at the start.
// Thread safe: every member takes the object's lock.

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace merl::hostsim {

struct Job;

class MemberLocks {
 public:
  // The key of a member: "LIB/FILE(MEMBER)" of its library, file and name as the host holds them.
  static std::string key(const std::string& library, const std::string& file,
                         const std::string& member);

  // `table`: the file the locks are written to (empty: none); one left there is removed.
  explicit MemberLocks(std::filesystem::path table = {});

  // Locks the member for the job; false when another job holds it (nothing changes then). A
  // job that holds it already keeps it. Throws std::runtime_error or
  // std::filesystem::filesystem_error when the table cannot be written (nothing changes then).
  bool lock(const std::string& member, const Job& job);
  // Releases the member when the job holds it; throws as lock does.
  void release(const std::string& member, std::uint32_t jobNumber);
  // Releases every lock of the job, as its end does; the table file is kept as well as it can
  // be (a job's end cannot fail).
  void releaseJob(std::uint32_t jobNumber);
  // The number of the job that holds the member, if any.
  std::optional<std::uint32_t> holder(const std::string& member) const;

 private:
  struct Holder {
    std::uint32_t number = 0;
    std::string qualifiedName;  // NUMBER/USER/JOB
  };
  using Table = std::map<std::string, Holder>;
  void write(const Table& table) const;  // caller holds mutex_

  const std::filesystem::path tableFile_;
  mutable std::mutex mutex_;  // guards locks_
  Table locks_;
};

}  // namespace merl::hostsim
