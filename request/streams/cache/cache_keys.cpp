// The key texts of the shadow-file cache: the server part that begins each, and one format per
// key kind.

#include <arpa/inet.h>

#include <algorithm>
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

bool holdsControlByte(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  });
}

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
  const std::string name(entry.name, ::strnlen(entry.name, sizeof entry.name));
  // Which host answers: a configured host's location; for a host job the system name it sent,
  // else the address its connection came from; none in a record that holds neither.
  std::string host(xcb.address, ::strnlen(xcb.address, sizeof xcb.address));
  if (host.empty()) host.assign(xcb.hostSystem, ::strnlen(xcb.hostSystem, sizeof xcb.hostSystem));
  if (host.empty() && xcb.hostAddress != 0) {
    char text[INET_ADDRSTRLEN] = {};
    const std::uint32_t address = xcb.hostAddress;
    ::inet_ntop(AF_INET, &address, text, sizeof text);
    host = text;
  }
  // The blank ends the server's part and the first slash its name: a name holding either, or a
  // host holding a blank, would make two servers' keys alike. A control byte (a host job sends
  // its system name as it likes) has no place in a name, and a line feed would split the
  // control file's line.
  if (name.empty() || name.find_first_of(" /") != std::string::npos ||
      host.find(' ') != std::string::npos || holdsControlByte(name) || holdsControlByte(host))
    return std::nullopt;
  const std::uint32_t ccsid = xcb.hostCcsid;
  const std::uint32_t codePage = xcb.pcCodePage;
  return name + (host.empty() ? "" : "/" + host) + " " + std::to_string(ccsid) + " " +
         std::to_string(codePage) + " ";
}

CacheKeyParts splitCacheKey(std::string_view key) {
  auto number = [&](std::size_t from, std::size_t to) {
    return to != std::string_view::npos && to > from &&
           std::all_of(key.begin() + from, key.begin() + to,
                       [](char c) { return c >= '0' && c <= '9'; });
  };
  const std::size_t first = key.find(' ');
  if (first == std::string_view::npos) return {{}, key};
  const std::size_t second = key.find(' ', first + 1);
  if (!number(first + 1, second)) return {{}, key};
  const std::size_t third = key.find(' ', second + 1);
  if (!number(second + 1, third)) return {{}, key};
  const std::string_view server = key.substr(0, std::min(key.find('/'), first));
  if (server.empty()) return {{}, key};
  return {server, key.substr(third + 1)};
}

}  // namespace merl::request
