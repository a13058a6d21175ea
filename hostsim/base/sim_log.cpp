#include "hostsim/base/sim_log.h"

#include <chrono>
#include <cstdio>
#include <stdexcept>

namespace merl::hostsim {

SimLog::SimLog(const std::filesystem::path& file) : out_(file, std::ios::app) {
  if (!out_) throw std::runtime_error("cannot open log file " + file.string());
  enabled_ = true;
}

void SimLog::write(std::string_view line) {
  if (!enabled_) return;
  auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                 std::chrono::system_clock::now().time_since_epoch())
                 .count();
  std::lock_guard lock(mutex_);
  out_ << now / 1000 << '.' << (now % 1000 < 100 ? (now % 1000 < 10 ? "00" : "0") : "")
       << now % 1000 << ' ' << line << '\n';
  out_.flush();
}

std::string hexDump(std::span<const std::uint8_t> bytes) {
  std::string out;
  char buf[24];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i % 16 == 0) {
      std::snprintf(buf, sizeof buf, "%s%04zx ", i == 0 ? "" : "\n", i);
      out += buf;
    }
    std::snprintf(buf, sizeof buf, " %02x", bytes[i]);
    out += buf;
  }
  return out;
}

}  // namespace merl::hostsim
