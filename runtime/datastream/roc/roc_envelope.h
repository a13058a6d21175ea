#pragma once
// The length-first items of a remote-operation request or reply:
//
//   RocEnvelope      0: U2 total length  2: U2 0x0001        4: children
//   RocOuterRequest  0: U2 length  2: U2 2  4: U2 correlation id  6: children
//   RocInnerRequest  0: U2 length  2: U2 4  4: U2 correlation id  6: children
//   RocOuterReply    0: U2 length  2: U2 3  4: U2 correlation id  6: length-first children
//   RocInnerReply    0: U2 length  2: U2 5  4: U2 correlation id  6: one code-point-first child
//
// Every length counts the item's own header. A request is built bottom-up and composed once from
// the envelope into a buffer of the envelope's getLength(); a reply is decoded into an empty
// envelope. Requests cannot be decoded and replies cannot be composed (the DsItem defaults log).
// A received length below its header or beyond the received bytes is the decode error; a child
// never reads beyond its parent's length.

#include "runtime/datastream/roc/roc_compound_ds_item.h"

class RocEnvelope : public RocCompoundDsItem {
 public:
  static constexpr U4 kHeaderLength = 4;

  RocEnvelope() = default;

  void write(WireWriter& out) const override;
  void decompose(DsBytes data, U4& pos) override;
  U4 getLength() const override { return childrenLength() + kHeaderLength; }
  // Searches the children only: the envelope has no code point.
  DsItem* find(U2 codePoint) override { return findChild(codePoint); }

  // The total length of a received envelope.
  U4 totalLength() const { return totalLength_; }

 private:
  U4 totalLength_ = 0;
};

// The common part of the two request headers.
class RocRequestHeader : public RocCodePointItem {
 public:
  static constexpr U4 kHeaderLength = 6;

  void write(WireWriter& out) const override;
  U4 getLength() const override { return childrenLength() + kHeaderLength; }

  U2 headerCodePoint() const { return headerCodePoint_; }
  U2 correlationId() const { return correlationId_; }

 protected:
  // Without keepCorrelation the library-wide id is advanced first; the header takes the current
  // id either way. Its own code point for find() stays 0.
  RocRequestHeader(U2 headerCodePoint, bool keepCorrelation);
  RocRequestHeader(U2 headerCodePoint, U2 correlationId)
      : headerCodePoint_(headerCodePoint), correlationId_(correlationId) {}

 private:
  U2 headerCodePoint_;
  U2 correlationId_;
};

class RocOuterRequest : public RocRequestHeader {
 public:
  static constexpr U2 kCodePoint = 2;
  explicit RocOuterRequest(bool keepCorrelation = false)
      : RocRequestHeader(kCodePoint, keepCorrelation) {}
};

class RocInnerRequest : public RocRequestHeader {
 public:
  static constexpr U2 kCodePoint = 4;
  explicit RocInnerRequest(bool keepCorrelation = true)
      : RocRequestHeader(kCodePoint, keepCorrelation) {}
  // The id of `outer`, whatever other threads have done to the counter since it was made.
  explicit RocInnerRequest(const RocOuterRequest& outer)
      : RocRequestHeader(kCodePoint, outer.correlationId()) {}
};

// The common part of the two reply headers.
class RocReplyHeader : public RocCodePointItem {
 public:
  static constexpr U4 kHeaderLength = 6;

  // Reads the header, then the body within the announced length; leaves pos behind the length.
  void decompose(DsBytes data, U4& pos) override;
  U4 getLength() const override { return childrenLength() + kHeaderLength; }

  // Kept from the reply; not compared with the request's.
  U2 correlationId() const { return correlationId_; }
  U4 totalLength() const { return totalLength_; }

 protected:
  explicit RocReplyHeader(U2 codePoint) : RocCodePointItem(codePoint) {}
  // `data` ends where this item ends.
  virtual void decomposeBody(DsBytes data, U4& pos, U4 bodyLength) = 0;

 private:
  U4 totalLength_ = 0;
  U2 correlationId_ = 0;
};

class RocOuterReply : public RocReplyHeader {
 public:
  static constexpr U2 kCodePoint = 3;
  RocOuterReply() : RocReplyHeader(kCodePoint) {}

 protected:
  void decomposeBody(DsBytes data, U4& pos, U4 bodyLength) override;
};

class RocInnerReply : public RocReplyHeader {
 public:
  static constexpr U2 kCodePoint = 5;
  RocInnerReply() : RocReplyHeader(kCodePoint) {}

 protected:
  void decomposeBody(DsBytes data, U4& pos, U4 bodyLength) override;
};
