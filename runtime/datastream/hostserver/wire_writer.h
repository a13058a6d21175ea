#pragma once
// Writes big-endian fields one after another into a buffer that the caller sized beforehand
// (from the item's getLength(), as every compose does).

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "platform/base/byte_order.h"
#include "runtime/host/api/wvcc_types.h"

class WireWriter {
 public:
  explicit WireWriter(unsigned char* out) : out_(out) {}

  void u1(U1 value) { out_[written_++] = value; }
  void u2(U2 value) {
    merl::putU16BE(out_ + written_, value);
    written_ += 2;
  }
  void u4(U4 value) {
    merl::putU32BE(out_ + written_, value);
    written_ += 4;
  }
  void bytes(const void* data, std::size_t size) {
    if (size != 0) std::memcpy(out_ + written_, data, size);
    written_ += size;
  }
  void fill(unsigned char value, std::size_t count) {
    std::memset(out_ + written_, value, count);
    written_ += count;
  }
  // `data` cut or padded with `pad` to exactly `width` bytes.
  void padded(std::string_view data, std::size_t width, unsigned char pad) {
    const std::size_t n = std::min(width, data.size());
    bytes(data.data(), n);
    fill(pad, width - n);
  }
  // The head of an LL/CP parameter item: its length (these 6 bytes included) and code point.
  void itemHead(U4 length, U2 codePoint) {
    u4(length);
    u2(codePoint);
  }

  std::size_t written() const { return written_; }
  unsigned char* data() const { return out_; }

 private:
  unsigned char* out_;
  std::size_t written_ = 0;
};
