#include "platform/text/iconv_open.h"

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace merl {

namespace {

struct Alias {
  const char* name;   // as code and tests spell it
  const char* glibc;  // as glibc's iconv knows it; null: found by the code page's number
};

// The CPnnn names glibc's iconv does not know. Sorted by name.
constexpr Alias kAliases[] = {
    {"CP277", "EBCDIC-CP-DK"},
    {"CP943", nullptr},
};
static_assert(std::is_sorted(std::begin(kAliases), std::end(kAliases),
                             [](const Alias& a, const Alias& b) {
                               return std::string_view(a.name) < std::string_view(b.name);
                             }));

// The folders whose module lists glibc reads: those of GCONV_PATH, then its own gconv folder
// beside the C library.
std::vector<std::filesystem::path> moduleListFolders() {
  std::vector<std::filesystem::path> folders;
  if (const char* path = std::getenv("GCONV_PATH")) {
    std::istringstream parts(path);
    for (std::string part; std::getline(parts, part, ':');)
      if (!part.empty()) folders.emplace_back(part);
  }
  Dl_info library{};
  if (::dladdr(reinterpret_cast<void*>(&::iconv_open), &library) != 0 && library.dli_fname)
    folders.push_back(std::filesystem::path(library.dli_fname).parent_path() / "gconv");
  return folders;
}

// Whether `name` (a module list entry without its "//") is letters followed by exactly the
// digits of `number`.
bool namesNumber(std::string_view name, std::string_view number) {
  const auto digits =
      std::find_if(name.begin(), name.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
  return digits != name.begin() &&
         std::all_of(name.begin(), digits, [](unsigned char c) { return std::isalpha(c) != 0; }) &&
         std::string_view(digits, name.end()) == number;
}

// The name of the converter that glibc's module lists give for the code page `number` (lines
// "module FROM TO FILE COST"), one iconv_open accepts; empty when there is none.
std::string converterByNumber(std::string_view number) {
  for (const std::filesystem::path& folder : moduleListFolders()) {
    std::vector<std::filesystem::path> lists{folder / "gconv-modules"};
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder / "gconv-modules.d", error))
      if (entry.path().extension() == ".conf") lists.push_back(entry.path());
    for (const std::filesystem::path& list : lists) {
      std::ifstream in(list);
      for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string kind, from;
        if (!(words >> kind >> from) || kind != "module") continue;
        if (from.size() > 2 && from.compare(from.size() - 2, 2, "//") == 0)
          from.resize(from.size() - 2);
        if (!namesNumber(from, number)) continue;
        iconv_t cd = ::iconv_open("UTF-8", from.c_str());
        if (cd == reinterpret_cast<iconv_t>(-1)) continue;
        ::iconv_close(cd);
        return from;
      }
    }
  }
  return {};
}

// The name glibc's iconv knows for each alias, the ones found by number looked up once a
// process (the module lists do not change while it runs); empty when none was found.
const std::vector<std::string>& glibcNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> made;
    for (const Alias& alias : kAliases)
      made.push_back(alias.glibc ? alias.glibc
                                 : converterByNumber(std::string_view(alias.name).substr(2)));
    return made;
  }();
  return names;
}

}  // namespace

const char* iconvName(const char* name) {
  const auto* alias = std::find_if(std::begin(kAliases), std::end(kAliases),
                                   [&](const Alias& a) { return std::strcmp(a.name, name) == 0; });
  if (alias == std::end(kAliases)) return name;
  // Not found, the name stands as it is, and opening it fails as for any code page iconv does
  // not know.
  const std::string& found = glibcNames()[alias - std::begin(kAliases)];
  return found.empty() ? name : found.c_str();
}

iconv_t openIconv(const char* to, const char* from) {
  return ::iconv_open(iconvName(to), iconvName(from));
}

}  // namespace merl
