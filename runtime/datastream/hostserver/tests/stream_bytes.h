#pragma once
// Test helpers: host-server reply records written byte by byte, independently of the library's
// own classes, and the bytes a request composes.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/datastream/ds_item.h"
#include "runtime/testing/wire_bytes.h"

namespace hostserver_test {

using wvcc::testing::Bytes;

inline void appendU2(Bytes& out, std::uint16_t v) {
  out.push_back(static_cast<unsigned char>(v >> 8));
  out.push_back(static_cast<unsigned char>(v));
}

inline void appendU4(Bytes& out, std::uint32_t v) {
  appendU2(out, static_cast<std::uint16_t>(v >> 16));
  appendU2(out, static_cast<std::uint16_t>(v));
}

using wvcc::testing::composed;

inline Bytes concat(std::initializer_list<Bytes> parts) { return wvcc::testing::cat(parts); }

// A reply record: a 20-byte header (total length = 20 + body, or `total` when given) and `body`.
inline Bytes record(std::uint16_t replyId, const Bytes& body, std::uint32_t total = 0) {
  Bytes out;
  appendU4(out, total != 0 ? total : static_cast<std::uint32_t>(20 + body.size()));
  out.insert(out.end(), {0, 0, 0xE0, 0x08, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0});
  appendU2(out, replyId);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// Host-code (EBCDIC) bytes of upper-case letters, digits, blanks and a few signs.
inline Bytes ebcdic(const std::string& text) {
  Bytes out;
  for (char c : text) {
    if (c >= '0' && c <= '9')
      out.push_back(static_cast<unsigned char>(0xF0 + (c - '0')));
    else if (c >= 'A' && c <= 'I')
      out.push_back(static_cast<unsigned char>(0xC1 + (c - 'A')));
    else if (c >= 'J' && c <= 'R')
      out.push_back(static_cast<unsigned char>(0xD1 + (c - 'J')));
    else if (c >= 'S' && c <= 'Z')
      out.push_back(static_cast<unsigned char>(0xE2 + (c - 'S')));
    else if (c == '*')
      out.push_back(0x5C);
    else if (c == '.')
      out.push_back(0x4B);
    else
      out.push_back(0x40);
  }
  return out;
}

// One host message item: U4 length, 2 bytes, id (7) at 6, type (2) at 13, severity at 15, 20
// bytes, substitution-data length at 37, text length at 39, substitution data, text.
inline Bytes messageItem(const std::string& id, const std::string& type, std::uint16_t severity,
                         const std::string& text, const Bytes& substitution = {}) {
  const Bytes textBytes = ebcdic(text);
  Bytes out;
  appendU4(out, static_cast<std::uint32_t>(41 + substitution.size() + textBytes.size()));
  out.insert(out.end(), {0x11, 0x06});
  const Bytes idBytes = ebcdic(id);
  const Bytes typeBytes = ebcdic(type);
  out.insert(out.end(), idBytes.begin(), idBytes.end());
  out.insert(out.end(), typeBytes.begin(), typeBytes.end());
  appendU2(out, severity);
  out.insert(out.end(), 20, 0x00);
  appendU2(out, static_cast<std::uint16_t>(substitution.size()));
  appendU2(out, static_cast<std::uint16_t>(textBytes.size()));
  out.insert(out.end(), substitution.begin(), substitution.end());
  out.insert(out.end(), textBytes.begin(), textBytes.end());
  return out;
}

// A reply carrying messages: return code at 20, count at 22, the items from 24.
inline Bytes messageReply(std::uint16_t replyId, const std::vector<Bytes>& items) {
  Bytes body{0, 0};
  appendU2(body, static_cast<std::uint16_t>(items.size()));
  for (const Bytes& item : items) body.insert(body.end(), item.begin(), item.end());
  return record(replyId, body);
}

}  // namespace hostserver_test
