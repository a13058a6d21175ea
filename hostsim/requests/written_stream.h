#pragma once
// A request whose data its client writes after it, record by record (layouts in
// host_job_requests.h):
//   - a put ({1,3}) gathers the member's records until its end record FF FF and is then answered
//     as a whole put is;
//   - a language-service data stream ({0x80,6}) takes records of exactly 22 bytes and is
//     answered after each with the reply as it stands (the number of records so far).
// The STRMERL job keeps a data stream between the messages of its client; the request programs
// keep one stream of either kind per calling job (VDEOPEN, VDEWRITE). Belongs to one thread.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "hostsim/requests/host_job_requests.h"

namespace merl::hostsim {

class WrittenStream {
 public:
  // Whether `request` opens a put, or a data stream.
  static bool opensPut(std::span<const std::uint8_t> request);
  static bool opensDataStream(std::span<const std::uint8_t> request);

  // A stream of `request`, which one of the two opens.
  explicit WrittenStream(std::vector<std::uint8_t> request)
      : request_(std::move(request)), extent_(request_) {}

  // Whether a data stream takes `record` as one of its records.
  bool takes(std::span<const std::uint8_t> record) const;
  // Adds a record the client wrote. The answer when there is one now: a put's once its end
  // record is there (the stream has ended then), a data stream's after every record it takes,
  // the reply of status 7 alone for a record it does not take; none while a put waits for more.
  std::optional<std::vector<AnswerRecord>> write(HostJobRequests& job,
                                                 std::span<const std::uint8_t> record);
  // Whether a put has had its end record.
  bool ended() const { return ended_; }

 private:
  std::vector<std::uint8_t> request_;
  std::vector<std::uint8_t> data_;
  RequestExtentScan extent_;  // where a put's records stand
  bool ended_ = false;
};

// The open streams of the request programs, one per calling job (by job number): VDEOPEN of a
// put or a data stream makes its request the job's open stream, replacing one that has not
// ended (which then stores nothing); VDEWRITE writes one record to it. Thread safe.
class JobStreams {
 public:
  void open(std::uint32_t job, std::vector<std::uint8_t> request);
  // WrittenStream::write on the job's open stream (a put that ends leaves it); without one, the
  // reply of status 7 alone.
  std::optional<std::vector<AnswerRecord>> write(std::uint32_t job, HostJobRequests& requests,
                                                 std::span<const std::uint8_t> record);

 private:
  std::mutex mutex_;  // guards streams_
  std::map<std::uint32_t, WrittenStream> streams_;
};

}  // namespace merl::hostsim
