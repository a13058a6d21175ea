#include "outside/gwqccpxl/gwqccpxl.h"

#include "platform/codepage/code_page_converter.h"
#include "platform/codepage/code_page_table.h"
#include "platform/codepage/codepage_results.h"

int GWQCXL_Ccsid_To_CodePage(uint32_t ccsid, uint32_t* codePage) {
  if (!codePage) return CODEPAGE_REQUEST_REJECTED;
  std::optional<uint32_t> page = merl::codepage::ccsidCodePage(ccsid);
  if (!page) return CODEPAGE_UNKNOWN_CCSID;
  *codePage = *page;
  return CODEPAGE_OK;
}

int GWQCXL_Convert(uint32_t sourceCodePage, uint32_t targetCodePage, const unsigned char* source,
                   unsigned char* target, uint32_t sourceLength, uint32_t targetSize,
                   uint32_t* sourceUsed, uint32_t* targetUsed, uint32_t* resultLength) {
  if (!sourceUsed || !targetUsed || !resultLength) return CODEPAGE_REQUEST_REJECTED;
  merl::codepage::ConversionResult result;
  merl::codepage::convert(sourceCodePage, targetCodePage, source, sourceLength, target, targetSize,
                          result);
  *sourceUsed = result.sourceUsed;
  *targetUsed = result.targetUsed;
  if (result.code == CODEPAGE_OK) *resultLength = result.targetUsed;
  return result.code;
}

int GWQCXL_Convert_Over_Itself(uint32_t sourceCodePage, uint32_t targetCodePage,
                               unsigned char* text, uint32_t length) {
  return merl::codepage::convertOverItself(sourceCodePage, targetCodePage, text, length);
}

void merl_test_force_convert_result(int code) { merl::codepage::forceResult(code); }
