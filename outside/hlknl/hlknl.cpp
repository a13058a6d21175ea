#include "outside/hlknl/hlknl.h"

#include <cstdio>
#include <string>
#include <type_traits>

#include "platform/text/ansi_code_page.h"
#include "platform/codepage/code_page_converter.h"
#include "platform/codepage/code_page_table.h"
#include "platform/codepage/codepage_results.h"
#include "platform/cvt/hlknl_library.h"
#include "outside/hlknl/hlknl_failure.h"
#include "outside/hlksv/hlk_err_record.h"

namespace merl::hlknl {

int fail(HLK_ERR_HANDLE err, int code, const char* id, const std::string& text) {
  if (err) err->text = std::string(id) + ": " + text;
  return code;
}

int failConversion(HLK_ERR_HANDLE err, std::uint32_t from, std::uint32_t to,
                   const codepage::ConversionResult& result) {
  char id[16];
  std::snprintf(id, sizeof id, "HLKNL%04d", result.code % 1000);
  return fail(err, result.code, id, codepage::describeFailure(result.code, from, to, result));
}

}  // namespace merl::hlknl

// The converters of platform/cvt load these calls by name with the types they declare.
using Loaded = merl::cvt::HlknlEntryPoints;
static_assert(std::is_same_v<decltype(&hlkNL_GetCodePage), decltype(Loaded::getCodePage)>);
static_assert(std::is_same_v<decltype(&hlkNL_GetANSICodePage), decltype(Loaded::getAnsiCodePage)>);
static_assert(std::is_same_v<decltype(&hlkNL_CCSIDToCodePage), decltype(Loaded::ccsidToCodePage)>);
static_assert(std::is_same_v<decltype(&hlkNL_CreateConverter), decltype(Loaded::createConverter)>);
static_assert(std::is_same_v<decltype(&hlkNL_Convert), decltype(Loaded::convert)>);
static_assert(std::is_same_v<decltype(&hlkNL_DeleteConverter), decltype(Loaded::deleteConverter)>);

using merl::hlknl::fail;
using merl::hlknl::failConversion;

int hlkNL_GetANSICodePage(uint32_t* codePage, HLK_ERR_HANDLE err) {
  if (!codePage) return fail(err, CODEPAGE_REQUEST_REJECTED, "HLKNL0008", "No result pointer.");
  std::optional<uint32_t> configured = merl::configuredAnsiCodePage();
  if (configured && *configured == 0)
    return fail(err, CODEPAGE_BAD_SETTING, "HLKNL0201",
                "MERL_ANSI_CODEPAGE does not hold a code page number.");
  *codePage = configured ? *configured : merl::kDefaultAnsiCodePage;
  return CODEPAGE_OK;
}

int hlkNL_GetCodePage(uint32_t* codePage, HLK_ERR_HANDLE err) {
  return hlkNL_GetANSICodePage(codePage, err);
}

int hlkNL_CCSIDToCodePage(uint32_t ccsid, uint32_t* codePage, HLK_ERR_HANDLE err) {
  if (!codePage) return fail(err, CODEPAGE_REQUEST_REJECTED, "HLKNL0008", "No result pointer.");
  std::optional<uint32_t> page = merl::codepage::ccsidCodePage(ccsid);
  if (!page)
    return fail(err, CODEPAGE_UNKNOWN_CCSID, "HLKNL0202",
                "CCSID " + std::to_string(ccsid) + " has no code page.");
  *codePage = *page;
  return CODEPAGE_OK;
}

int hlkNL_ConvertCodePages(uint32_t sourceCodePage, uint32_t targetCodePage, uint32_t sourceLength,
                           uint32_t targetSize, const unsigned char* source, unsigned char* target,
                           uint32_t* sourceUsed, uint32_t* targetUsed, uint32_t* resultLength,
                           HLK_ERR_HANDLE err) {
  if (!sourceUsed || !targetUsed || !resultLength)
    return fail(err, CODEPAGE_REQUEST_REJECTED, "HLKNL0008", "No result pointer.");
  merl::codepage::ConversionResult result;
  merl::codepage::convert(sourceCodePage, targetCodePage, source, sourceLength, target, targetSize,
                          result);
  *sourceUsed = result.sourceUsed;
  *targetUsed = result.targetUsed;
  if (result.code != CODEPAGE_OK)
    return failConversion(err, sourceCodePage, targetCodePage, result);
  *resultLength = result.targetUsed;
  return CODEPAGE_OK;
}

void merl_test_force_convert_result(int code) { merl::codepage::forceResult(code); }
