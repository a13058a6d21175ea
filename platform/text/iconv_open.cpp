#include "platform/text/iconv_open.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>

namespace merl {

namespace {

struct Alias {
  const char* name;   // as code and tests spell it
  const char* glibc;  // as glibc's iconv knows it
};

// The CPnnn names glibc's iconv does not know. Sorted by name.
constexpr Alias kAliases[] = {
    {"CP277", "IBM277"},
    {"CP943", "IBM943"},
};
static_assert(std::is_sorted(std::begin(kAliases), std::end(kAliases),
                             [](const Alias& a, const Alias& b) {
                               return std::string_view(a.name) < std::string_view(b.name);
                             }));

}  // namespace

const char* iconvName(const char* name) {
  const auto* alias =
      std::find_if(std::begin(kAliases), std::end(kAliases),
                   [&](const Alias& a) { return std::strcmp(a.name, name) == 0; });
  return alias != std::end(kAliases) ? alias->glibc : name;
}

iconv_t openIconv(const char* to, const char* from) {
  return ::iconv_open(iconvName(to), iconvName(from));
}

}  // namespace merl
