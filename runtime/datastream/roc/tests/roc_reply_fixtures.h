#pragma once
// Test fixtures: remote-operation replies written byte by byte, independently of the items'
// own encoders. Host text is made with iconv (see ebcdic.h).

#include <initializer_list>
#include <string>
#include <vector>

#include "runtime/datastream/roc/tests/ebcdic.h"
#include "runtime/testing/wire_bytes.h"

namespace roc_test {

using wvcc::testing::Bytes;
using wvcc::testing::bytes;
using wvcc::testing::cat;
using wvcc::testing::u2;
using wvcc::testing::u4;

// A length-first header item: U2 length (header included), U2 code point, U2 correlation id.
inline Bytes headerItem(unsigned codePoint, const Bytes& body, unsigned correlationId = 7) {
  return cat({u2(6 + body.size()), u2(codePoint), u2(correlationId), body});
}

inline Bytes envelope(const Bytes& body) { return cat({u2(4 + body.size()), u2(1), body}); }

// Envelope, outer reply (3) and inner reply (5) around one code-point-first item.
inline Bytes reply(const Bytes& item) { return envelope(headerItem(3, headerItem(5, item))); }

// One host-message record; id, type and text in host characters (CCSID 37).
inline Bytes messageRecord(const std::string& id, const std::string& type, unsigned severity,
                           const std::string& text) {
  return cat({bytes(ebcdic(id)), bytes(ebcdic(type)), u2(severity), bytes(ebcdic("QSYS      ")),
              bytes(ebcdic("QCPFMSG   ")), u2(3), Bytes{1, 2, 3}, u2(text.size()),
              bytes(ebcdic(text))});
}

inline Bytes messageList(const std::vector<Bytes>& records) {
  return cat({u2(0x400A), u2(records.size()), cat(records)});
}

inline Bytes returnCodeItem(unsigned rc, const std::vector<Bytes>& children) {
  return cat({u2(0x4001), u4(rc), u2(children.size()), cat(children)});
}

}  // namespace roc_test
