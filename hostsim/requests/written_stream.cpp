#include "hostsim/requests/written_stream.h"

#include "hostsim/requests/host_job_answers.h"
#include "platform/base/byte_order.h"

namespace merl::hostsim {
namespace {

constexpr std::size_t kDataRecordSize = 22;

AnswerRecord failedReply() {
  AnswerRecord failed(kReplyHeaderLength, 0);
  failed[4] = kStatusFailed;
  return failed;
}

bool is(std::span<const std::uint8_t> request, std::uint16_t requestClass, std::uint16_t function) {
  return request.size() >= 4 && getU16BE(request.data()) == requestClass &&
         getU16BE(request.data() + 2) == function;
}

}  // namespace

bool WrittenStream::opensPut(std::span<const std::uint8_t> request) { return is(request, 1, 3); }

bool WrittenStream::opensDataStream(std::span<const std::uint8_t> request) {
  return is(request, 0x80, 6);
}

bool WrittenStream::takes(std::span<const std::uint8_t> record) const {
  return opensDataStream(request_) && record.size() == kDataRecordSize;
}

std::optional<std::vector<AnswerRecord>> WrittenStream::write(
    HostJobRequests& job, std::span<const std::uint8_t> record) {
  if (opensPut(request_)) {
    if (ended_) return std::nullopt;
    data_.insert(data_.end(), record.begin(), record.end());
    if (extent_.add(record) == RequestExtent::kMoreData) return std::nullopt;
    ended_ = true;
    return job.answer(request_, data_);
  }
  if (!takes(record)) return std::vector<AnswerRecord>{failedReply()};
  data_.insert(data_.end(), record.begin(), record.end());
  return job.answer(request_, data_);
}

void JobStreams::open(std::uint32_t job, std::vector<std::uint8_t> request) {
  std::lock_guard lock(mutex_);
  streams_.insert_or_assign(job, WrittenStream(std::move(request)));
}

std::optional<std::vector<AnswerRecord>> JobStreams::write(std::uint32_t job,
                                                           HostJobRequests& requests,
                                                           std::span<const std::uint8_t> record) {
  std::lock_guard lock(mutex_);
  const auto found = streams_.find(job);
  if (found == streams_.end()) return std::vector<AnswerRecord>{failedReply()};
  auto answer = found->second.write(requests, record);
  if (found->second.ended()) streams_.erase(found);
  return answer;
}

}  // namespace merl::hostsim
