// The readers of a host command's answer on any bytes: the echo of its reply record and the
// window line of a message record. Input: one byte choosing the variant (bit 0) and whether a
// message record holds two texts (bit 1), one byte the echo's offset, then the record.

#include <cstddef>
#include <cstdint>
#include <string>

#include "request/services/host_commands/host_command.h"
#include "request/streams/fuzz/fuzz_setup.h"

using namespace merl::request;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  merl::request::fuzzing::setUpOnce();
  if (size < 2) return 0;
  const VariantPolicy& policy = (data[0] & 1) ? kDaemonPolicy : kClassicPolicy;
  const std::uint32_t flags = (data[0] & 2) ? kCommandTwoTexts : 0;
  const std::span<const std::uint8_t> record(data + 2, size - 2);
  XCB xcb = merl::request::fuzzing::fuzzXcb();
  std::string echo;
  const std::uint16_t rc = readEcho(policy, record, data[1], &xcb, &echo);
  if ((rc == kAdeOk || rc == kAdeRecordCut) && echo.size() > 3 * kEchoMax) __builtin_trap();
  std::string line;
  commandMessageLine(policy, flags, record, &xcb, &line);
  if (line.size() > 3 * record.size() + 1) __builtin_trap();
  return 0;
}
