#pragma once
// Where a downloaded conversion table is kept: "<run-time data directory>/ZR6TBL/" and a name made
// of the two CCSIDs in upper-case hexadecimal, two digits per significant byte and at least four
// digits each, and ".tbl" (37 and 500 give "002501F4.tbl").

#include <filesystem>
#include <string>

#include "runtime/host/api/wvcc_types.h"

namespace hostserver {

std::string conversionTableFileName(U4 sourceCcsid, U4 targetCcsid);

// The table's path under the run-time data directory. When its ZR6TBL directory does not exist,
// the first that applies: the file as found on the search path ($PATH); the registry's run-time
// "Data" directory followed by "ZR6TBL"; the directory of the conversion library GWQCCPXL (found
// as a library loaded by name is: see merl::libraryDirs). Else an empty path. No directory is created.
std::filesystem::path conversionTablePath(U4 sourceCcsid, U4 targetCcsid);

}  // namespace hostserver
