#pragma once
// Builds a host-server reply: the 20-byte header, then the fields, with the total length and
// the template length filled in when the record is finished.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace merl::hostsim {

class RecordWriter {
 public:
  void u8(std::uint8_t v) { out_.push_back(v); }
  void u16(std::uint16_t v);
  void u32(std::uint32_t v);
  void bytes(std::span<const std::uint8_t> b) { out_.insert(out_.end(), b.begin(), b.end()); }
  void fill(std::size_t n, std::uint8_t b) { out_.insert(out_.end(), n, b); }

  std::size_t size() const { return out_.size(); }
  void patchU32(std::size_t at, std::uint32_t v);
  void patchU16(std::size_t at, std::uint16_t v);

  // An LL/CP item: a 4-byte length (covering these 6 bytes) and a 2-byte code point. The length
  // is written by endItem(start), where start is what beginItem returned.
  std::size_t beginItem(std::uint16_t codePoint);
  void endItem(std::size_t start);

  std::vector<std::uint8_t> take() { return std::move(out_); }

 private:
  std::vector<std::uint8_t> out_;
};

// Writes the reply header with zero lengths; finishReply fills them in.
void beginReply(RecordWriter& w, std::uint16_t serverId, std::uint32_t correlation,
                std::uint16_t replyId);
// Total length = the record's size; template length = the fixed bytes behind the header that
// precede any LL/CP items.
std::vector<std::uint8_t> finishReply(RecordWriter& w, std::uint16_t templateLength);

}  // namespace merl::hostsim
