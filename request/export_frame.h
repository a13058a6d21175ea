#pragma once
// The one frame around the body of every exported function of the request library: no C++
// exception crosses the library's C interface.
//
//   extern "C" uint16_t AdeOpen(...) {
//     return runExport("AdeOpen", kExportFailed, kExportNoMemory, [&]() -> std::uint16_t {
//       ...
//     });
//   }
//
// The body runs inside one try block and returns its own result. A failed allocation
// (std::bad_alloc) that reaches the frame becomes the code the export gives when memory runs
// out; any other exception its general failure code. Either is written to the error log as an
// internal error naming the export. Nothing escapes the frame.

#include <cstdint>
#include <type_traits>

namespace merl::request {

// The codes most exports give: a failed allocation, and a failure of any other kind.
inline constexpr std::uint16_t kExportNoMemory = 13;
inline constexpr std::uint16_t kExportFailed = 133;

// Called inside a catch block: writes the internal error line that names `function` and the
// exception in flight; true when that is a failed allocation. Never throws.
bool reportExportException(const char* function) noexcept;

// Runs `body` (no arguments) for the export `function`: its result, or `noMemory` for a failed
// allocation and `failed` for any other exception.
template <class Body, class Result = std::invoke_result_t<Body&>>
Result runExport(const char* function, std::type_identity_t<Result> failed,
                 std::type_identity_t<Result> noMemory, Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return reportExportException(function) ? noMemory : failed;
  }
}

// The same for an export without a result: an exception is reported, and the export returns.
template <class Body>
void runExport(const char* function, Body&& body) noexcept {
  try {
    body();
  } catch (...) {
    reportExportException(function);
  }
}

}  // namespace merl::request
