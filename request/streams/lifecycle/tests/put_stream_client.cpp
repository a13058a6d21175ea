// A client of the put-stream tests that ends without closing its stream:
//
//   put_stream_client ROAD SERVER MEMBER MODE TEXT COUNT
//
// opens a put stream on MEMBER (ROAD "classic": AdeBlockOpenPut; "daemon": VDEOpen opcode 13),
// in text-stream mode (MODE "text") or record mode ("record"), writes TEXT to it COUNT times,
// says "written" (or "failed CODE") and then waits on its standard input until it is killed or
// the input ends.

#include <iostream>
#include <string>

#include "request/ktxcreq.h"

int main(int argc, char** argv) {
  if (argc != 7) {
    std::cerr << "usage: put_stream_client ROAD SERVER MEMBER MODE TEXT COUNT\n";
    return 2;
  }
  const std::string variant = argv[1];
  std::string member = argv[3];
  const std::uint32_t options = std::string(argv[4]) == "text" ? 0x02 : 0;
  const std::string text = argv[5];
  const int count = std::stoi(argv[6]);
  ADECB* stream = nullptr;
  std::uint16_t rc = variant == "daemon" ? VDEOpen(argv[2], 13, options, member.data(), &stream)
                                         : AdeBlockOpenPut(argv[2], member.c_str(), nullptr,
                                                           options, nullptr, 0, &stream);
  std::uint16_t written = 0;
  for (int i = 0; i < count && rc == 0; ++i)
    rc = VDEWrite(stream, text.data(), static_cast<std::uint16_t>(text.size()), &written);
  std::cout << (rc == 0 ? std::string("written") : "failed " + std::to_string(rc)) << std::endl;
  for (std::string line; std::getline(std::cin, line);) {
  }
  return 0;
}
