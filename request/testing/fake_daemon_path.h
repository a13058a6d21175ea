#pragma once
// Test double of the daemon path: chosen aliases are daemon-served, their set-up answers what the
// test says, and the calls are counted. Installed for the life of the object.

#include <atomic>
#include <cstdint>
#include <set>
#include <string>

#include "request/services/daemon/daemon_path.h"

namespace merl::request::testing {

class FakeDaemonPath final : public DaemonPath {
 public:
  explicit FakeDaemonPath(std::set<std::string> servedAliases)
      : served_(std::move(servedAliases)), previous_(setDaemonPath(this)) {}
  ~FakeDaemonPath() override { setDaemonPath(previous_); }
  FakeDaemonPath(const FakeDaemonPath&) = delete;
  FakeDaemonPath& operator=(const FakeDaemonPath&) = delete;

  // What connectXcb answers from now on.
  void setConnectResult(std::uint16_t result) { connectResult_ = result; }
  int connectCalls() const { return connectCalls_; }

  int isVDEServer(const char* server) override { return served_.count(server) ? 1 : 0; }
  std::uint16_t connectXcb(const char*) override {
    ++connectCalls_;
    return connectResult_;
  }
  std::optional<XCB> xcb(const char*) override { return std::nullopt; }
  std::uint16_t sendRequest(ADECB*, const void*, std::uint16_t, const char*) override {
    return 133;
  }
  std::uint16_t spaceRead(void*, int* length, ADECB*) override {
    *length = 0;
    return 133;
  }

 private:
  std::set<std::string> served_;
  std::atomic<std::uint16_t> connectResult_{0};
  std::atomic<int> connectCalls_{0};
  DaemonPath* previous_;
};

}  // namespace merl::request::testing
