#include "runtime/host/ddm/ddm_server_identity.h"

#include <algorithm>

namespace {

constexpr char kHostBlank = 0x40;
constexpr char kHostSeparator = 0x61;  // '/' in the host's characters

// The leading decimal digits of the two characters at `at`, as far as the text reaches.
unsigned field(std::string_view text, std::size_t at) {
  unsigned value = 0;
  for (std::size_t i = at; i < at + 2 && i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') break;
    value = value * 10 + static_cast<unsigned>(text[i] - '0');
  }
  return value;
}

void place(std::string& name, std::size_t at, std::size_t length, std::string_view part) {
  std::copy_n(part.begin(), std::min(length, part.size()), name.begin() + at);
}

}  // namespace

DdmReleaseLevel parseReleaseLevel(std::string_view text) {
  return {field(text, 1), field(text, 4), field(text, 7)};
}

std::string qualifiedJobName(std::string_view externalName) {
  std::string name(kQualifiedJobNameLength, kHostBlank);
  const std::size_t first = externalName.find(kHostSeparator);
  if (first == std::string_view::npos) return name;
  place(name, 20, 6, externalName.substr(0, first));
  const std::size_t second = externalName.find(kHostSeparator, first + 1);
  if (second == std::string_view::npos) return name;
  place(name, 10, 10, externalName.substr(first + 1, second - first - 1));
  place(name, 0, 10, externalName.substr(second + 1));
  return name;
}
