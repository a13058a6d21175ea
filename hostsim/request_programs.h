#pragma once
// The request programs behind the dispatcher KTXDSPCH that answer member services: "VDELOCK",
// "VDEGETFINF", "VDESETFINF", "VDEGETDTTM", "VDESETDTTM" and "VDEDLTFILE". Each takes the request
// bytes as the host server job does (host_job_requests.h), carries the request out for the
// calling job and answers with the job's records, laid out as the reply user space holds them:
// each record as u16 big-endian length and its bytes, then the end of the data 00 02 FF FF 00 00.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace merl::hostsim {

class HostModel;
struct Job;

// The reply space's content for `program` (blanks removed), or nothing when no request program
// of that name exists here.
std::optional<std::vector<std::uint8_t>> requestProgramAnswer(
    HostModel& model, const Job& job, std::string_view program,
    std::span<const std::uint8_t> request);

}  // namespace merl::hostsim
