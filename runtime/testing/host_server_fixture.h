#pragma once
// Test fixture: the simulated host in-process with its log, the run-time's TCP/IP route to it,
// and a scripted logon prompt.
//
// Every test gets system names of its own (newSystem): the connection pool keeps a system's
// connection for the life of the process, and the simulated host of a test ends with the test.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "hostsim/testing/host_fixture.h"
#include "platform/base/merl_home.h"
#include "platform/net/hosts_file.h"
#include "platform/testing/wait_until.h"
#include "platform/ui/testing/scripted_logon_prompt.h"
#include "runtime/host/api/network_exports.h"
#include "runtime/host/security/security_manager.h"

namespace wvcc::testing {

// The number of lines of a simulated host's log that contain `text` ("sign-on of ALICE: 0/0",
// "end of session", ...).
inline int logLinesWith(const std::filesystem::path& file, const std::string& text) {
  std::ifstream in(file);
  int count = 0;
  for (std::string line; std::getline(in, line);) count += line.find(text) != std::string::npos;
  return count;
}

// The host logs a record only after the client has sent it, on a thread of its own: waits
// (boundedly) for the log to show at least `count` lines with `text`, and gives what it shows.
inline int awaitLogLines(const std::filesystem::path& file, const std::string& text, int count) {
  const auto deadline = std::chrono::steady_clock::now() + merl::testing::kWaitBound;
  int seen = logLinesWith(file, text);
  while (seen < count && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    seen = logLinesWith(file, text);
  }
  return seen;
}

class HostServerFixture : public merl::hostsim::testing::HostFixture {
 protected:
  HostServerFixture() {
    static int instances = 0;
    logFile = merl::merlHome() / ("hostsim-" + std::to_string(++instances) + ".log");
  }

  void SetUp() override {
    HostFixture::SetUp();
    // No credentials left over from an earlier test of this process.
    SecurityManager::setTempUid("");
    SecurityManager::setTempPwd("");
    std::filesystem::remove(merl::nvkcomDir() / "GWQCSEC.TXT");
  }

  // A new scripted prompt in place of the last one.
  void resetPrompt() {
    prompt = std::make_shared<merl::ui::ScriptedLogonPrompt>();
    merl::ui::setLogonPrompt(prompt);
  }

  // A new system name, reached over TCP/IP at the simulated host.
  std::string newSystem() {
    static int systems = 0;
    std::string name = "HSYS" + std::to_string(++systems);
    WVCC_Set_Network_Type(name.c_str(), "*TCP");
    merl::net::writeHostsEntry(name, host->address(), host->portOffset());
    return name;
  }

  // The number of lines of the host's log that contain `text`. The host has logged every request
  // that it answered; only requests that get no answer (the end of a session) need awaiting.
  int hostLogCount(const std::string& text) const { return logLinesWith(logFile, text); }

  std::shared_ptr<merl::ui::ScriptedLogonPrompt> prompt =
      std::make_shared<merl::ui::ScriptedLogonPrompt>();
  merl::ui::ScopedLogonPrompt scopedPrompt{prompt};
};

}  // namespace wvcc::testing
