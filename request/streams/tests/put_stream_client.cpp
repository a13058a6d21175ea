// A client of the put-stream tests that ends without closing its stream:
//
//   put_stream_client ROAD SERVER MEMBER TEXT
//
// opens a text-stream put stream on MEMBER (ROAD "classic": AdeBlockOpenPut; "daemon": VDEOpen
// opcode 13), writes TEXT to it, says "written" (or "failed CODE") and then waits on its standard
// input until it is killed or the input ends.

#include <iostream>
#include <string>

#include "request/ktxcreq.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: put_stream_client ROAD SERVER MEMBER TEXT\n";
    return 2;
  }
  const std::string road = argv[1];
  std::string member = argv[3];
  const std::string text = argv[4];
  constexpr std::uint32_t kTextStream = 0x02;
  ADECB* stream = nullptr;
  std::uint16_t rc = road == "daemon" ? VDEOpen(argv[2], 13, kTextStream, member.data(), &stream)
                                      : AdeBlockOpenPut(argv[2], member.c_str(), nullptr,
                                                        kTextStream, nullptr, 0, &stream);
  std::uint16_t written = 0;
  if (rc == 0)
    rc = VDEWrite(stream, text.data(), static_cast<std::uint16_t>(text.size()), &written);
  std::cout << (rc == 0 ? std::string("written") : "failed " + std::to_string(rc)) << std::endl;
  for (std::string line; std::getline(std::cin, line);) {
  }
  return 0;
}
