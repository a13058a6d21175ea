#include "hostsim/base/host_names.h"

#include <algorithm>
#include <cctype>

namespace merl::hostsim {
namespace {

bool isNameStart(char c) { return (c >= 'A' && c <= 'Z') || c == '$' || c == '#' || c == '@'; }

}  // namespace

bool isHostNameCharacter(char c) { return isNameStart(c) || (c >= '0' && c <= '9') || c == '_'; }

bool isValidHostName(std::string_view name) {
  if (name.empty() || name.size() > 10 || !isNameStart(name[0])) return false;
  return std::all_of(name.begin() + 1, name.end(), isHostNameCharacter);
}

std::string upperCase(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace merl::hostsim
