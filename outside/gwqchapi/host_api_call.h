#pragma once
// One host API call: its parameters built in host form, the program run on the calling thread's
// host through the run-time library, and its outputs read back.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/host/api/wvcc_types.h"

namespace merl::gwqchapi {

// The host SetServer chose for the calling thread; empty when none.
const std::string& threadServer();
void setThreadServer(std::string server);

class HostApiCall {
 public:
  // A call on `server`. result() is nonzero when the host job's CCSID could not be found (no
  // connection, sign-on refused): every later step then does nothing.
  explicit HostApiCall(const std::string& server);

  // Adds an input-output parameter and returns its index. Texts are converted to the host job's
  // CCSID and blank-padded or cut to `width`; integers are big-endian.
  std::size_t addText(std::string_view text, std::size_t width);
  std::size_t addU32(std::uint32_t value);
  // Adds an input-output parameter of bytes that travel as they stand.
  std::size_t addBytes(std::span<const std::uint8_t> bytes);
  // Adds an output parameter of `length` bytes.
  std::size_t addOutput(std::size_t length);
  // Adds the error structure: bytes provided as the caller's says, the rest zero.
  std::size_t addErrorCode(const void* callerErrorCode);

  // Runs "LIBRARY/PROGRAM". Returns result().
  int run(const char* program);

  // 0 so far, GWQCHAPI_INVALID for parameters that cannot travel, or the run-time library's
  // code of a failure.
  int result() const { return result_; }
  U2 ccsid() const { return ccsid_; }

  // The bytes of parameter `index` after a successful run.
  std::span<const std::uint8_t> output(std::size_t index) const;

  // Writes the host text `field` converted to the workstation's code page (the same number of
  // bytes) to `out`; the run-time library's conversion code.
  int fromHost(std::span<const std::uint8_t> field, char* out) const;

  // Fills the caller's error structure from parameter `index` within its bytes provided: bytes
  // available, and with an exception its id (converted) and data. After a failed run only bytes
  // available is written, as 0. Returns the call's result: GWQCHAPI_EXCEPTION when the host
  // reported an exception.
  int finishErrorCode(std::size_t index, void* callerErrorCode) const;

 private:
  std::size_t add(std::vector<std::uint8_t> bytes, U2 usage);

  std::string server_;
  U2 ccsid_ = 0;
  int result_ = 0;
  std::vector<U2> list_;
  std::vector<std::uint8_t> data_;
};

}  // namespace merl::gwqchapi
