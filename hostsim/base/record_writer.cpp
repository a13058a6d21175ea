#include "hostsim/base/record_writer.h"

#include <stdexcept>

#include "platform/base/byte_order.h"

namespace merl::hostsim {

void RecordWriter::u16(std::uint16_t v) {
  out_.resize(out_.size() + 2);
  putU16BE(out_.data() + out_.size() - 2, v);
}

void RecordWriter::u32(std::uint32_t v) {
  out_.resize(out_.size() + 4);
  putU32BE(out_.data() + out_.size() - 4, v);
}

void RecordWriter::patchU32(std::size_t at, std::uint32_t v) {
  if (at + 4 > out_.size()) throw std::logic_error("patch beyond the record");
  putU32BE(out_.data() + at, v);
}

void RecordWriter::patchU16(std::size_t at, std::uint16_t v) {
  if (at + 2 > out_.size()) throw std::logic_error("patch beyond the record");
  putU16BE(out_.data() + at, v);
}

std::size_t RecordWriter::beginItem(std::uint16_t codePoint) {
  std::size_t start = out_.size();
  u32(0);
  u16(codePoint);
  return start;
}

void RecordWriter::endItem(std::size_t start) {
  patchU32(start, static_cast<std::uint32_t>(out_.size() - start));
}

void beginReply(RecordWriter& w, std::uint16_t serverId, std::uint32_t correlation,
                std::uint16_t replyId) {
  w.u32(0);  // total length, set by finishReply
  w.u16(0);  // header id
  w.u16(serverId);
  w.u32(0);  // instance
  w.u32(correlation);
  w.u16(0);  // template length, set by finishReply
  w.u16(replyId);
}

std::vector<std::uint8_t> finishReply(RecordWriter& w, std::uint16_t templateLength) {
  w.patchU32(0, static_cast<std::uint32_t>(w.size()));
  w.patchU16(16, templateLength);
  return w.take();
}

}  // namespace merl::hostsim
