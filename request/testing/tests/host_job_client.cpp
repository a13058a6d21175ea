// A workstation process for the host job channel's tests: opens the client end of a channel,
// writes one request and reads the answer to its end, one line per read on standard output:
//
//   host_job_client NAME REQUEST-HEX CAPACITY
//
// Each line is "REPLY HEX" (the reply code and the bytes read), or "error RC" for a call that
// failed; the reads end after one that brought no bytes.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/ktxcglob/ipc_channel.h"

namespace {

std::vector<unsigned char> fromHex(const std::string& text) {
  std::vector<unsigned char> out;
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    out.push_back(static_cast<unsigned char>(std::stoi(text.substr(i, 2), nullptr, 16)));
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: host_job_client NAME REQUEST-HEX CAPACITY\n");
    return 2;
  }
  int error = 0;
  IpcChannel* channel = IpcOpen(argv[1], kIpcClient, &error);
  if (channel == nullptr) {
    std::printf("error %d\n", error);
    return 1;
  }
  std::vector<unsigned char> request = fromHex(argv[2]);
  int length = static_cast<int>(request.size());
  int flag = 2;
  if (int rc = IpcWrite(channel, request.data(), &length, &flag); rc != 0) {
    std::printf("error %d\n", rc);
  } else {
    const int capacity = std::atoi(argv[3]);
    std::vector<unsigned char> buffer(static_cast<std::size_t>(capacity));
    for (;;) {
      int got = capacity;
      int reply = 0;
      if (int rc = IpcRead(channel, buffer.data(), &got, &reply); rc != 0) {
        std::printf("error %d\n", rc);
        break;
      }
      std::printf("%d ", reply);
      for (int i = 0; i < got; ++i) std::printf("%02x", buffer[static_cast<std::size_t>(i)]);
      std::printf("\n");
      if (got == 0) break;
    }
  }
  std::fflush(stdout);
  IpcClose(channel);
  return 0;
}
