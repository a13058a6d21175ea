// The scramble functions of the logon file's passwords and their substitution tables.

#include <array>
#include <cstdint>
#include <cstring>

#include "runtime/host/security/security_manager.h"

namespace {

constexpr std::size_t kPrintable = 95;  // 0x20 .. 0x7E
constexpr unsigned char kFirstPrintable = 0x20;
constexpr std::size_t kMaxScrambled = 10;

using Table = std::array<std::uint32_t, kPrintable>;

// Entry i is the substitute of the character 0x20 + i, as an offset from 0x20. Blank, "(", ")"
// and "/" map to themselves, so that scrambled text keeps the parentheses and comments of the
// logon file's syntax as the clear text has them. Logon files can be exchanged only between
// builds that use the same table.
constexpr Table kForward = {
    0,  33, 78, 94, 16, 26, 67, 4,  8,  9,  34, 46, 89, 90, 28, 15,  //
    88, 43, 54, 57, 86, 62, 68, 70, 13, 82, 85, 61, 92, 18, 71, 83,  //
    69, 50, 3,  65, 14, 66, 27, 35, 79, 11, 32, 73, 40, 49, 41, 45,  //
    29, 80, 44, 39, 7,  72, 42, 5,  22, 77, 59, 56, 38, 30, 93, 36,  //
    31, 74, 64, 63, 20, 87, 6,  21, 24, 76, 1,  25, 19, 47, 51, 52,  //
    2,  75, 12, 10, 58, 91, 55, 53, 17, 81, 23, 60, 84, 48, 37,
};

constexpr Table inverseOf(const Table& forward) {
  Table inverse{};
  for (std::uint32_t i = 0; i < kPrintable; ++i) inverse[forward[i]] = i;
  return inverse;
}

constexpr bool isPermutation(const Table& table) {
  std::array<bool, kPrintable> seen{};
  for (std::uint32_t value : table) {
    if (value >= kPrintable || seen[value]) return false;
    seen[value] = true;
  }
  return true;
}

constexpr bool keeps(const Table& table, char c) {
  const std::uint32_t index = static_cast<unsigned char>(c) - kFirstPrintable;
  return table[index] == index;
}

static_assert(isPermutation(kForward));
static_assert(keeps(kForward, ' ') && keeps(kForward, '(') && keeps(kForward, ')') &&
              keeps(kForward, '/'));

constexpr Table kInverse = inverseOf(kForward);

std::string substitute(const char* text, const Table& table) {
  if (!text) return {};
  std::string result(text, strnlen(text, kMaxScrambled));
  for (char& c : result) {
    const auto value = static_cast<unsigned char>(c);
    if (value >= kFirstPrintable && value < kFirstPrintable + kPrintable)
      c = static_cast<char>(kFirstPrintable + table[value - kFirstPrintable]);
  }
  return result;
}

}  // namespace

std::string SecurityManager::VDEScramble(const char* text) { return substitute(text, kForward); }

std::string SecurityManager::VDEDescramble(const char* text) { return substitute(text, kInverse); }
