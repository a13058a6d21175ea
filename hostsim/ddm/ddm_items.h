#pragma once
// DDM objects inside a DSS body: LL/CP items, read and built.
//
//   normal form    U2 LL (these 4 header bytes included, at most 0x7FFF), U2 code point, value
//   extended form  U2 0x8008, U2 code point, U4 value length, value (for values from 0x7FFC on)
//
// A command or reply object holds further LL/CP items as its value; a parameter holds bytes.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace merl::hostsim::ddm {

struct DdmItem {
  std::uint16_t codePoint = 0;
  std::span<const std::uint8_t> value;
};

// Reads the items that fill `bytes` exactly. Throws MalformedRecord for a length below its header,
// beyond the bytes, or an extended form other than 0x8008.
std::vector<DdmItem> readDdmItems(std::span<const std::uint8_t> bytes);

// The parameters of a command: each of `allowed` at most once, nothing else. Every violation,
// and every read of a parameter that is missing or of the wrong size, throws MalformedRecord
// (which the server answers as a syntax error).
class DdmParameters {
 public:
  DdmParameters(std::span<const std::uint8_t> bytes, std::initializer_list<std::uint16_t> allowed);

  const DdmItem* find(std::uint16_t codePoint) const;
  std::span<const std::uint8_t> require(std::uint16_t codePoint) const;
  std::span<const std::uint8_t> require(std::uint16_t codePoint, std::size_t size) const;
  std::uint16_t u16(std::uint16_t codePoint) const;
  std::uint32_t u32(std::uint16_t codePoint) const;

 private:
  std::vector<DdmItem> items_;
};

// A reply object or parameter to send.
struct DdmNode {
  std::uint16_t codePoint = 0;
  std::vector<std::uint8_t> value;  // a parameter's bytes
  std::vector<DdmNode> children;    // an object's parameters (then value stays empty)
};

DdmNode ddmBytes(std::uint16_t codePoint, std::span<const std::uint8_t> value);
DdmNode ddmU8(std::uint16_t codePoint, std::uint8_t value);
DdmNode ddmU16(std::uint16_t codePoint, std::uint16_t value);
// Text in the data-stream CCSID (500).
DdmNode ddmText(std::uint16_t codePoint, std::string_view utf8);
DdmNode ddmObject(std::uint16_t codePoint, std::vector<DdmNode> children);

// Appends the node's wire form to `out`, leaving out every node (at any depth) whose code point
// is `omit`.
void writeDdmNode(std::vector<std::uint8_t>& out, const DdmNode& node,
                  std::optional<std::uint16_t> omit = std::nullopt);

}  // namespace merl::hostsim::ddm
