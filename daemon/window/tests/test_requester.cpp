// A requester of the daemon's user messages as a process of its own, told what to do one line at
// a time on its standard input:
//
//   send MESSAGE PARAM1 [BLOCK FILE]
//
// makes the named block BLOCK with the bytes of FILE as its data (when given), sends the window
// message {MESSAGE, PARAM1, 0} to the daemon window whose handle is the first argument, frees the
// block once the send has returned, and answers "sent ERRNO RESULT".

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/window_message/message_window.h"
#include "request/ktxcreq.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: ktxctcpd_test_requester WINDOW-HANDLE\n";
    return 2;
  }
  const auto window = static_cast<std::uint32_t>(std::stoul(argv[1]));
  for (std::string line; std::getline(std::cin, line);) {
    std::istringstream words(line);
    std::string command, blockName, file;
    std::uint32_t message = 0;
    std::uint64_t param1 = 0;
    words >> command >> message >> param1 >> blockName >> file;
    void* block = nullptr;
    if (!blockName.empty()) {
      std::ifstream in(file, std::ios::binary);
      const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
      block = VDEAllocNamedSharedMem(blockName.c_str(), static_cast<std::uint32_t>(bytes.size()));
      if (!block) {
        std::cout << "no block" << std::endl;
        continue;
      }
      std::memcpy(block, bytes.data(), bytes.size());
    }
    std::int64_t result = 0;
    const std::error_code ec = merl::sendWindowMessage(window, {message, param1, 0}, result);
    VDEFreeNamedSharedMem(block);
    std::cout << "sent " << ec.value() << ' ' << result << std::endl;
  }
  return 0;
}
