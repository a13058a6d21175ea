#pragma once
// The conversions the host-server data streams need, through the run-time library's translation
// manager (DdmGlobal::translationManager). Each throws what the manager throws.

#include <string>
#include <string_view>

#include "runtime/host/api/wvcc_types.h"

namespace hostserver {

// The workstation's CCSID as the host servers are told it.
U2 workstationCcsid();

// `text` converted from the workstation code page to `ccsid`, then cut or padded with the host
// blank 0x40 to `width` bytes.
std::string toHostField(std::string_view text, U2 ccsid, std::size_t width);

// `text` converted from `ccsid` to the workstation code page, then cut or padded with the
// workstation blank to `width` bytes.
std::string fromHostField(std::string_view text, U2 ccsid, std::size_t width);

}  // namespace hostserver
