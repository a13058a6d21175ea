#pragma once
// The answers of reply-area requests kept between the calls that fetch their pieces. A member
// read through the daemon comes back in pieces of one reply area each, every piece a call of its
// own that names the records the requester has already; carrying the request out anew for every
// piece would read and convert the whole member once per piece. Each job keeps the answer of its
// last such request until its last piece has gone or the job asks anew. Safe from several
// threads (each job's calls come from one connection).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "hostsim/requests/host_job_requests.h"

namespace merl::hostsim {

class KeptAnswers {
 public:
  using Records = JobAnswer;

  // The answer of `request` to `program` for job `job`: the kept one when `nextPiece` asks for
  // a further piece of the same request, else what `carryOut` gives (then kept). Never null.
  std::shared_ptr<const Records> answer(std::uint32_t job, const std::string& program,
                                        std::span<const std::uint8_t> request, bool nextPiece,
                                        const std::function<Records()>& carryOut);

  // Forgets the job's answer once its last record has gone: `delivered` records of it are with
  // the requester.
  void delivered(std::uint32_t job, std::size_t delivered);

  // How many answers are kept (for tests).
  std::size_t size() const;

 private:
  struct Kept {
    std::string program;
    std::vector<std::uint8_t> request;
    std::shared_ptr<const Records> records;
  };
  mutable std::mutex mutex_;  // guards byJob_
  std::map<std::uint32_t, Kept> byJob_;
};

}  // namespace merl::hostsim
