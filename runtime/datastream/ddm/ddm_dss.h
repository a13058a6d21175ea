#pragma once
// The DSS envelope around every DDM request and reply, and the segments that continue it.
//
//   DSS:     0: U2 length (header included; 0x8000 = continued)  2: 0xD0  3: U1 format
//            4: U2 correlation id  6: body (commands, reply messages, objects)
//   segment: 0: U2 length (header included; 0x8000 = another segment follows)  2: data
//
// Format bits: 0x40 chained (another DSS of the chain follows), 0x10 the next DSS carries the
// same correlation id, 0x03 the type: 1 request, 2 reply, 3 object.
//
// A received DSS is either complete (its children decoded) or continued: the body bytes are
// joined in the raw body until addSegment() gets the last segment, then the children are decoded
// from all of them. A body that grows beyond kMaxBodyLength is the decode error. A receiver may
// lend the DSS a buffer of its own for the raw body (swapBodyBuffer), so that the join reuses
// its storage from reply to reply.
//
// DSS are built and read by one thread; the correlation counter is shared by all threads.

#include <cstddef>
#include <string>

#include "runtime/datastream/ddm/ddm_byte_string.h"
#include "runtime/datastream/ddm/ddm_object.h"

class DdmDssSegment;

class DdmReplyDss : public DdmObject {
 public:
  static constexpr U4 kHeaderLength = 6;
  static constexpr U1 kMagic = 0xD0;
  static constexpr U2 kContinued = 0x8000;
  // Written in the length field of a DSS too long for it; only the segmenting sender composes
  // one, and it skips the field.
  static constexpr U2 kOverlongLength = 0xFFFF;
  static constexpr U1 kChained = 0x40;
  static constexpr U1 kSameCorrelator = 0x10;
  static constexpr U1 kTypeMask = 0x03;
  static constexpr U1 kRequest = 1;
  static constexpr U1 kReply = 2;
  static constexpr U1 kObject = 3;
  // The largest body a received DSS may collect from its segments.
  static constexpr std::size_t kMaxBodyLength = std::size_t{16} << 20;

  DdmReplyDss() = default;
  DdmReplyDss(const DdmReplyDss&) = default;
  DdmReplyDss& operator=(const DdmReplyDss&) = default;

  // Length (0x8000 added for a continued DSS), 0xD0, format, correlation id, children.
  void write(WireWriter& out) const override;
  void decompose(DsBytes data, U4& pos) override;
  U4 getLength() const override { return childrenLength() + kHeaderLength; }
  // The envelope has no code point: only its children are searched.
  DsItem* find(U2 codePoint) override { return findChild(codePoint); }
  DsItem* extract(U2 codePoint) override { return extractChild(codePoint); }
  DsItem* clone() const override { return new DdmReplyDss(*this); }

  bool isReply() const { return (format_.value() & kTypeMask) == kReply; }
  bool isRequest() const { return (format_.value() & kTypeMask) == kRequest; }
  bool isObject() const { return (format_.value() & kTypeMask) == kObject; }
  bool isChained() const { return (format_.value() & kChained) != 0; }
  void setChained() { format_ = format_ | kChained; }
  void setSameCorrelator() { format_ = format_ | kSameCorrelator; }
  bool isContinued() const { return continued_; }
  void setContinued() { continued_ = true; }
  // True while a continued DSS waits for its last segment.
  bool awaitsSegments() const { return awaitsSegments_; }

  U1 format() const { return format_.value(); }
  U2 correlationId() const { return correlationId_.value(); }
  // The received length field without the continuation bit.
  U4 totalLength() const { return totalLength_; }

  // Appends the segment's data to the raw body; after the last segment (one not continued)
  // decodes the children from the whole body. A segment for a DSS that awaits none, and a body
  // beyond kMaxBodyLength, are the decode error.
  void addSegment(const DdmDssSegment& segment);
  // Exchanges the raw body's storage with `buffer`; for use between decodes, not while the DSS
  // awaits segments. Once the children are decoded, the raw body is left empty, its storage kept.
  void swapBodyBuffer(std::string& buffer);

 protected:
  DsU1Item format_;
  DsU2Item correlationId_;

 private:
  U4 totalLength_ = 0;
  bool continued_ = false;
  bool awaitsSegments_ = false;
  std::string rawBody_;
};

// A DSS to send: a request (format 0x01) or an object (format 0x03) that travels with one.
class DdmDss : public DdmReplyDss {
 public:
  // After this the correlation id starts again at 0.
  static constexpr U2 kMaxCorrelationId = 32766;

  // Takes the current correlation id; unless keepCorrelationId, the counter is advanced first
  // and the DSS takes the new value. `type` is kRequest or kObject.
  explicit DdmDss(bool keepCorrelationId, U1 type = kRequest);

  // The process-wide counter (0 at load): adds 1, giving 0 after kMaxCorrelationId, and
  // returns the new value. Thread-safe: concurrent callers get distinct values.
  static U2 nextCorrelationId();
  static U2 currentCorrelationId();
};

class DdmDssSegment : public DsItem {
 public:
  static constexpr U4 kHeaderLength = 2;
  // The most data one segment carries.
  static constexpr U4 kMaxDataLength = 0x7FFD;

  // An empty segment, to be decoded. A decoded segment does not copy its data: data() views the
  // decoded bytes, and is valid only while they are.
  DdmDssSegment() = default;
  // A segment to send, carrying a copy of `data`; more than kMaxDataLength bytes is refused
  // (IInvalidParameter).
  explicit DdmDssSegment(DsBytes data);
  DdmDssSegment(const DdmDssSegment&) = default;
  DdmDssSegment& operator=(const DdmDssSegment&) = default;

  // Length (0x8000 added when continued), then the data.
  void write(WireWriter& out) const override;
  // A length below 2 or beyond `data` is the decode error.
  void decompose(DsBytes data, U4& pos) override;
  U4 getLength() const override { return static_cast<U4>(data().size()) + kHeaderLength; }
  DsItem* clone() const override { return new DdmDssSegment(*this); }

  bool isContinued() const { return continued_; }
  void setContinued() { continued_ = true; }
  DsBytes data() const;
  // The received length field without the continuation bit.
  U4 totalLength() const { return totalLength_; }

 private:
  std::string owned_;  // the data of a segment to send
  DsBytes received_;   // the data of a decoded segment, in the decoded bytes
  U4 totalLength_ = 0;
  bool continued_ = false;
};
