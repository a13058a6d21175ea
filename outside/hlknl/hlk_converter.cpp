// The converters of HLKNL: a pair of code pages with the shift handling and pad chosen when the
// converter was made.

#include <cstring>
#include <new>
#include <string>

#include "platform/codepage/code_page_converter.h"
#include "platform/codepage/code_page_table.h"
#include "platform/codepage/codepage_results.h"
#include "outside/hlknl/hlknl.h"
#include "outside/hlknl/hlknl_failure.h"

struct HlkConverter {
  const merl::codepage::CodePage* source;
  const merl::codepage::CodePage* target;
  bool shifts;
  std::string pad;
};

namespace {

using merl::codepage::ConversionResult;
using merl::hlknl::fail;

constexpr unsigned char kShiftOut = 0x0E;

void convert(const HlkConverter& c, const unsigned char* source, std::uint32_t length,
             unsigned char* target, std::uint32_t room, ConversionResult& result) {
  merl::codepage::convert(c.source->number, c.target->number, source, length, target, room,
                          result);
}

// A conversion that keeps the text of a mixed host page single-byte: it stops at a shift-out in
// the source, and before the first character that needs one in the target.
void convertSingleByteOnly(const HlkConverter& c, const unsigned char* source,
                           std::uint32_t length, unsigned char* target, std::uint32_t room,
                           ConversionResult& result) {
  if (c.source->shifted) {
    if (const void* shift = length ? std::memchr(source, kShiftOut, length) : nullptr) {
      const auto before =
          static_cast<std::uint32_t>(static_cast<const unsigned char*>(shift) - source);
      convert(c, source, before, target, room, result);
      if (result.code != CODEPAGE_OK) return;
      result.code = CODEPAGE_INVALID_INPUT;
      result.sourceUsed = before;
      return;
    }
  }
  convert(c, source, length, target, room, result);
  if (result.code != CODEPAGE_OK || !c.target->shifted || result.targetUsed == 0) return;
  const void* shift = std::memchr(target, kShiftOut, result.targetUsed);
  if (!shift) return;
  // Converting again into exactly the room before the shift-out stops at the character that
  // needed it, which tells how much of the source converted.
  const auto before = static_cast<std::uint32_t>(static_cast<const unsigned char*>(shift) - target);
  convert(c, source, length, target, before, result);
  result.code = CODEPAGE_INVALID_INPUT;
}

void padRest(const HlkConverter& c, unsigned char* target, std::uint32_t used, std::uint32_t room) {
  if (c.pad.empty()) return;
  for (std::uint32_t at = used; room - at >= c.pad.size(); at += c.pad.size())
    std::memcpy(target + at, c.pad.data(), c.pad.size());
}

}  // namespace

int hlkNL_CreateConverter(uint32_t sourceCodePage, uint32_t targetCodePage,
                          HLKNL_CONVERTER* converter, HLK_ERR_HANDLE err, int shiftInShiftOut,
                          uint32_t padLength, const unsigned char* pad) {
  if (!converter || (padLength && !pad))
    return fail(err, CODEPAGE_REQUEST_REJECTED, "HLKNL0008", "No converter or pad pointer.");
  *converter = nullptr;
  if (int code = merl::codepage::checkPair(sourceCodePage, targetCodePage); code != CODEPAGE_OK)
    return merl::hlknl::failConversion(err, sourceCodePage, targetCodePage, {code, 0, 0});
  try {
    *converter = new HlkConverter{
        merl::codepage::findCodePage(sourceCodePage), merl::codepage::findCodePage(targetCodePage),
        shiftInShiftOut != 0,
        padLength ? std::string(reinterpret_cast<const char*>(pad), padLength) : std::string()};
  } catch (const std::bad_alloc&) {
    return fail(err, CODEPAGE_REQUEST_REJECTED, "HLKNL0003", "Out of memory.");
  }
  return CODEPAGE_OK;
}

int hlkNL_Convert(HLKNL_CONVERTER converter, uint32_t sourceLength, uint32_t targetLength,
                  const unsigned char* source, unsigned char* target, uint32_t* errorCount,
                  uint32_t* firstErrorIndex, uint32_t* resultLength, HLK_ERR_HANDLE err) {
  if (!converter || !errorCount || !firstErrorIndex || !resultLength)
    return fail(err, CODEPAGE_REQUEST_REJECTED, "HLKNL0008", "No converter or result pointer.");
  const HlkConverter& c = *converter;
  ConversionResult result;
  if (c.shifts || !(c.source->shifted || c.target->shifted)) {
    convert(c, source, sourceLength, target, targetLength, result);
  } else {
    convertSingleByteOnly(c, source, sourceLength, target, targetLength, result);
  }
  // A forced failure claims the whole source; never more than the room was written.
  *resultLength = result.targetUsed <= targetLength ? result.targetUsed : targetLength;
  const bool badByte = result.code == CODEPAGE_INVALID_INPUT;
  *errorCount = badByte ? 1 : 0;
  *firstErrorIndex = badByte ? result.sourceUsed : 0;
  if (result.code != CODEPAGE_OK)
    return merl::hlknl::failConversion(err, c.source->number, c.target->number, result);
  padRest(c, target, result.targetUsed, targetLength);
  return CODEPAGE_OK;
}

int hlkNL_DeleteConverter(HLKNL_CONVERTER converter, HLK_ERR_HANDLE err) {
  if (!converter) return fail(err, CODEPAGE_REQUEST_REJECTED, "HLKNL0008", "No converter.");
  delete converter;
  return CODEPAGE_OK;
}
