// A process of the workstation for the registry's tests: reads commands from standard input, one
// a line, and answers each with one line.
//
//   register NAME HOSTTYPE [ALIAS]  the result of SMSDLGregister (an XCB with that alias)
//   many PREFIX COUNT               registers PREFIX0 ... and answers with the results
//   find NAME                       the index of the active entry, or -1
//   exit                            ends normally (no answer)
//
// It says "ready" when it starts; at the end of its input it ends normally.

#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

#include "registry/ktxccdlg.h"

namespace {

std::uint16_t registerServer(const std::string& name, const std::string& hostType,
                             const std::string& alias) {
  XCB xcb{};
  std::memcpy(xcb.alias, alias.data(), std::min(alias.size(), sizeof xcb.alias));
  return SMSDLGregister(name.c_str(), hostType.c_str(), &xcb);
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
    } else if (command == "exit") {
      return 0;
    } else {
      std::cout << "unknown command" << std::endl;
    }
  }
  return 0;
}
