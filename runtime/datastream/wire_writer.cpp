#include "runtime/datastream/wire_writer.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/base/byte_order.h"

namespace {

[[noreturn]] void throwEncodeError(const std::string& detail) {
  throw located(WireEncodeError("Data could not be composed: " + detail));
}

}  // namespace

unsigned char* WireWriter::reserve(std::size_t count) {
  if (count > limit_ - written_)
    throwEncodeError(std::to_string(count) + " bytes at offset " + std::to_string(written_) +
                     " pass the end at " + std::to_string(limit_) +
                     (limit_ < out_.size() ? " set by an open length field" : ""));
  unsigned char* at = out_.data() + written_;
  written_ += count;
  return at;
}

void WireWriter::u2(U2 value) { merl::putU16BE(reserve(2), value); }

void WireWriter::u4(U4 value) { merl::putU32BE(reserve(4), value); }

void WireWriter::bytes(const void* data, std::size_t size) {
  unsigned char* at = reserve(size);
  if (size != 0) std::memcpy(at, data, size);
}

void WireWriter::fill(unsigned char value, std::size_t count) {
  unsigned char* at = reserve(count);
  if (count != 0) std::memset(at, value, count);
}

void WireWriter::padded(std::string_view data, std::size_t width, unsigned char pad) {
  const std::size_t n = std::min(width, data.size());
  unsigned char* at = reserve(width);
  if (n != 0) std::memcpy(at, data.data(), n);
  std::memset(at + n, pad, width - n);
}

WireWriter::Length WireWriter::beginLength16(U2 maxLength) { return beginLength(2, maxLength); }

WireWriter::Length WireWriter::beginLength32(U4 maxLength) { return beginLength(4, maxLength); }

WireWriter::Length WireWriter::beginLength(std::size_t width, std::size_t maxLength) {
  if (maxLength < width) throwEncodeError("a length field cannot count itself");
  const std::size_t start = written_;
  reserve(width);
  const std::size_t outerLimit = limit_;
  if (maxLength < outerLimit - start) limit_ = start + maxLength;
  return Length(*this, start, width, outerLimit);
}

void WireWriter::finish() const {
  if (written_ != out_.size())
    throwEncodeError(std::to_string(written_) + " bytes written where " +
                     std::to_string(out_.size()) + " were announced");
}

WireWriter::Length::~Length() {
  const std::size_t length = writer_.written_ - start_;
  unsigned char* field = writer_.out_.data() + start_;
  if (width_ == 2)
    merl::putU16BE(field, static_cast<U2>(length));
  else
    merl::putU32BE(field, static_cast<U4>(length));
  writer_.limit_ = outerLimit_;
}
