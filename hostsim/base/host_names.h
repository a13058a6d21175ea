#pragma once
// Names on the simulated host: users, libraries, files, members and fields share one form.

#include <string>
#include <string_view>

namespace merl::hostsim {

// A character that may follow the first of a host name: a letter, $ # @, a digit or _.
bool isHostNameCharacter(char c);

// A host name of 1 to 10 characters: a letter or $ # @ first, then letters, digits, $ # @ _ .
bool isValidHostName(std::string_view name);

std::string upperCase(std::string_view s);

}  // namespace merl::hostsim
