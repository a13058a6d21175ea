#include "runtime/host/ddm/ddm_chain_transfer.h"

#include <memory>
#include <string>
#include <vector>

#include "runtime/datastream/ds_decode_error.h"

namespace {

// The longest record: a length field of 15 bits.
constexpr U4 kMaxRecordLength = 0x7FFF;
constexpr char kMoreRecords = 0;
constexpr char kLastRecord = 1;
// The envelope after a DSS's length field: 0xD0, the format byte and the correlation id.
constexpr std::size_t kEnvelopeRest = DdmReplyDss::kHeaderLength - 2;

// Sends a DSS too long for one record as segments; `flag` is the DSS's own APPC flag.
int writeSegments(const DsItem& dss, char flag, const DdmRecordWriter& write) {
  std::vector<unsigned char> whole(dss.getLength());
  U4 pos = 0;
  dss.compose(whole.data(), pos);
  // The length field cannot say the DSS's length: the segments' own lengths do.
  std::size_t at = 2;
  while (whole.size() - at > DdmDssSegment::kMaxDataLength) {
    DdmDssSegment segment(DsBytes(whole.data() + at, DdmDssSegment::kMaxDataLength));
    segment.setContinued();
    if (const int code = write(segment, kMoreRecords); code != 0) return code;
    at += DdmDssSegment::kMaxDataLength;
  }
  DdmDssSegment last(DsBytes(whole.data() + at, whole.size() - at));
  return write(last, flag);
}

// The bytes of one reply chain, counted as they arrive.
class ChainBudget {
 public:
  void take(U4 length) {
    used_ += length;
    if (used_ > kMaxReplyChainLength)
      wvcc::throwDecodeError("DDM reply chain beyond " + std::to_string(kMaxReplyChainLength) +
                             " bytes");
  }

 private:
  std::size_t used_ = 0;
};

// Reads the continuation segments of a DSS, handing each to `take`.
int readSegments(const DdmRecordReader& read, ChainBudget& budget,
                 const std::function<void(const DdmDssSegment&)>& take, bool continued) {
  while (continued) {
    DdmDssSegment segment;
    if (const int code = read(segment); code != 0) return code;
    budget.take(segment.totalLength());
    take(segment);
    continued = segment.isContinued();
  }
  return 0;
}

// Reads and drops the rest of a chain whose last DSS read was `chained`. True when the chain's
// end was reached; false when a read failed or the bytes are no DSS.
bool skipRest(bool chained, const DdmRecordReader& read, ChainBudget& budget) noexcept {
  try {
    while (chained) {
      // A DSS is framed as a segment is: its length field, then the envelope and the body.
      DdmDssSegment head;
      if (read(head) != 0) return false;
      budget.take(head.totalLength());
      const DsBytes envelope = head.data();
      if (envelope.size() < kEnvelopeRest || envelope[0] != DdmReplyDss::kMagic) return false;
      chained = (envelope[1] & DdmReplyDss::kChained) != 0;
      if (readSegments(read, budget, [](const DdmDssSegment&) {}, head.isContinued()) != 0)
        return false;
    }
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

int writeDdmChain(DdmChain& chain, const DdmRecordWriter& write) {
  if (chain.getLength() <= kMaxRecordLength) return write(chain, kLastRecord);
  const std::size_t count = chain.childCount();
  for (std::size_t i = 0; i < count; ++i) {
    DsItem& dss = *chain.childAt(i);
    const char flag = i + 1 == count ? kLastRecord : kMoreRecords;
    const int code =
        dss.getLength() <= kMaxRecordLength ? write(dss, flag) : writeSegments(dss, flag, write);
    if (code != 0) return code;
  }
  return 0;
}

int readDdmChain(DdmChain& reply, const DdmRecordReader& read, bool& intact,
                 std::string& bodyBuffer) {
  intact = false;
  ChainBudget budget;
  for (;;) {
    auto received = std::make_unique<DdmReplyDss>();
    DdmReplyDss& dss = *received;
    // The joined body goes back to the caller's buffer however the DSS ends.
    dss.swapBodyBuffer(bodyBuffer);
    struct GiveBack {
      DdmReplyDss& dss;
      std::string& buffer;
      ~GiveBack() {
        if (!dss.awaitsSegments()) dss.swapBodyBuffer(buffer);
      }
    } giveBack{dss, bodyBuffer};
    try {
      if (const int code = read(dss); code != 0) return code;
      budget.take(dss.totalLength());
      reply.addChild(std::move(received));
      if (const int code = readSegments(
              read, budget, [&](const DdmDssSegment& segment) { dss.addSegment(segment); },
              dss.awaitsSegments());
          code != 0)
        return code;
    } catch (const WvccCommException&) {
      throw;  // malformed bytes: where the chain goes on is unknown
    } catch (...) {
      // The DSS was read whole; only its contents were refused.
      intact = skipRest(dss.isChained(), read, budget);
      throw;
    }
    if (!dss.isChained()) break;
  }
  intact = true;
  return 0;
}
