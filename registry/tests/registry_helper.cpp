// A process of the workstation for the registry's tests: reads commands from standard input, one
// a line, and answers each with one line.
//
//   register NAME HOSTTYPE [ALIAS]  the result of SMSDLGregister (an XCB with that alias)
//   many PREFIX COUNT               registers PREFIX0 ... and answers with the results
//   find NAME                       the index of the active entry, or -1
//   churn PREFIX COUNT ROUNDS       registers PREFIX0 ... and removes them again, ROUNDS times,
//                                   then registers PREFIXEND; answers how often one of them had
//                                   a focus window set
//   write NAMES UNTIL               sets the focus window of each entry of the comma-separated
//                                   NAMES to its place in the list plus one, through the accessor,
//                                   over and over until a server UNTIL is active; answers how
//                                   often an entry held another's value
//   touch NAME                      raises the entry's focus window once, through the accessor;
//                                   answers whether it found the entry
//   mark NAME                       flips the entry's workerBusy, a request's mark, through the
//                                   accessor; answers whether it found the entry
//   remove NAME                     the result of SMSDLGremoveOwned
//   secret FILE                     maps the first 8 bytes of FILE shared and records them to be
//                                   wiped at the end of the process; answers "ok" or "failed"
//   exit                            ends normally (no answer)
//
// It says "ready" when it starts; at the end of its input it ends normally.

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/wiped_at_exit.h"
#include "registry/active_entry.h"
#include "registry/ktxccdlg.h"

namespace {

std::uint16_t registerServer(const std::string& name, const std::string& hostType,
                             const std::string& alias) {
  XCB xcb{};
  std::memcpy(xcb.alias, alias.data(), std::min(alias.size(), sizeof xcb.alias));
  return SMSDLGregister(name.c_str(), hostType.c_str(), &xcb);
}

std::vector<std::string> splitAtCommas(const std::string& text) {
  std::vector<std::string> parts;
  std::istringstream words(text);
  for (std::string part; std::getline(words, part, ',');) parts.push_back(part);
  return parts;
}

// Entries this process registers never get a focus window from it: a value seen there was
// written through a stale place in the table.
int churn(const std::string& prefix, int count, int rounds) {
  int crossed = 0;
  for (int round = 0; round < rounds; ++round) {
    for (int i = 0; i < count; ++i) registerServer(prefix + std::to_string(i), "600", "");
    for (int k = 0; k < count; ++k) {
      const std::string name = prefix + std::to_string((k + round) % count);
      merl::registry::withActiveEntry(name.c_str(), [&](const ActTabEntry& entry) {
        if (entry.xcb.focusWindow != 0) ++crossed;
      });
      SMSDLGremoveOwned(name.c_str());
    }
  }
  registerServer(prefix + "END", "600", "");
  return crossed;
}

int writeFields(const std::vector<std::string>& names, const std::string& until) {
  // Bounded, should the other side never say it has ended.
  constexpr int kRoundsBound = 10'000'000;
  int crossed = 0;
  for (int round = 0; round < kRoundsBound && SMSDLGactive(until.c_str()) == nullptr; ++round) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      const auto mark = static_cast<std::uint32_t>(i + 1);
      merl::registry::withActiveEntry(names[i].c_str(), [&](ActTabEntry& entry) {
        if (entry.xcb.focusWindow != 0 && entry.xcb.focusWindow != mark) ++crossed;
        // A pause between the look and the write, where a removal would move the entry.
        std::this_thread::yield();
        entry.xcb.focusWindow = mark;
      });
    }
  }
  return crossed;
}

// Mapped for the rest of the process, as a logon block is.
bool recordSecret(const std::string& file) {
  const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  void* bytes = ::mmap(nullptr, 8, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  ::close(fd);
  return bytes != MAP_FAILED && merl::recordWipedBytes(bytes, 8);
}

}  // namespace

int main() {
  std::cout << "ready" << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream words(line);
    std::string command, first, second, third;
    words >> command >> first >> second >> third;
    if (command == "register") {
      std::cout << registerServer(first, second, third) << std::endl;
    } else if (command == "many") {
      std::string results;
      for (int i = 0; i < std::stoi(second); ++i)
        results += std::to_string(registerServer(first + std::to_string(i), "600", "")) + " ";
      std::cout << results << std::endl;
    } else if (command == "find") {
      ActTabEntry* table = SMSDLGactive(nullptr);
      ActTabEntry* entry = SMSDLGactive(first.c_str());
      std::cout << (entry == nullptr ? -1 : entry - table) << std::endl;
    } else if (command == "churn") {
      std::cout << churn(first, std::stoi(second), std::stoi(third)) << std::endl;
    } else if (command == "write") {
      std::cout << writeFields(splitAtCommas(first), second) << std::endl;
    } else if (command == "touch") {
      std::cout << merl::registry::withActiveEntry(first.c_str(), [](ActTabEntry& entry) {
        ++entry.xcb.focusWindow;
      }) << std::endl;
    } else if (command == "mark") {
      std::cout << merl::registry::withActiveEntry(
                       first.c_str(), [](ActTabEntry& entry) { entry.xcb.workerBusy ^= 1; },
                       merl::registry::Generation::kKept)
                << std::endl;
    } else if (command == "remove") {
      std::cout << SMSDLGremoveOwned(first.c_str()) << std::endl;
    } else if (command == "secret") {
      std::cout << (recordSecret(first) ? "ok" : "failed") << std::endl;
    } else if (command == "exit") {
      return 0;
    } else {
      std::cout << "unknown command" << std::endl;
    }
  }
  return 0;
}
