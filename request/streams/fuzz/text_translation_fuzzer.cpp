// Host and workstation text of any bytes through both translators: the classic path (tables, or
// HLKNL when MERL_LIBPATH names its directory) and the daemon path with a daemon-served alias.
// Input: one byte of switches (bit 0 from host, bit 1 daemon path, bit 2 double-byte server),
// one byte of target capacity, then the text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/base/load_by_name.h"
#include "request/ktxcreq.h"
#include "request/testing/fake_daemon_path.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static merl::request::testing::FakeDaemonPath daemon({"FUZZ"});
  // The text library of the error reports stays loaded: the fuzzer counts coverage in it, and
  // would lose track of a library that each report loads and unloads.
  static auto* texts = new merl::LoadedLibrary("KTXCCRES");
  if (!texts->loaded()) std::abort();
  if (size < 2) return 0;
  const std::uint8_t switches = data[0];
  const std::size_t capacity = data[1];
  const std::size_t length = size - 2 < 0x7FFF ? size - 2 : 0x7FFF;
  XCB xcb{};
  xcb.pcCodePage = 1252;
  xcb.hostCcsid = 37;
  xcb.dbcs = (switches & 4) ? 1 : 0;
  std::memcpy(xcb.alias, "FUZZ", 4);
  const auto flags = static_cast<std::uint16_t>(switches & 1);
  // The classic path's target holds the text; the daemon path's holds its capacity.
  std::vector<char> target((switches & 2) ? capacity : length);
  std::uint16_t outLength = static_cast<std::uint16_t>(target.size());
  const char* text = reinterpret_cast<const char*>(data + 2);
  if (switches & 2) {
    VDEXlate(flags, text, target.data(), static_cast<std::int16_t>(length), &outLength, &xcb);
  } else {
    AdeXlate(flags, text, target.data(), static_cast<std::int16_t>(length), &outLength, &xcb);
  }
  if (outLength > target.size()) __builtin_trap();
  return 0;
}
