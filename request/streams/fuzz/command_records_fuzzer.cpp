// The decoder of command message records on any record. Input: one byte choosing the twin
// (bit 0), the 32-bit open flags (big-endian), one byte of target room, then the record.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/active_server_table.h"
#include "platform/base/load_by_name.h"
#include "request/streams/command_records.h"
#include "request/testing/fake_daemon_path.h"

// The run-time and the utility library each carry (and export) the platform's exception classes,
// built from the same source; a process that loads both registers those globals twice.
extern "C" const char* __asan_default_options() { return "detect_odr_violation=0"; }

using namespace merl::request;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static testing::FakeDaemonPath daemon({"FUZZ"});
  static auto* texts = new merl::LoadedLibrary("KTXCCRES");
  if (!texts->loaded()) std::abort();
  if (size < 6) return 0;
  const std::uint32_t flags = (std::uint32_t{data[1]} << 24) | (std::uint32_t{data[2]} << 16) |
                              (std::uint32_t{data[3]} << 8) | data[4];
  const std::size_t room = data[5];
  const std::vector<std::uint8_t> record(data + 6, data + size);
  XCB xcb{};
  xcb.pcCodePage = 1252;
  xcb.hostCcsid = 37;
  std::memcpy(xcb.alias, "FUZZ", 4);
  // The target in a buffer of its own size, so that a write past it is caught.
  std::vector<char> target(room);
  std::uint16_t outLength = 0;
  std::size_t logged = 0;
  const std::uint16_t rc =
      decodeCommandRecord((data[0] & 1) ? kDaemonTwin : kClassicTwin, flags, record, target,
                          &outLength, &xcb, [&](const char* text) { logged += std::strlen(text); });
  if (rc == 0 && room > 0 && std::memchr(target.data(), 0, room) == nullptr) __builtin_trap();
  if (outLength > room) __builtin_trap();
  return 0;
}
