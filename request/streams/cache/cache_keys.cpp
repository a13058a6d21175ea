// The key texts of the shadow-file cache, one format per key kind.

#include <cstdio>
#include <cstring>
#include <string>

#include "common/active_server_table.h"
#include "platform/base/byte_order.h"
#include "request/streams/cache/shadow_cache.h"

namespace merl::request {

namespace {

constexpr std::uint32_t kRefreshFlag = 0x80;
constexpr std::size_t kNameRoom = 11;  // a name of key data: 10 characters and its NUL

// The text at `at` of the key data, up to its NUL and never past `room` bytes.
std::string fieldText(std::span<const std::uint8_t> data, std::size_t at, std::size_t room) {
  const char* from = reinterpret_cast<const char*>(data.data() + at);
  return {from, ::strnlen(from, room)};
}

std::string hex(std::uint32_t value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

std::string character(std::uint8_t c) { return std::string(1, static_cast<char>(c)); }

// The key data a kind reads: at least `size` bytes.
bool holds(std::span<const std::uint8_t> data, std::size_t size) { return data.size() >= size; }

}  // namespace

bool AdeCacheBuildKey(std::uint8_t kind, std::uint32_t flags, const char* keyText,
                      std::span<const std::uint8_t> keyData, std::string* built) {
  const std::span<const std::uint8_t> d = keyData;
  const std::string text = keyText != nullptr ? keyText : "";
  const std::string options = hex(flags & ~kRefreshFlag, 8);
  auto name = [&](std::size_t at) { return fieldText(d, at, kNameRoom); };
  auto number = [&](std::int64_t value) { return std::to_string(value); };
  switch (kind) {
    case 1:
      *built = text;
      break;
    case 2:
      if (d.empty()) return false;
      *built = options + "." + fieldText(d, 0, d.size());
      break;
    case 3:
      if (!holds(d, 45)) return false;
      *built = options + "." + name(0) + "." + name(11) + "." + name(22) + "." + name(33) + "." +
               character(d[44]);
      break;
    case 4:
      if (!holds(d, 36)) return false;
      *built = name(0) + "." + name(11) + "." + name(22) + "." + character(d[33]) + "." +
               character(d[34]);
      break;
    case 5:
      if (!holds(d, 6)) return false;
      *built = hex(getU16LE(d.data() + 4), 4) + "." + text;
      break;
    case 6:
      if (!holds(d, 8)) return false;
      *built = number(static_cast<std::int16_t>(getU16LE(d.data() + 2))) + "." +
               number(static_cast<std::int16_t>(getU16LE(d.data() + 4))) + "." + character(d[6]) +
               "." + character(d[7]);
      break;
    case 7:
      if (!holds(d, 22)) return false;
      *built = name(0) + "." + name(11);
      break;
    case 8:
      // The value at 8, then the texts in their rooms of 10, 10 and 20 bytes.
      if (!holds(d, 52)) return false;
      *built = number(static_cast<std::int32_t>(getU32LE(d.data() + 8))) + "." +
               fieldText(d, 12, 10) + "." + fieldText(d, 22, 10) + "." + fieldText(d, 32, 20);
      break;
    case 9:
    case 10:
      if (!holds(d, 12)) return false;
      *built = number(static_cast<std::int32_t>(getU32LE(d.data()))) + "." +
               number(static_cast<std::int32_t>(getU32LE(d.data() + 4))) + "." +
               number(static_cast<std::int32_t>(getU32LE(d.data() + 8)));
      break;
    default:
      return false;
  }
  // A zero byte ends the key where a character of the format put it.
  if (const auto nul = built->find('\0'); nul != std::string::npos) built->resize(nul);
  return true;
}

std::optional<std::string> AdeCacheServerKey(const ActTabEntry& entry) {
  const XCB& xcb = entry.xcb;
  std::string system(xcb.address, ::strnlen(xcb.address, sizeof xcb.address));
  // A host job connected to the daemon has no system name in its record: its server name,
  // which no other active server has, stands for it.
  if (system.empty()) system.assign(entry.name, ::strnlen(entry.name, sizeof entry.name));
  // The blank ends the name: a name holding one would make two servers' keys alike.
  if (system.find(' ') != std::string::npos) return std::nullopt;
  const std::uint32_t ccsid = xcb.hostCcsid;
  const std::uint32_t codePage = xcb.pcCodePage;
  return system + " " + std::to_string(ccsid) + " " + std::to_string(codePage) + " ";
}

}  // namespace merl::request
