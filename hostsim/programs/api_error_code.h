#pragma once
// The error code parameter of the simulated host's APIs (layout in common/host_api_formats.h):
// with 0 bytes provided an error is an escape message; with 8 or more it is written into the
// parameter and the call itself succeeds.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hostsim/programs/host_programs.h"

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

// Checks the receiver (parameter 0), its length (parameter 1) and the format name (parameter 2)
// of a retrieve API: a length below 8 or beyond the receiver is CPF3C24, a format other than
// `format` CPF3C21, each reported through `errorCode`. Returns what the call answers when one is
// wrong, nothing when both are right.
std::optional<bool> refuseReceiverOrFormat(HostCall& call, std::vector<ProgramParameter>& p,
                                           std::vector<std::uint8_t>& errorCode,
                                           std::uint32_t ccsid, std::string_view format);

}  // namespace merl::hostsim
