#pragma once
// Test fixture: a server of the simulated host in this process (remote_server.h) whose host job
// has the libraries LIBA to LIBD, with what the job ran and its library list, and the settings
// store's lists.

#include <unistd.h>

#include <array>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/base/byte_order.h"
#include "platform/base/merl_home.h"
#include "outside/gwqchapi/gwqchapi.h"
#include "request/testing/remote_server.h"
#include "runtime/host/security/security_manager.h"
#include "utility/settings/merl_profile.h"

namespace merl::request::testing {

inline void store(const std::string& application,
                  const std::map<std::string, std::string>& values) {
  MERLProfile profile("Application settings", "KTXCMERL.INI", 0);
  for (const auto& [key, value] : values) profile.setText(key.c_str(), value, application.c_str());
}

inline std::string pid() { return std::to_string(::getpid()); }

class LibraryListTest : public RemoteServerFixture {
 protected:
  LibraryListTest() {
    static int instances = 0;
    logFile = merl::merlHome() / ("hostsim-" + std::to_string(++instances) + ".log");
  }
  void SetUp() override {
    RemoteServerFixture::SetUp();
    SecurityManager::setTempLogon("ALICE", "SECRET", location);
    for (const char* library : {"LIBA", "LIBB", "LIBC", "LIBD"})
      host->model().createLibrary(library);
  }

  // The host commands the host job ran, in order.
  std::vector<std::string> commands() const {
    std::vector<std::string> seen;
    std::ifstream in(logFile);
    for (std::string line; std::getline(in, line);) {
      const auto at = line.find("command '");
      if (at != std::string::npos) {
        const auto text = at + 9;
        seen.push_back(line.substr(text, line.find('\'', text) - text));
      }
    }
    return seen;
  }

  // The library list of the server's host job, blank-separated.
  std::string jobLibraryList() {
    EXPECT_EQ(SetServer(location.c_str()), 0);
    std::array<unsigned char, 1024> buffer{};
    merl::putU32LE(buffer.data(), buffer.size());
    EXPECT_EQ(RmtList("*LIBL", "QSYS", "*LIB", "*ALL", nullptr, buffer.data(), nullptr, nullptr,
                      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              0);
    std::string names;
    const std::uint32_t count = merl::getU32LE(buffer.data() + 8);
    for (std::uint32_t i = 0; i < count; ++i) {
      std::string name(reinterpret_cast<const char*>(buffer.data()) + 32 + 10 * i, 10);
      name.erase(name.find_last_not_of(' ') + 1);
      names += (names.empty() ? "" : " ") + name;
    }
    return names;
  }
};

}  // namespace merl::request::testing
