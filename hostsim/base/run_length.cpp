#include "hostsim/base/run_length.h"

namespace merl::hostsim {

std::vector<std::uint8_t> runLengthCode(std::span<const std::uint8_t> bytes) {
  constexpr std::size_t kLongestRun = 127;
  std::vector<std::uint8_t> out;
  out.reserve(bytes.size() * 2);
  for (std::size_t i = 0; i < bytes.size();) {
    const std::uint8_t b = bytes[i];
    if (b >= 0x80) {
      out.push_back(0x81);
      out.push_back(b);
      ++i;
      continue;
    }
    std::size_t run = 1;
    while (i + run < bytes.size() && bytes[i + run] == b && run < kLongestRun) ++run;
    if (run > 1) out.push_back(static_cast<std::uint8_t>(0x80 + run));
    out.push_back(b);
    i += run;
  }
  return out;
}

std::optional<std::vector<std::uint8_t>> runLengthExpand(std::span<const std::uint8_t> coded,
                                                         std::size_t limit) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i < coded.size(); ++i) {
    const std::uint8_t v = coded[i];
    if (v < 0x80) {
      if (out.size() == limit) return std::nullopt;
      out.push_back(v);
      continue;
    }
    if (i + 1 == coded.size()) return std::nullopt;
    const std::size_t count = v - 0x80u;
    if (count > limit - out.size()) return std::nullopt;
    out.insert(out.end(), count, coded[++i]);
  }
  return out;
}

}  // namespace merl::hostsim
