#pragma once
// The folder of named objects, where the credential mappings that sign-ons share live.

namespace wvcc {

// Checks the folder for a call that is about to read or write a credential mapping. When it
// cannot be used (others may reach it), the error log gets a line that names the folder and what
// is wrong with it, and an IException with that text ends the call, which the export's frame
// turns into its failure code.
void requireObjectFolder();

}  // namespace wvcc
