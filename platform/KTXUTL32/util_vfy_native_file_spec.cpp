#include <cstring>
#include <string>
#include <string_view>

#include "platform/KTXUTL32/ktxutl32.h"
#include "platform/ktxcvfyn/ktxcvfyn.h"

namespace {

constexpr std::size_t kNameBuffer = 11;

bool isHostName(std::string_view name) {
  return VfyOS6Name(nullptr, std::string(name).c_str(), 2, nullptr) == 0;
}

bool isLibrary(std::string_view name) {
  return name == "*LIBL" || name == "*CURLIB" || isHostName(name);
}

void put(char* buffer, std::string_view name) { std::memcpy(buffer, name.data(), name.size()); }

}  // namespace

int UtilVfyOS6NativeFileSpec(const char* /*system*/, const char* text, char* library, char* file,
                             char* member, int /*kind*/, int /*flags*/) {
  if (text == nullptr || library == nullptr || file == nullptr || member == nullptr) return 1;
  std::memset(library, 0, kNameBuffer);
  std::memset(file, 0, kNameBuffer);
  std::memset(member, 0, kNameBuffer);
  std::string_view spec(text);
  while (!spec.empty() && spec.front() == ' ') spec.remove_prefix(1);
  while (!spec.empty() && spec.back() == ' ') spec.remove_suffix(1);
  const std::size_t slash = spec.find('/');
  const std::size_t open = spec.find('(');
  if (slash == std::string_view::npos || open == std::string_view::npos || open < slash ||
      spec.empty() || spec.back() != ')')
    return 1;
  const std::string_view lib = spec.substr(0, slash);
  const std::string_view fil = spec.substr(slash + 1, open - slash - 1);
  const std::string_view mbr = spec.substr(open + 1, spec.size() - open - 2);
  if (!isLibrary(lib) || !isHostName(fil) || !isHostName(mbr)) return 1;
  put(library, lib);
  put(file, fil);
  put(member, mbr);
  return 0;
}
