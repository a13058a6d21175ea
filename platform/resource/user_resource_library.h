#pragma once
// The application's user resource library: the name of the resource library where the
// application looks for its own texts first. One per process; empty until set. Thread safe.

#include <string>

namespace merl {

std::string userResourceLibrary();
void setUserResourceLibrary(const std::string& name);

}  // namespace merl
