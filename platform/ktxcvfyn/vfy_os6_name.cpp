#include <cctype>
#include <cstring>

#include "platform/ktxcvfyn/ktxcvfyn.h"

namespace {

constexpr int kMaxName = 10;

bool isFirst(unsigned char c) { return std::isalpha(c) || c == '$' || c == '#' || c == '@'; }
bool isFollowing(unsigned char c) {
  return isFirst(c) || std::isdigit(c) || c == '_' || c == '.';
}

// 0 when valid, else the position of the first character that is not allowed.
int firstBad(const char* name) {
  if (name == nullptr || name[0] == '\0') return 1;
  for (int i = 0; name[i] != '\0'; ++i) {
    if (i == kMaxName) return i + 1;
    const auto c = static_cast<unsigned char>(name[i]);
    if (!(i == 0 ? isFirst(c) : isFollowing(c))) return i + 1;
  }
  return 0;
}

}  // namespace

int VfyOS6Name(const char* /*server*/, const char* name, int /*kind*/, int* result) {
  const int bad = firstBad(name);
  if (result != nullptr) *result = bad;
  return bad == 0 ? 0 : 1;
}
