#pragma once
// A bounded reader over received bytes: every read checks that the bytes are there before it
// reads them, and any shortfall or inconsistency is one MalformedRecord, which the server turns
// into closing the offending connection.

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace merl::hostsim {

class MalformedRecord : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class RecordReader {
 public:
  // `base` is the offset of bytes[0] inside the whole record; it only makes messages precise.
  explicit RecordReader(std::span<const std::uint8_t> bytes, std::size_t base = 0)
      : bytes_(bytes), base_(base) {}

  std::size_t offset() const { return base_ + pos_; }  // offset in the whole record
  std::size_t remaining() const { return bytes_.size() - pos_; }
  bool atEnd() const { return pos_ == bytes_.size(); }

  std::uint8_t u8(const char* what);
  std::uint16_t u16(const char* what);
  std::uint32_t u32(const char* what);
  std::span<const std::uint8_t> bytes(std::size_t n, const char* what);

  // A reader of exactly the next n bytes; this reader moves past them.
  RecordReader sub(std::size_t n, const char* what);

  // Refuses trailing bytes.
  void expectEnd(const char* what) const;

  // Throws MalformedRecord with the text and the current offset.
  [[noreturn]] void fail(const std::string& text) const;

 private:
  void need(std::size_t n, const char* what) const;

  std::span<const std::uint8_t> bytes_;
  std::size_t base_;
  std::size_t pos_ = 0;
};

// One LL/CP item: a 4-byte length that covers its own 6 header bytes, a 2-byte code point and
// the data.
struct LlItem {
  std::uint16_t codePoint = 0;
  std::span<const std::uint8_t> data;
};

// Reads LL/CP items up to the reader's end; a length below 6 or beyond the bytes left is
// malformed.
std::vector<LlItem> readItems(RecordReader& r);

// The data of the one item with `codePoint` in `items`, which must be exactly `size` bytes long;
// a missing, repeated or wrongly sized item is malformed.
std::span<const std::uint8_t> requireItem(const std::vector<LlItem>& items, std::uint16_t codePoint,
                                          std::size_t size);

}  // namespace merl::hostsim
