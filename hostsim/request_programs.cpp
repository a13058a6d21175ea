#include "hostsim/request_programs.h"

#include <algorithm>
#include <array>

#include "hostsim/host_job_requests.h"
#include "platform/base/byte_order.h"

namespace merl::hostsim {
namespace {

constexpr std::array<std::string_view, 6> kMemberServicePrograms = {
    "VDEDLTFILE", "VDEGETDTTM", "VDEGETFINF", "VDELOCK", "VDESETDTTM", "VDESETFINF"};
static_assert(std::is_sorted(kMemberServicePrograms.begin(), kMemberServicePrograms.end()));

constexpr std::uint8_t kEndOfData[] = {0x00, 0x02, 0xFF, 0xFF, 0x00, 0x00};

}  // namespace

std::optional<std::vector<std::uint8_t>> requestProgramAnswer(
    HostModel& model, const Job& job, std::string_view program,
    std::span<const std::uint8_t> request) {
  if (!std::binary_search(kMemberServicePrograms.begin(), kMemberServicePrograms.end(), program))
    return std::nullopt;
  HostJobRequests requests(model, job);
  std::vector<std::uint8_t> space;
  for (const AnswerRecord& record : requests.answer(request)) {
    // A reply record of a member service is far below 64 KiB: its names came in one request.
    std::uint8_t length[2];
    putU16BE(length, static_cast<std::uint16_t>(record.size()));
    space.insert(space.end(), length, length + 2);
    space.insert(space.end(), record.begin(), record.end());
  }
  space.insert(space.end(), std::begin(kEndOfData), std::end(kEndOfData));
  return space;
}

}  // namespace merl::hostsim
