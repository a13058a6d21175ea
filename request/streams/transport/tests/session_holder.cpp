// A process of the workstation for the session tests: reads commands from standard input, one a
// line, and answers each with one line.
//
//   acquire SERVER FLAGS           the result of AdeAcquireSession; the session is held
//   release                        gives the held session back; answers "released"
//   contend SERVER THREADS ROUNDS COUNTER
//                                  THREADS threads each acquire and give back the daemon-served
//                                  session ROUNDS times, waiting for it; while holding it each
//                                  adds 1 to the int in file COUNTER (shared with other
//                                  processes) and checks that it was 0. Answers "failures
//                                  overlaps": acquisitions that failed and holders that found
//                                  another holder.
//
// It says "ready" when it starts; at the end of its input it ends normally.

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "registry/ktxccdlg.h"
#include "request/services/daemon/sleeper.h"
#include "request/streams/transport/session.h"

namespace {

using namespace merl::request;

// The pauses of the contending threads: short, so that many rounds run in little time.
void shortPause(std::uint32_t milliseconds) {
  std::this_thread::sleep_for(std::chrono::microseconds(milliseconds * 10));
}

void releaseSession(const std::string& server, IpcChannel*& channel) {
  if (channel != nullptr) {
    IpcClose(channel);
    channel = nullptr;
    return;
  }
  if (ActTabEntry* entry = SMSDLGactive(server.c_str())) releaseDaemonSession(&entry->xcb);
}

std::string contend(const std::string& server, int threads, int rounds, const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return "cannot open " + path;
  void* mapped = ::mmap(nullptr, sizeof(int), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  ::close(fd);
  if (mapped == MAP_FAILED) return "cannot map " + path;
  std::atomic_ref<int> holders(*static_cast<int*>(mapped));
  std::atomic<int> failures{0}, overlaps{0};
  setSleeper(shortPause);
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      for (int i = 0; i < rounds; ++i) {
        if (AdeAcquireSession(server.c_str(), 0, nullptr) != 0) {
          ++failures;
          continue;
        }
        if (holders.fetch_add(1) != 0) ++overlaps;
        std::this_thread::yield();
        holders.fetch_sub(1);
        IpcChannel* none = nullptr;
        releaseSession(server, none);
      }
    });
  }
  for (auto& w : workers) w.join();
  ::munmap(mapped, sizeof(int));
  return std::to_string(failures.load()) + " " + std::to_string(overlaps.load());
}

}  // namespace

int main() {
  std::cout << "ready" << std::endl;
  std::string server;
  IpcChannel* channel = nullptr;
  bool held = false;
  for (std::string line; std::getline(std::cin, line);) {
    std::istringstream in(line);
    std::string command;
    in >> command;
    if (command == "acquire") {
      std::uint32_t flags = 0;
      in >> server >> flags;
      const std::uint16_t rc = AdeAcquireSession(server.c_str(), flags, &channel);
      held = rc == 0;
      std::cout << rc << std::endl;
    } else if (command == "release") {
      if (held) releaseSession(server, channel);
      held = false;
      std::cout << "released" << std::endl;
    } else if (command == "contend") {
      int threads = 0, rounds = 0;
      std::string counter;
      in >> server >> threads >> rounds >> counter;
      std::cout << contend(server, threads, rounds, counter) << std::endl;
    } else {
      std::cout << "unknown command" << std::endl;
    }
  }
  if (held) releaseSession(server, channel);
  return 0;
}
