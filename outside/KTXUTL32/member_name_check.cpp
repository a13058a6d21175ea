#include <cstring>
#include <string>
#include <string_view>

#include "outside/KTXUTL32/ktxutl32.h"
#include "outside/ktxcvfyn/ktxcvfyn.h"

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
  std::string_view qualified(text);
  while (!qualified.empty() && qualified.front() == ' ') qualified.remove_prefix(1);
  while (!qualified.empty() && qualified.back() == ' ') qualified.remove_suffix(1);
  const std::size_t slash = qualified.find('/');
  const std::size_t open = qualified.find('(');
  if (slash == std::string_view::npos || open == std::string_view::npos || open < slash ||
      qualified.empty() || qualified.back() != ')')
    return 1;
  const std::string_view lib = qualified.substr(0, slash);
  const std::string_view fil = qualified.substr(slash + 1, open - slash - 1);
  const std::string_view mbr = qualified.substr(open + 1, qualified.size() - open - 2);
  if (!isLibrary(lib) || !isHostName(fil) || !isHostName(mbr)) return 1;
  put(library, lib);
  put(file, fil);
  put(member, mbr);
  return 0;
}
