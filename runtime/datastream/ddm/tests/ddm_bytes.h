#pragma once
// Test fixtures: DDM items and envelopes written byte by byte, independently of the library's
// own encoders, and small helpers to decode them.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/datastream/ddm/ddm_chain.h"
#include "runtime/datastream/roc/tests/ebcdic.h"
#include "runtime/host/frame/wvcc_exceptions.h"
#include "runtime/testing/wire_bytes.h"

namespace ddm_test {

using wvcc::testing::Bytes;
using wvcc::testing::bytes;
using wvcc::testing::cat;
using wvcc::testing::composed;
using wvcc::testing::u2;
using wvcc::testing::u4;

// An LL/CP item in the normal form.
inline Bytes ll(unsigned codePoint, const Bytes& value) {
  return cat({u2(4 + value.size()), u2(codePoint), value});
}

// A DSS: length, 0xD0, format, correlation id, body.
inline Bytes dss(unsigned format, unsigned correlationId, const Bytes& body) {
  return cat({u2(6 + body.size()), Bytes{0xD0, static_cast<unsigned char>(format)},
              u2(correlationId), body});
}

// Host text in CCSID 500, the data-stream CCSID of DDM.
inline Bytes host500(const std::string& text) { return bytes(roc_test::ebcdic(text, "CP500")); }

inline DsBytes span(const Bytes& wire) { return {wire.data(), wire.size()}; }

// Decodes one received DSS from the start of `wire`; *end gets the position behind it.
inline DdmReplyDss decodeDss(const Bytes& wire, U4* end = nullptr) {
  DdmReplyDss dss;
  U4 pos = 0;
  dss.decompose(span(wire), pos);
  if (end) *end = pos;
  return dss;
}

// A reply chain as the receive loop fills it: each DSS decoded and added.
inline DdmChain replyChain(const std::vector<Bytes>& dssWires) {
  DdmChain chain(nullptr);
  for (const Bytes& wire : dssWires) chain.addChild(std::make_unique<DdmReplyDss>(decodeDss(wire)));
  return chain;
}

// Expects `decode` to throw the one decode error.
inline void expectDecodeError(const std::function<void()>& decode, const std::string& label) {
  try {
    decode();
    ADD_FAILURE() << label << ": decoded";
  } catch (const WvccCommException& e) {
    EXPECT_EQ(e.errorId(), 5u) << label;
  }
}

// The conversation a chain is bound to.
class FakeConversation : public DdmChainConversation {
 public:
  FakeConversation(U2 ccsid, bool tcp) : ccsid_(ccsid), tcp_(tcp) {}
  U2 dataStreamCcsid() override { return ccsid_; }
  bool usesTcp() const override { return tcp_; }

 private:
  U2 ccsid_;
  bool tcp_;
};

}  // namespace ddm_test
