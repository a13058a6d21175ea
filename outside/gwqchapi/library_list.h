#pragma once
// The library list of a host job, read with QUSRJOBI in format JOBI0700.

#include <string>
#include <vector>

namespace merl::gwqchapi {

// Appends the libraries of the host job of `server` to `names`, in list order, each 10
// characters blank-padded in the workstation's code page. 0, or the code of the failed call
// (`names` is then not to be used).
int libraryList(const std::string& server, std::vector<std::string>& names);

}  // namespace merl::gwqchapi
