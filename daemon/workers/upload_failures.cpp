#include "daemon/workers/upload_failures.h"

#include <mutex>
#include <set>
#include <utility>

#include "daemon/aliases/alias_setup.h"

namespace merl::daemon {

namespace {

constexpr int kUploadFailed = 133;

struct Marks {
  std::mutex lock;
  std::set<std::pair<std::string, std::uint64_t>> failed;
};

Marks& marks() {
  static Marks m;
  return m;
}

}  // namespace

void failUpload(const std::string& alias, std::uint64_t requester, bool requesterTold) {
  if (!requesterTold) {
    std::lock_guard guard(marks().lock);
    marks().failed.emplace(alias, requester);
  }
  markAliasFailed(alias.c_str(), kUploadFailed);
}

bool takeUploadFailure(const std::string& alias, std::uint64_t requester) {
  std::lock_guard guard(marks().lock);
  return marks().failed.erase({alias, requester}) != 0;
}

}  // namespace merl::daemon
