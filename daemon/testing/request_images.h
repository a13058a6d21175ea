#pragma once
// Requests as the request library hands them to the daemon: the ADECB image and the request
// block (common/daemon_blocks.h), built from the fields the daemon reads.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace merl::daemon::testing {

struct RequestImage {
  std::string alias;  // written as its bytes and a NUL, cut to 9 bytes
  std::string program = "VDEOPNLST ";
  std::uint8_t opcode = 2;
  std::uint32_t replyThreadId = 0;  // ADECB 32
  std::uint32_t spacePos = 0;       // ADECB 480
  std::uint32_t pieceCount = 0;     // ADECB 496
  std::vector<std::uint8_t> data;
  std::string option = "*YES      ";
};

inline std::vector<std::uint8_t> adecbImage(const RequestImage& r) {
  std::vector<std::uint8_t> image(505, 0);
  std::memcpy(image.data() + 32, &r.replyThreadId, 4);
  image[52] = r.opcode;
  std::memcpy(image.data() + 53, r.alias.c_str(), std::min<std::size_t>(r.alias.size() + 1, 9));
  std::memcpy(image.data() + 470, r.program.data(), std::min<std::size_t>(r.program.size(), 10));
  std::memcpy(image.data() + 480, &r.spacePos, 4);
  std::memcpy(image.data() + 496, &r.pieceCount, 4);
  return image;
}

// The image, the data length n (u16 little-endian), n bytes of data and the option.
inline std::vector<std::uint8_t> requestBlock(const RequestImage& r) {
  std::vector<std::uint8_t> block = adecbImage(r);
  block.push_back(static_cast<std::uint8_t>(r.data.size()));
  block.push_back(static_cast<std::uint8_t>(r.data.size() >> 8));
  block.insert(block.end(), r.data.begin(), r.data.end());
  block.insert(block.end(), r.option.begin(), r.option.end());
  return block;
}

}  // namespace merl::daemon::testing
