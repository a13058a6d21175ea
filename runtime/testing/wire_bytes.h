#pragma once
// Test helpers: wire bytes written byte by byte (big-endian), independently of the library's own
// encoders, and the bytes an item composes.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "runtime/datastream/ds_item.h"

namespace wvcc::testing {

using Bytes = std::vector<unsigned char>;

inline Bytes u2(unsigned value) {
  return {static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
}

inline Bytes u4(unsigned value) {
  return {static_cast<unsigned char>(value >> 24), static_cast<unsigned char>(value >> 16),
          static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
}

inline Bytes bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

inline Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

inline Bytes cat(const std::vector<Bytes>& parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// Composes `item` at position 3 of a buffer, checks that the position advances by getLength(),
// and returns the item's bytes.
inline Bytes composed(const DsItem& item) {
  const U4 length = item.getLength();
  Bytes buffer(3 + length, 0xEE);
  U4 pos = 3;
  item.compose(buffer.data(), pos);
  EXPECT_EQ(pos, 3 + length);
  return Bytes(buffer.begin() + 3, buffer.end());
}

}  // namespace wvcc::testing
