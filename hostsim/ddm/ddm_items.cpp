#include "hostsim/ddm/ddm_items.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "hostsim/base/host_text.h"
#include "hostsim/base/record_reader.h"
#include "hostsim/ddm/ddm_code_points.h"
#include "platform/base/byte_order.h"

namespace merl::hostsim::ddm {
namespace {

constexpr std::uint16_t kExtendedLength = 0x8008;
constexpr std::size_t kMaxNormalLength = 0x7FFF;
constexpr std::size_t kHeader = 4;
constexpr std::size_t kExtendedHeader = 8;

std::size_t payloadLength(const DdmNode& node, std::optional<std::uint16_t> omit);

std::size_t wireLength(const DdmNode& node, std::optional<std::uint16_t> omit) {
  if (omit && node.codePoint == *omit) return 0;
  const std::size_t payload = payloadLength(node, omit);
  return payload + kHeader > kMaxNormalLength ? payload + kExtendedHeader : payload + kHeader;
}

std::size_t payloadLength(const DdmNode& node, std::optional<std::uint16_t> omit) {
  std::size_t n = node.value.size();
  for (const auto& child : node.children) n += wireLength(child, omit);
  return n;
}

std::string hex16(std::uint16_t v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%04X", v);
  return buf;
}

void appendU16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

}  // namespace

std::vector<DdmItem> readDdmItems(std::span<const std::uint8_t> bytes) {
  RecordReader r(bytes);
  std::vector<DdmItem> items;
  while (!r.atEnd()) {
    const std::size_t start = r.offset();
    const std::uint16_t ll = r.u16("item length");
    DdmItem item;
    item.codePoint = r.u16("item code point");
    std::size_t length = 0;
    if ((ll & 0x8000) != 0) {
      if (ll != kExtendedLength) r.fail("extended item length form " + std::to_string(ll));
      length = r.u32("extended item length");
    } else {
      if (ll < kHeader) r.fail("item length " + std::to_string(ll) + " below 4");
      length = ll - kHeader;
    }
    if (length > r.remaining()) {
      r.fail("item at " + std::to_string(start) + " of " + std::to_string(length) +
             " value bytes with " + std::to_string(r.remaining()) + " left");
    }
    item.value = r.bytes(length, "item value");
    items.push_back(item);
  }
  return items;
}

DdmParameters::DdmParameters(std::span<const std::uint8_t> bytes,
                             std::initializer_list<std::uint16_t> allowed)
    : items_(readDdmItems(bytes)) {
  for (std::size_t i = 0; i < items_.size(); ++i) {
    const std::uint16_t cp = items_[i].codePoint;
    if (std::find(allowed.begin(), allowed.end(), cp) == allowed.end()) {
      throw MalformedRecord("parameter " + hex16(cp) + " not expected");
    }
    for (std::size_t j = 0; j < i; ++j) {
      if (items_[j].codePoint == cp) throw MalformedRecord("parameter " + hex16(cp) + " twice");
    }
  }
}

const DdmItem* DdmParameters::find(std::uint16_t codePoint) const {
  for (const auto& item : items_) {
    if (item.codePoint == codePoint) return &item;
  }
  return nullptr;
}

std::span<const std::uint8_t> DdmParameters::require(std::uint16_t codePoint) const {
  const DdmItem* item = find(codePoint);
  if (item == nullptr) throw MalformedRecord("parameter " + hex16(codePoint) + " missing");
  return item->value;
}

std::span<const std::uint8_t> DdmParameters::require(std::uint16_t codePoint,
                                                     std::size_t size) const {
  auto value = require(codePoint);
  if (value.size() != size) {
    throw MalformedRecord("parameter " + hex16(codePoint) + " of " + std::to_string(value.size()) +
                          " bytes, " + std::to_string(size) + " expected");
  }
  return value;
}

std::uint16_t DdmParameters::u16(std::uint16_t codePoint) const {
  return getU16BE(require(codePoint, 2).data());
}

std::uint32_t DdmParameters::u32(std::uint16_t codePoint) const {
  return getU32BE(require(codePoint, 4).data());
}

DdmNode ddmBytes(std::uint16_t codePoint, std::span<const std::uint8_t> value) {
  return {codePoint, std::vector<std::uint8_t>(value.begin(), value.end()), {}};
}

DdmNode ddmU8(std::uint16_t codePoint, std::uint8_t value) { return {codePoint, {value}, {}}; }

DdmNode ddmU16(std::uint16_t codePoint, std::uint16_t value) {
  DdmNode node{codePoint, {}, {}};
  appendU16(node.value, value);
  return node;
}

DdmNode ddmText(std::uint16_t codePoint, std::string_view utf8) {
  return {codePoint, fromUtf8(utf8, kDataStreamCcsid), {}};
}

DdmNode ddmObject(std::uint16_t codePoint, std::vector<DdmNode> children) {
  return {codePoint, {}, std::move(children)};
}

void writeDdmNode(std::vector<std::uint8_t>& out, const DdmNode& node,
                  std::optional<std::uint16_t> omit) {
  if (omit && node.codePoint == *omit) return;
  const std::size_t payload = payloadLength(node, omit);
  if (payload + kHeader > kMaxNormalLength) {
    appendU16(out, kExtendedLength);
    appendU16(out, node.codePoint);
    const std::size_t at = out.size();
    out.resize(at + 4);
    putU32BE(out.data() + at, static_cast<std::uint32_t>(payload));
  } else {
    appendU16(out, static_cast<std::uint16_t>(payload + kHeader));
    appendU16(out, node.codePoint);
  }
  out.insert(out.end(), node.value.begin(), node.value.end());
  for (const auto& child : node.children) writeDdmNode(out, child, omit);
}

}  // namespace merl::hostsim::ddm
