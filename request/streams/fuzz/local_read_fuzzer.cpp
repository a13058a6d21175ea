// Workstation files of any content read through the workstation-local server in every mode, and
// the same bytes written through a put stream. Input: one byte choosing block mode (bit 0) and
// sequence numbers (bit 1), one byte of the caller's room, then the file's bytes.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "request/streams/transport/adecb.h"
#include "request/streams/local/local_server.h"

using namespace merl::request;

namespace {

// A file in memory, named by its descriptor.
std::string memoryFile(const char* name, int* fd) {
  *fd = ::memfd_create(name, MFD_CLOEXEC);
  if (*fd < 0) std::abort();
  return "/proc/self/fd/" + std::to_string(*fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint32_t flags = (data[0] & 1) ? 0x02 : 0;
  const char* options = (data[0] & 2) ? "SEQLN=6 SEQST=7" : nullptr;
  const auto room = static_cast<std::uint16_t>(data[1] + 1);
  const char* bytes = reinterpret_cast<const char*>(data + 2);
  const std::size_t length = size - 2;

  int fd = -1;
  const std::string file = memoryFile("in", &fd);
  if (::write(fd, bytes, length) != static_cast<ssize_t>(length)) std::abort();
  ADECB reader;
  reader.opcode = 1;
  if (AdeLocalOpenRead(file.c_str(), options, flags, nullptr, 0, nullptr, &reader) == 0) {
    std::vector<char> buffer(room);
    std::uint16_t got = 0;
    std::size_t reads = 0;
    for (std::uint16_t rc = 0; rc == 0 || rc == 388; ++reads) {
      rc = AdeLocalReadRecord(&reader, buffer.data(), room, &got);
      if (got > room || reads > length + 1) __builtin_trap();
    }
  }
  AdeLocalClose(&reader);
  ::close(fd);

  const std::string out = memoryFile("out", &fd);
  ADECB writer;
  writer.opcode = 13;
  if (AdeLocalOpenWrite(out.c_str(), options, flags, nullptr, &writer) == 0) {
    std::uint16_t written = 0;
    AdeLocalWriteRecord(&writer, bytes,
                        static_cast<std::uint16_t>(length < 0xFFFF ? length : 0xFFFF), &written);
  }
  AdeLocalClose(&writer);
  ::close(fd);
  return 0;
}
