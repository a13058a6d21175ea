#include "runtime/host/translation/conversion_library.h"

#include "runtime/host/frame/ddm_global.h"
#include "runtime/host/frame/error_log.h"
#include "runtime/host/frame/message_text.h"
#include "runtime/host/frame/wvcc_exceptions.h"
#include "runtime/host/translation/translation_failures.h"

namespace {

constexpr std::uint32_t kErrTextSize = 250;
constexpr int kNotAvailable = -1;

}  // namespace

ConversionLibrary::ConversionLibrary(const ConversionLibraryNames& names) {
  if (bindConnectivity(names)) return;
  if (bindFallback(names)) return;
  DdmTranslationFailure failure(
      wvcc::messageText(188, "Loading HLKAPI.DLL or GWQCCPXL.DLL failed."), 188);
  wvcc::throwLogged(std::move(failure), 1547, "TranslationManager::initFunctionPointers()");
}

ConversionLibrary::~ConversionLibrary() = default;

// A library whose entry points are not all there counts as not loaded: calling through a
// missing one would crash.
bool ConversionLibrary::bindConnectivity(const ConversionLibraryNames& names) {
  auto nl = std::make_unique<merl::LoadedLibrary>(names.connectivity);
  auto sv = std::make_unique<merl::LoadedLibrary>(names.service);
  if (!nl->loaded() || !sv->loaded()) return false;
  convertCodePages_ = nl->function<ConvertCodePagesFn>("hlkNL_ConvertCodePages");
  ccsidToCodePage_ = nl->function<CcsidToCodePageFn>("hlkNL_CCSIDToCodePage");
  getAnsiCodePage_ = nl->function<GetAnsiCodePageFn>("hlkNL_GetANSICodePage");
  getErrText_ = sv->function<GetErrTextFn>("hlkSV_GetErrText");
  createErrHandle_ = sv->function<CreateErrHandleFn>("hlkSV_CreateErrHandle");
  deleteErrHandle_ = sv->function<DeleteErrHandleFn>("hlkSV_DeleteErrHandle");
  if (!convertCodePages_ || !ccsidToCodePage_ || !getAnsiCodePage_ || !getErrText_ ||
      !createErrHandle_ || !deleteErrHandle_)
    return false;
  nl_ = std::move(nl);
  sv_ = std::move(sv);
  return true;
}

bool ConversionLibrary::bindFallback(const ConversionLibraryNames& names) {
  auto xl = std::make_unique<merl::LoadedLibrary>(names.fallback);
  if (!xl->loaded()) return false;
  xlConvert_ = xl->function<XlConvertFn>("GWQCXL_Convert");
  xlCcsidToCodePage_ = xl->function<XlCcsidToCodePageFn>("GWQCXL_Ccsid_To_CodePage");
  xlConvertOverItself_ = xl->function<XlConvertOverItselfFn>("GWQCXL_Convert_Over_Itself");
  if (!xlConvert_ || !xlCcsidToCodePage_ || !xlConvertOverItself_) return false;
  xl_ = std::move(xl);
  return true;
}

template <class Call>
void ConversionLibrary::reportFailure(Call&& call) const {
  HLK_ERR_HANDLE handle = nullptr;
  if (createErrHandle_(&handle) != 0) handle = nullptr;
  // The repeated call's own result does not matter: the caller goes on with the first one.
  call(handle);
  char text[kErrTextSize];
  std::uint32_t length = 0;
  if (handle && getErrText_(handle, text, kErrTextSize, &length) == 0) {
    // A text longer than the buffer was cut to it.
    if (length > kErrTextSize) length = kErrTextSize;
    if (ErrorLog* log = DdmGlobal::errorLog()) log->write(std::string(text, length));
  }
  deleteErrHandle_(handle);
}

int ConversionLibrary::ansiCodePage(std::uint32_t& codePage) const {
  if (!nl_) return kNotAvailable;
  int rc = getAnsiCodePage_(&codePage, nullptr);
  if (rc != 0) reportFailure([&](HLK_ERR_HANDLE h) { getAnsiCodePage_(&codePage, h); });
  return rc;
}

int ConversionLibrary::ccsidToCodePage(std::uint32_t ccsid, std::uint32_t& codePage) const {
  if (!nl_) return xlCcsidToCodePage_(ccsid, &codePage);
  int rc = ccsidToCodePage_(ccsid, &codePage, nullptr);
  if (rc != 0) reportFailure([&](HLK_ERR_HANDLE h) { ccsidToCodePage_(ccsid, &codePage, h); });
  return rc;
}

ConversionCall ConversionLibrary::convert(std::uint32_t from, std::uint32_t to,
                                          const unsigned char* source, std::uint32_t length,
                                          unsigned char* target, std::uint32_t size) const {
  // The library writes the counts one by one; they are read back one by one, not as a whole
  // structure, which would have to wait for the separate writes to reach memory.
  std::uint32_t firstCount = 0, secondCount = 0, resultLength = 0;
  const int code = nl_ ? convertCodePages_(from, to, length, size, source, target, &firstCount,
                                           &secondCount, &resultLength, nullptr)
                       : xlConvert_(from, to, source, target, length, size, &firstCount,
                                    &secondCount, &resultLength);
  const ConversionCall call{code, firstCount, secondCount, resultLength};
  if (nl_ && call.code != 0) {
    reportFailure([&](HLK_ERR_HANDLE h) {
      std::uint32_t first = 0, second = 0, result = 0;
      convertCodePages_(from, to, length, size, source, target, &first, &second, &result, h);
    });
  }
  return call;
}

bool ConversionLibrary::convertOverItself(std::uint32_t from, std::uint32_t to,
                                          unsigned char* text, std::uint32_t length) const {
  // The connectivity library converts from one buffer into another only.
  return !nl_ && xlConvertOverItself_(from, to, text, length) == 0;
}
