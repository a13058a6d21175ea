#include "hostsim/programs/ccsid_programs.h"

#include <algorithm>
#include <array>

#include "common/host_api_formats.h"
#include "hostsim/programs/host_programs.h"
#include "platform/base/byte_order.h"

namespace merl::hostsim {
namespace {

using namespace merl::hostapi;

struct CcsidRow {
  std::uint32_t ccsid;
  CcsidInformation info;
};

// A single-byte EBCDIC, a mixed EBCDIC, an ASCII CCSID, and one whose element list is longer than
// an answer holds.
const std::array<CcsidRow, 4>& table() {
  static const std::array<CcsidRow, 4> rows{{
      {37, {437, 0x1100, {697, 37}}},
      {939, {943, 0x1301, {1172, 1027, 370, 300}}},
      {437, {37, 0x2100, {919, 437}}},
      {13488, {61952, 0x7200, std::vector<std::uint32_t>(40, 1200)}},
  }};
  return rows;
}

void putFeedback(std::uint8_t* out, std::uint16_t feedbackClass, std::uint16_t code) {
  std::fill_n(out, kFeedbackLength, 0);
  putU16BE(out, feedbackClass);
  putU16BE(out + 2, code);
}

bool parametersMismatch(HostCall& call) {
  return call.fail("CPD0172", "Parameters passed on CALL do not match those required.");
}

bool sized(const std::vector<ProgramParameter>& p, std::initializer_list<std::size_t> lengths) {
  if (p.size() != lengths.size()) return false;
  std::size_t i = 0;
  for (const std::size_t length : lengths) {
    if (p[i++].data.size() != length) return false;
  }
  return true;
}

// QTQGRDC: CCSID, encoding scheme and selection (u32 each, only the CCSID is looked at), the
// related default CCSID (output), feedback (output).
bool relatedDefaultCcsid(HostCall& call, std::vector<ProgramParameter>& p) {
  if (!sized(p, {4, 4, 4, 4, kFeedbackLength})) return parametersMismatch(call);
  const CcsidInformation* info = ccsidInformation(getU32BE(p[0].data.data()));
  putU32BE(p[3].data.data(), info ? info->relatedDefault : 0);
  putFeedback(p[4].data.data(), info ? 0 : kUnknownCcsidClass, info ? 0 : kUnknownCcsidCode);
  return true;
}

// QTQGESP: CCSID and a second u32 (not looked at), the element count (input and output), the
// encoding scheme (output), the elements (output, 128 bytes), feedback (output).
bool encodingElements(HostCall& call, std::vector<ProgramParameter>& p) {
  if (!sized(p, {4, 4, 4, 4, kEncodingElementsLength, kFeedbackLength})) {
    return parametersMismatch(call);
  }
  const std::vector<std::uint8_t> answer = encodingElementsAnswer(getU32BE(p[0].data.data()));
  std::copy_n(answer.begin(), 4, p[2].data.begin());
  std::copy_n(answer.begin() + 4, 4, p[3].data.begin());
  std::copy_n(answer.begin() + 8, kEncodingElementsLength, p[4].data.begin());
  std::copy_n(answer.begin() + 8 + kEncodingElementsLength, kFeedbackLength, p[5].data.begin());
  return true;
}

}  // namespace

const CcsidInformation* ccsidInformation(std::uint32_t ccsid) {
  for (const CcsidRow& row : table()) {
    if (row.ccsid == ccsid) return &row.info;
  }
  return nullptr;
}

std::vector<std::uint8_t> encodingElementsAnswer(std::uint32_t ccsid) {
  std::vector<std::uint8_t> answer(8 + kEncodingElementsLength + kFeedbackLength, 0);
  const CcsidInformation* info = ccsidInformation(ccsid);
  std::uint8_t* feedback = answer.data() + 8 + kEncodingElementsLength;
  if (info == nullptr) {
    putFeedback(feedback, kUnknownCcsidClass, kUnknownCcsidCode);
    return answer;
  }
  putU32BE(answer.data(), static_cast<std::uint32_t>(info->elements.size()));
  putU32BE(answer.data() + 4, info->encodingScheme);
  const std::size_t written = std::min(info->elements.size(), kMaxEncodingElements);
  for (std::size_t i = 0; i < written; ++i) putU32BE(answer.data() + 8 + 4 * i, info->elements[i]);
  return answer;
}

void addCcsidPrograms(HostPrograms& programs) {
  programs.addProgram("QSYS", "QTQGRDC", relatedDefaultCcsid);
  programs.addProgram("QSYS", "QTQGESP", encodingElements);
}

}  // namespace merl::hostsim
