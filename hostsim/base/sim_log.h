#pragma once
// The simulated host's log of what it received and did (--log FILE). Without a file nothing is
// written and enabled() is false, so that callers can skip formatting. Thread safe.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

namespace merl::hostsim {

class SimLog {
 public:
  SimLog() = default;
  // Appends to the file; throws std::runtime_error when it cannot be opened.
  explicit SimLog(const std::filesystem::path& file);

  bool enabled() const { return enabled_; }
  void write(std::string_view line);

 private:
  bool enabled_ = false;
  std::mutex mutex_;  // guards out_
  std::ofstream out_;
};

// "0000  00 00 00 1c ..." lines of 16 bytes, for the log.
std::string hexDump(std::span<const std::uint8_t> bytes);

}  // namespace merl::hostsim
