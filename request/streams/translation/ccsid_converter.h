#pragma once
// The converters of the classic translation path (CvtCreate and CvtConvert, ktxcreq.h), and the
// process's converter of each pair of workstation code page and host CCSID.

#include <cstdint>

#include "platform/cvt/ccsid_converter.h"
#include "request/ktxcreq.h"

namespace merl::request {

using merl::cvt::kMaxConvertLength;

// The process's converter for the pair: made by CvtCreate the first time the pair is asked for,
// under a lock (threads asking at once get the same one), and kept for the life of the process.
// Null when it cannot be made; the next call tries again. Thread-safe.
CcsidConverter* converterFor(std::uint32_t workstationCp, std::uint32_t hostCcsid);

}  // namespace merl::request
