#include "hostsim/model/member_locks.h"

#include <exception>

#include "hostsim/base/data_files.h"
#include "hostsim/model/job.h"

namespace merl::hostsim {

std::string MemberLocks::key(const std::string& library, const std::string& file,
                             const std::string& member) {
  return library + "/" + file + "(" + member + ")";
}

MemberLocks::MemberLocks(std::filesystem::path table) : tableFile_(std::move(table)) {
  if (!tableFile_.empty()) std::filesystem::remove(tableFile_);
}

bool MemberLocks::lock(const std::string& member, const Job& job) {
  std::lock_guard guard(mutex_);
  const auto held = locks_.find(member);
  if (held != locks_.end()) return held->second.number == job.number;
  Table changed = locks_;
  changed[member] = {job.number, job.numberText() + "/" + job.user + "/" + job.name};
  write(changed);
  locks_ = std::move(changed);
  return true;
}

void MemberLocks::release(const std::string& member, std::uint32_t jobNumber) {
  std::lock_guard guard(mutex_);
  const auto held = locks_.find(member);
  if (held == locks_.end() || held->second.number != jobNumber) return;
  Table changed = locks_;
  changed.erase(member);
  write(changed);
  locks_ = std::move(changed);
}

void MemberLocks::releaseJob(std::uint32_t jobNumber) {
  std::lock_guard guard(mutex_);
  const auto before = locks_.size();
  std::erase_if(locks_, [&](const auto& entry) { return entry.second.number == jobNumber; });
  if (locks_.size() == before) return;
  try {
    write(locks_);
  } catch (const std::exception&) {
    // The locks are gone all the same; the file only shows them to tests outside the host.
  }
}

std::optional<std::uint32_t> MemberLocks::holder(const std::string& member) const {
  std::lock_guard guard(mutex_);
  const auto held = locks_.find(member);
  if (held == locks_.end()) return std::nullopt;
  return held->second.number;
}

void MemberLocks::write(const Table& table) const {
  if (tableFile_.empty()) return;
  std::string text;
  for (const auto& [member, holder] : table) text += member + " " + holder.qualifiedName + "\n";
  writeAtomically(tableFile_, text);
}

}  // namespace merl::hostsim
