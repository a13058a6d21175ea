#include "request/streams/transfer/run_length.h"

#include <algorithm>
#include <cstring>

namespace merl::request {

namespace {
constexpr std::uint8_t kControl = 0x80;
constexpr std::size_t kLongestRun = 127;
}  // namespace

std::size_t rleCompress(std::span<const std::uint8_t> source, std::span<std::uint8_t> target) {
  const std::uint8_t* in = source.data();
  const std::uint8_t* const end = in + source.size();
  std::uint8_t* out = target.data();
  while (in < end) {
    const std::uint8_t b = *in;
    if (b >= kControl) {
      *out++ = kControl + 1;
      *out++ = b;
      ++in;
      continue;
    }
    const std::uint8_t* run = in + 1;
    const std::uint8_t* const limit = in + std::min<std::size_t>(kLongestRun, end - in);
    while (run < limit && *run == b) ++run;
    const auto count = static_cast<std::size_t>(run - in);
    if (count > 1) *out++ = static_cast<std::uint8_t>(kControl + count);
    *out++ = b;
    in = run;
  }
  return static_cast<std::size_t>(out - target.data());
}

std::size_t rleExpand(std::span<const std::uint8_t> source, std::span<std::uint8_t> target,
                      bool* whole) {
  std::size_t in = 0;
  std::size_t out = 0;
  bool complete = true;
  while (in < source.size()) {
    const std::uint8_t v = source[in];
    if (v < kControl) {
      if (out == target.size()) {
        complete = false;
        break;
      }
      target[out++] = v;
      ++in;
      continue;
    }
    // A control byte with nothing after it has no byte to repeat.
    if (in + 1 == source.size()) {
      complete = false;
      break;
    }
    const std::size_t count = v - kControl;
    const std::size_t room = target.size() - out;
    if (const std::size_t n = std::min(count, room); n != 0)
      std::memset(target.data() + out, source[in + 1], n);
    if (count > room) {
      out = target.size();
      complete = false;
      break;
    }
    out += count;
    in += 2;
  }
  if (whole != nullptr) *whole = complete;
  return out;
}

}  // namespace merl::request
