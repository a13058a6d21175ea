#include "runtime/datastream/ddm/ddm_feedback_items.h"

#include <algorithm>
#include <cstring>

namespace {

// Copies up to `to.size()` of the `length` bytes at data[pos] into `to`, zero-filling the rest;
// returns how many were copied.
template <std::size_t N>
U4 copyFixed(std::array<unsigned char, N>& to, DsBytes data, U4 pos, U4 length) {
  const U4 n = std::min<U4>(length, N);
  to.fill(0);
  if (n != 0) std::memcpy(to.data(), data.data() + pos, n);
  return n;
}

}  // namespace

void DdmIoFeedbackItem::decomposeValue(DsBytes data, U4& pos, U4 length) {
  requireBytes(data, pos, length, "I/O feedback");
  const U4 fixed = copyFixed(fixed_, data, pos, length);
  variable_.assign(reinterpret_cast<const char*>(data.data()) + pos + fixed, length - fixed);
  totalLength_ = length;
  pos += length;
}

void DdmOpenFeedbackItem::decomposeValue(DsBytes data, U4& pos, U4 length) {
  requireBytes(data, pos, length, "open feedback");
  copyFixed(bytes_, data, pos, length);
  pos += length;
}
