#pragma once
// The error code parameter of the simulated host's APIs (layout in common/host_api_formats.h):
// with 0 bytes provided an error is an escape message; with 8 or more it is written into the
// parameter and the call itself succeeds.

#include <cstdint>
#include <string>
#include <vector>

#include "hostsim/host_programs.h"

namespace merl::hostsim {

struct ApiError {
  const char* id;
  const char* text;
  std::vector<std::string> inserts;
  std::vector<std::uint8_t> data;  // the exception data, host form
};

// Checks the error code parameter before an API does its work: 1 to 7 bytes provided, or more
// than the parameter holds, fails the call with CPF3CF1 (false). Otherwise clears bytes
// available when bytes are provided. The parameter must hold at least 4 bytes.
bool acceptErrorCode(HostCall& call, std::vector<std::uint8_t>& errorCode);

// Reports `error` through the error code parameter (true: the call succeeds) or, with no bytes
// provided, as an escape message (false). Only what the caller provided room for is written;
// bytes available tells the whole length.
bool reportApiError(HostCall& call, std::vector<std::uint8_t>& errorCode, const ApiError& error);

}  // namespace merl::hostsim
