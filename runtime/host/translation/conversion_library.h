#pragma once
// The conversion libraries that the translation manager works through, loaded by name: the
// connectivity product's HLKNL together with its error-handle library HLKSV when both load
// completely, otherwise the run-time's own GWQCCPXL. The libraries stay loaded for the life of
// the object. Calls are thread-safe (the libraries are).

#include <cstdint>
#include <memory>
#include <string>

#include "platform/base/load_by_name.h"
#include "outside/hlksv/hlksv.h"

struct ConversionLibraryNames {
  std::string connectivity = "HLKNL";
  std::string service = "HLKSV";
  std::string fallback = "GWQCCPXL";
};

// The outcome of one conversion call.
struct ConversionCall {
  int code = 0;                  // 0 or a CODEPAGE_ result
  std::uint32_t firstCount = 0;  // the library's two counts: inserts of failure texts
  std::uint32_t secondCount = 0;
  std::uint32_t resultLength = 0;  // on 0: the converted length
};

class ConversionLibrary {
 public:
  // Loads the libraries. When neither choice loads completely, writes message 188 to the error
  // log and throws DdmTranslationFailure 188, located in TranslationManager::initFunctionPointers.
  explicit ConversionLibrary(const ConversionLibraryNames& names = {});
  ~ConversionLibrary();
  ConversionLibrary(const ConversionLibrary&) = delete;
  ConversionLibrary& operator=(const ConversionLibrary&) = delete;

  bool usesConnectivityLibrary() const { return nl_ != nullptr; }

  // The connectivity library's workstation code page: 0 and the code page, or the failing
  // result (its text logged). Without the connectivity library: non-zero.
  int ansiCodePage(std::uint32_t& codePage) const;
  // 0 and the code page of a CCSID, or the failing result (with the connectivity library, its
  // text logged).
  int ccsidToCodePage(std::uint32_t ccsid, std::uint32_t& codePage) const;
  // Converts `length` bytes of `source` into `target` (room for `size` bytes). With the
  // connectivity library a failure's text is logged.
  ConversionCall convert(std::uint32_t from, std::uint32_t to, const unsigned char* source,
                         std::uint32_t length, unsigned char* target, std::uint32_t size) const;
  // Converts `length` bytes at `text` over themselves and returns true when the library can do
  // so (GWQCCPXL, for a pair that converts byte for byte, no two bytes to one and no byte but
  // zero to zero) and the text holds no byte without conversion; otherwise returns false, the
  // text as it was. Nothing is logged: convert() reports what went wrong.
  bool convertOverItself(std::uint32_t from, std::uint32_t to, unsigned char* text,
                         std::uint32_t length) const;

 private:
  using GetAnsiCodePageFn = int (*)(std::uint32_t*, HLK_ERR_HANDLE);
  using CcsidToCodePageFn = int (*)(std::uint32_t, std::uint32_t*, HLK_ERR_HANDLE);
  using ConvertCodePagesFn = int (*)(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                                     const unsigned char*, unsigned char*, std::uint32_t*,
                                     std::uint32_t*, std::uint32_t*, HLK_ERR_HANDLE);
  using CreateErrHandleFn = int (*)(HLK_ERR_HANDLE*);
  using GetErrTextFn = int (*)(HLK_ERR_HANDLE, char*, std::uint32_t, std::uint32_t*);
  using DeleteErrHandleFn = void (*)(HLK_ERR_HANDLE);
  using XlCcsidToCodePageFn = int (*)(std::uint32_t, std::uint32_t*);
  using XlConvertFn = int (*)(std::uint32_t, std::uint32_t, const unsigned char*, unsigned char*,
                              std::uint32_t, std::uint32_t, std::uint32_t*, std::uint32_t*,
                              std::uint32_t*);
  using XlConvertOverItselfFn = int (*)(std::uint32_t, std::uint32_t, unsigned char*,
                                        std::uint32_t);

  bool bindConnectivity(const ConversionLibraryNames& names);
  bool bindFallback(const ConversionLibraryNames& names);
  // Repeats a failed connectivity call with an error handle and logs the text it gives.
  template <class Call>
  void reportFailure(Call&& call) const;

  std::unique_ptr<merl::LoadedLibrary> nl_, sv_, xl_;
  GetAnsiCodePageFn getAnsiCodePage_ = nullptr;
  CcsidToCodePageFn ccsidToCodePage_ = nullptr;
  ConvertCodePagesFn convertCodePages_ = nullptr;
  CreateErrHandleFn createErrHandle_ = nullptr;
  GetErrTextFn getErrText_ = nullptr;
  DeleteErrHandleFn deleteErrHandle_ = nullptr;
  XlCcsidToCodePageFn xlCcsidToCodePage_ = nullptr;
  XlConvertFn xlConvert_ = nullptr;
  XlConvertOverItselfFn xlConvertOverItself_ = nullptr;
};
