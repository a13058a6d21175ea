#include "runtime/datastream/ddm/ddm_dss.h"

#include <atomic>

#include "runtime/datastream/ds_decode_error.h"
#include "runtime/datastream/wire_writer.h"

namespace {

// The correlation id of the last request DSS made; shared by every conversation's thread.
std::atomic<U2> lastCorrelationId{0};

DsBytes bytesOf(const std::string& text) {
  return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

// The length field of an envelope: its length with the continuation bit when `continued`.
U2 lengthField(U4 length, bool continued) {
  if (length > DdmCodePointObject::kMaxLength) return DdmReplyDss::kOverlongLength;
  return static_cast<U2>(length | (continued ? DdmReplyDss::kContinued : 0));
}

}  // namespace

void DdmReplyDss::write(WireWriter& out) const {
  out.u2(lengthField(getLength(), continued_));
  out.u1(kMagic);
  format_.write(out);
  correlationId_.write(out);
  writeChildren(out);
}

void DdmReplyDss::decompose(DsBytes data, U4& pos) {
  const U4 start = pos;
  DsU2Item length;
  DsU1Item magic;  // not checked
  length.decompose(data, pos);
  continued_ = (length.value() & kContinued) != 0;
  totalLength_ = length.value() & ~U4{kContinued};
  const DsBytes item = itemBytes(data, start, totalLength_, kHeaderLength, "DDM DSS");
  magic.decompose(item, pos);
  format_.decompose(item, pos);
  correlationId_.decompose(item, pos);
  if (continued_) {
    rawBody_.assign(reinterpret_cast<const char*>(item.data()) + pos, item.size() - pos);
    awaitsSegments_ = true;
  } else {
    decomposeChildren(item, pos, totalLength_ - kHeaderLength);
  }
  pos = start + totalLength_;
}

void DdmReplyDss::addSegment(const DdmDssSegment& segment) {
  if (!awaitsSegments_) wvcc::throwDecodeError("DDM DSS segment for a DSS that awaits none");
  const DsBytes bytes = segment.data();
  if (bytes.size() > kMaxBodyLength - rawBody_.size())
    wvcc::throwDecodeError("DDM DSS body beyond " + std::to_string(kMaxBodyLength) + " bytes");
  rawBody_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (segment.isContinued()) return;
  awaitsSegments_ = false;
  U4 pos = 0;
  try {
    decomposeChildren(bytesOf(rawBody_), pos, static_cast<U4>(rawBody_.size()));
  } catch (...) {
    rawBody_.clear();
    throw;
  }
  rawBody_.clear();
}

void DdmReplyDss::swapBodyBuffer(std::string& buffer) { rawBody_.swap(buffer); }

DdmDss::DdmDss(bool keepCorrelationId, U1 type) {
  format_.setValue(type);
  correlationId_ = keepCorrelationId ? currentCorrelationId() : nextCorrelationId();
}

U2 DdmDss::nextCorrelationId() {
  U2 current = lastCorrelationId.load();
  U2 next;
  do {
    next = current >= kMaxCorrelationId ? 0 : static_cast<U2>(current + 1);
  } while (!lastCorrelationId.compare_exchange_weak(current, next));
  return next;
}

U2 DdmDss::currentCorrelationId() { return lastCorrelationId.load(); }

DdmDssSegment::DdmDssSegment(DsBytes data) {
  if (data.size() > kMaxDataLength)
    throw located(IInvalidParameter("DDM DSS segment of " + std::to_string(data.size()) +
                                    " bytes is longer than " + std::to_string(kMaxDataLength)));
  owned_.assign(reinterpret_cast<const char*>(data.data()), data.size());
}

DsBytes DdmDssSegment::data() const {
  return received_.data() != nullptr ? received_ : bytesOf(owned_);
}

void DdmDssSegment::write(WireWriter& out) const {
  out.u2(lengthField(getLength(), continued_));
  const DsBytes bytes = data();
  out.bytes(bytes.data(), bytes.size());
}

void DdmDssSegment::decompose(DsBytes data, U4& pos) {
  const U4 start = pos;
  DsU2Item length;
  length.decompose(data, pos);
  continued_ = (length.value() & DdmReplyDss::kContinued) != 0;
  totalLength_ = length.value() & ~U4{DdmReplyDss::kContinued};
  const DsBytes item = itemBytes(data, start, totalLength_, kHeaderLength, "DDM DSS segment");
  owned_.clear();
  received_ = item.subspan(pos);
  pos = static_cast<U4>(item.size());
}
