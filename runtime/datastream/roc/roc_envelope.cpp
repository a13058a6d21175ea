#include "runtime/datastream/roc/roc_envelope.h"

#include "runtime/datastream/roc/roc_item.h"
#include "runtime/datastream/wire_writer.h"

namespace {

constexpr U2 kEnvelopeConstant = 0x0001;

}  // namespace

void RocEnvelope::write(WireWriter& out) const {
  out.u2(lengthWord(getLength(), "RocEnvelope"));
  out.u2(kEnvelopeConstant);
  writeChildren(out);
}

void RocEnvelope::decompose(DsBytes data, U4& pos) {
  const U4 start = pos;
  DsU2Item length;
  DsU2Item constant;  // read and not used
  length.decompose(data, pos);
  constant.decompose(data, pos);
  const DsBytes item = itemBytes(data, start, length, kHeaderLength, "RocEnvelope");
  totalLength_ = length;
  decomposeChildren(item, pos, totalLength_ - kHeaderLength);
  pos = start + totalLength_;
}

RocRequestHeader::RocRequestHeader(U2 headerCodePoint, bool keepCorrelation)
    : headerCodePoint_(headerCodePoint),
      correlationId_(keepCorrelation ? RocItem::currentCorrelationId()
                                     : RocItem::nextCorrelationId()) {}

void RocRequestHeader::write(WireWriter& out) const {
  out.u2(lengthWord(getLength(), "RocRequestHeader"));
  out.u2(headerCodePoint_);
  out.u2(correlationId_);
  writeChildren(out);
}

void RocReplyHeader::decompose(DsBytes data, U4& pos) {
  const U4 start = pos;
  DsU2Item length;
  DsU2Item codePoint;  // the factory already chose the class by it
  DsU2Item correlationId;
  length.decompose(data, pos);
  codePoint.decompose(data, pos);
  correlationId.decompose(data, pos);
  const DsBytes item = itemBytes(data, start, length, kHeaderLength, "RocReplyHeader");
  totalLength_ = length;
  correlationId_ = correlationId;
  decomposeBody(item, pos, totalLength_ - kHeaderLength);
  // Bytes that the body left inside the announced length belong to this item.
  pos = start + totalLength_;
}

void RocOuterReply::decomposeBody(DsBytes data, U4& pos, U4 bodyLength) {
  decomposeChildren(data, pos, bodyLength);
}

void RocInnerReply::decomposeBody(DsBytes data, U4& pos, U4) {
  decomposeCountedChildren(data, pos, 1);
}
