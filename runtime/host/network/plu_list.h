#pragma once
// The list of configured APPC systems, fetched once per process from the APPC configuration
// library (see WVCR_getPluList).

namespace wvcc::testing {

// Forgets the fetched list, so that the next WVCR_getPluList asks the library again. Tests only.
void forgetPluList();

}  // namespace wvcc::testing
