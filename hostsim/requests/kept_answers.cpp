#include "hostsim/requests/kept_answers.h"

#include <algorithm>

namespace merl::hostsim {

std::shared_ptr<const KeptAnswers::Records> KeptAnswers::answer(
    std::uint32_t job, const std::string& program, std::span<const std::uint8_t> request,
    bool nextPiece, const std::function<Records()>& carryOut) {
  if (nextPiece) {
    std::lock_guard lock(mutex_);
    if (const auto kept = byJob_.find(job);
        kept != byJob_.end() && kept->second.program == program &&
        std::equal(request.begin(), request.end(), kept->second.request.begin(),
                   kept->second.request.end()))
      return kept->second.records;
  }
  // Carried out without the lock: a member read takes long.
  auto records = std::make_shared<const Records>(carryOut());
  std::lock_guard lock(mutex_);
  byJob_[job] = Kept{program, {request.begin(), request.end()}, records};
  return records;
}

void KeptAnswers::delivered(std::uint32_t job, std::size_t delivered) {
  std::lock_guard lock(mutex_);
  if (const auto kept = byJob_.find(job);
      kept != byJob_.end() && delivered >= kept->second.records->size())
    byJob_.erase(kept);
}

std::size_t KeptAnswers::size() const {
  std::lock_guard lock(mutex_);
  return byJob_.size();
}

}  // namespace merl::hostsim
