#pragma once
// A host API run as a remote host program ("*LIBL/" + its name) through the run-time library:
// a parameter area of fixed layout, its 154-byte descriptor list and the run's message area.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "runtime/host/api/wvcc_types.h"

struct XCB;

namespace merl::request {

// The address text of the server's active entry; nullopt when it has none (after logging
// `notActive` followed by the server, when it is not null).
std::optional<std::string> activeAddress(const char* server, const char* notActive);

class RemoteProgram {
 public:
  static constexpr U2 kOutput = 2;
  static constexpr U2 kInputOutput = 3;

  struct Parameter {
    U2 offset;
    U2 length;
    U2 usage;
  };

  // An area of `areaLength` zero bytes described by `parameters`, of which the first `passed`
  // travel.
  RemoteProgram(std::size_t areaLength, std::span<const Parameter> parameters, std::size_t passed);

  std::uint8_t* at(std::size_t offset) { return area_.data() + offset; }
  void putU32(std::size_t offset, std::uint32_t value);
  std::uint32_t u32(std::size_t offset) const;
  // Copies `text` (up to its NUL or `width` characters) blank-padded into the area and converts
  // it to `ccsid`; the conversion's code.
  int putText(std::size_t offset, const char* text, std::size_t width, U2 ccsid);

  // Runs the program on `address`. On 0 every passed parameter's output stands at its offset of
  // the area again, however the run-time library returned it; outputs that do not fit what was
  // sent give 133.
  int run(const char* api, const std::string& address);

 private:
  std::vector<std::uint8_t> area_;
  std::array<U2, 77> list_{};  // 154 bytes
};

// Copies the host's error structure at `hostErrorCode` back to the caller's, within the caller's
// bytes provided (at most 116): bytes available in the workstation's order, and with an exception
// its id and data converted from `ccsid`.
void copyErrorCodeBack(const std::uint8_t* hostErrorCode, void* errorCode, U2 ccsid);

}  // namespace merl::request
