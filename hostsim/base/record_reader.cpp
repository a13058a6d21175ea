#include "hostsim/base/record_reader.h"

#include <cstdio>

#include "platform/base/byte_order.h"

namespace merl::hostsim {

void RecordReader::need(std::size_t n, const char* what) const {
  if (n > remaining()) {
    fail(std::string(what) + ": " + std::to_string(n) + " bytes needed, " +
         std::to_string(remaining()) + " left");
  }
}

void RecordReader::fail(const std::string& text) const {
  throw MalformedRecord(text + " at offset " + std::to_string(offset()));
}

std::uint8_t RecordReader::u8(const char* what) {
  need(1, what);
  return bytes_[pos_++];
}

std::uint16_t RecordReader::u16(const char* what) {
  need(2, what);
  std::uint16_t v = getU16BE(bytes_.data() + pos_);
  pos_ += 2;
  return v;
}

std::uint32_t RecordReader::u32(const char* what) {
  need(4, what);
  std::uint32_t v = getU32BE(bytes_.data() + pos_);
  pos_ += 4;
  return v;
}

std::span<const std::uint8_t> RecordReader::bytes(std::size_t n, const char* what) {
  need(n, what);
  auto out = bytes_.subspan(pos_, n);
  pos_ += n;
  return out;
}

RecordReader RecordReader::sub(std::size_t n, const char* what) {
  std::size_t start = offset();
  return RecordReader(bytes(n, what), start);
}

void RecordReader::expectEnd(const char* what) const {
  if (!atEnd()) fail(std::string(what) + ": " + std::to_string(remaining()) + " bytes too many");
}

namespace {
std::string codePointText(std::uint16_t cp) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%04X", cp);
  return std::string("code point ") + buf;
}
}  // namespace

std::vector<LlItem> readItems(RecordReader& r) {
  std::vector<LlItem> items;
  while (!r.atEnd()) {
    std::size_t start = r.offset();
    std::uint32_t length = r.u32("item length");
    if (length < 6) r.fail("item length " + std::to_string(length) + " below 6");
    if (length - 4 > r.remaining()) {
      r.fail("item length " + std::to_string(length) + " at offset " + std::to_string(start) +
             " beyond the record");
    }
    LlItem item;
    item.codePoint = r.u16("item code point");
    item.data = r.bytes(length - 6, "item data");
    items.push_back(item);
  }
  return items;
}

std::span<const std::uint8_t> requireItem(const std::vector<LlItem>& items, std::uint16_t codePoint,
                                          std::size_t size) {
  const LlItem* found = nullptr;
  for (const auto& item : items) {
    if (item.codePoint != codePoint) continue;
    if (found != nullptr) throw MalformedRecord(codePointText(codePoint) + " repeated");
    found = &item;
  }
  if (found == nullptr) throw MalformedRecord(codePointText(codePoint) + " missing");
  if (found->data.size() != size) {
    throw MalformedRecord(codePointText(codePoint) + " has " + std::to_string(found->data.size()) +
                          " bytes, " + std::to_string(size) + " expected");
  }
  return found->data;
}

}  // namespace merl::hostsim
