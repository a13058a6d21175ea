#include "runtime/host/api/conversion_exports.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "runtime/host/api/export_frame.h"
#include "runtime/host/frame/message_text.h"
#include "runtime/host/translation/translation_manager.h"

namespace {

constexpr int kDoesNotFit = 7;
constexpr int kNotPureDoubleByte = 11;
constexpr int kInvalidArgument = 3;
constexpr char kShiftOut = 0x0E;
constexpr char kShiftIn = 0x0F;

enum class Direction { kToHost, kFromHost };

// The text converted, in the calling thread's work buffer (or the text itself when the two code
// pages are one); the caller's bytes are not touched, so a failure leaves them as they were.
std::string_view converted(std::string_view text, U2 ccsid, Direction direction) {
  TranslationManager& manager = wvcc::requireTranslationManager();
  return direction == Direction::kToHost ? manager.translatedToCcsid(text, ccsid)
                                         : manager.translatedFromCcsid(text, ccsid);
}

// The text converted over itself, where the libraries can (see TranslationManager); false
// leaves it as it was.
bool convertedOverItself(char* text, std::size_t length, U2 ccsid, Direction direction) {
  TranslationManager& manager = wvcc::requireTranslationManager();
  return direction == Direction::kToHost
             ? manager.convertedOverItselfToCcsid(text, length, ccsid)
             : manager.convertedOverItselfFromCcsid(text, length, ccsid);
}

// Copies `length` bytes of `source` to `target`, ending before the first zero byte among them,
// and returns the number copied. Each block is searched and then copied while it is still in
// the first-level cache, so that a long text is read from memory once. The two may be the same.
std::size_t copyUpToZero(char* target, const char* source, std::size_t length) {
  constexpr std::size_t kBlock = 16 * 1024;
  std::size_t copied = 0;
  while (copied < length) {
    const std::size_t block = std::min(kBlock, length - copied);
    const void* zero = std::memchr(source + copied, 0, block);
    const std::size_t part =
        zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - (source + copied)) : block;
    std::memmove(target + copied, source + copied, part);
    copied += part;
    if (zero) break;
  }
  return copied;
}

int convertBlankPadded(char* field, int length, U2 ccsid, Direction direction) {
  wvcc::requireArgument(length >= 0, "negative field length");
  if (length == 0) return 0;
  wvcc::requireArgument(field != nullptr, "null field");
  const char pad = direction == Direction::kToHost ? 0x40 : 0x20;
  const auto size = static_cast<std::size_t>(length);
  const std::string_view text(field, ::strnlen(field, size));
  if (text.empty()) return 0;
  std::string_view result = converted(text, ccsid, direction);
  if (result.size() > size) {
    // Trailing blanks are given up to make the text fit, and only then.
    std::size_t end = result.find_last_not_of(pad);
    result = result.substr(0, end == std::string_view::npos ? 0 : end + 1);
    if (result.size() > size) return kDoesNotFit;
  }
  // The result padded to the field's length; a zero byte in it ends it and the rest of the
  // field is zeroed.
  const std::size_t copied = copyUpToZero(field, result.data(), result.size());
  std::memset(field + copied, copied < result.size() ? 0 : pad, size - copied);
  return 0;
}

int convertString(char* string, int bufferSize, U2 ccsid, Direction direction) {
  wvcc::requireArgument(bufferSize >= 0, "negative buffer size");
  wvcc::requireArgument(string != nullptr || bufferSize == 0, "null string");
  const auto size = static_cast<std::size_t>(bufferSize);
  const std::size_t length = size ? ::strnlen(string, size) : 0;
  if (length == size) return kDoesNotFit;  // no terminating zero within the buffer
  // A conversion byte for byte goes straight over the string, its zero already in place; any
  // other, and a failed one, goes through the work buffer, which also reports the failure.
  if (convertedOverItself(string, length, ccsid, direction)) return 0;
  const std::string_view result = converted({string, length}, ccsid, direction);
  if (result.size() + 1 > size) return kDoesNotFit;
  string[copyUpToZero(string, result.data(), result.size())] = '\0';
  return 0;
}

int pureDoubleByteToHost(char* data, int length, U2 ccsid) {
  wvcc::requireArgument(length >= 0, "negative length");
  wvcc::requireArgument(data != nullptr || length == 0, "null data");
  const auto size = static_cast<std::size_t>(length);
  const std::string_view text = converted({data ? data : "", size}, ccsid, Direction::kToHost);
  if (text.empty() && size == 0) return 0;
  if (text.size() != size + 2 || text.front() != kShiftOut || text.back() != kShiftIn) {
    wvcc::logMessageText(118);
    return kNotPureDoubleByte;
  }
  std::memmove(data, text.data() + 1, size);
  return 0;
}

int pureDoubleByteFromHost(char* data, int length, U2 ccsid) {
  wvcc::requireArgument(length >= 0, "negative length");
  wvcc::requireArgument(data != nullptr || length == 0, "null data");
  const auto size = static_cast<std::size_t>(length);
  std::string shifted;
  shifted.reserve(size + 2);
  shifted += kShiftOut;
  shifted.append(data ? data : "", size);
  shifted += kShiftIn;
  const std::string_view text = converted(shifted, ccsid, Direction::kFromHost);
  if (text.size() != size) {
    wvcc::logMessageText(119);
    return kNotPureDoubleByte;
  }
  if (size) std::memcpy(data, text.data(), size);
  return 0;
}

using DecimalConversion = void (TranslationManager::*)(unsigned char*, int) const;

int convertDecimal(unsigned char* field, int length, DecimalConversion conversion) {
  if (length <= 0) return 0;
  wvcc::requireArgument(field != nullptr, "null field");
  (wvcc::requireTranslationManager().*conversion)(field, length);
  return 0;
}

}  // namespace

int WVCR_Convert_BPString_To_Ccsid(char* field, int length, U2 ccsid) {
  return wvcc::runExport(
      {wvcc::kConversionHandlers, "WVCR_Convert_BPString_To_Ccsid(char*,int,U2)"},
      [&] { return convertBlankPadded(field, length, ccsid, Direction::kToHost); });
}

int WVCR_Convert_BPString_From_Ccsid(char* field, int length, U2 ccsid) {
  return wvcc::runExport(
      {wvcc::kConversionHandlers, "WVCR_Convert_BPString_From_Ccsid(char*,int,U2)"},
      [&] { return convertBlankPadded(field, length, ccsid, Direction::kFromHost); });
}

int WVCR_Convert_String_To_Ccsid(char* string, int bufferSize, U2 ccsid) {
  return wvcc::runExport(
      {wvcc::kConversionHandlers, "WVCR_Convert_String_To_Ccsid(char*,int,U2)"},
      [&] { return convertString(string, bufferSize, ccsid, Direction::kToHost); });
}

int WVCR_Convert_String_From_Ccsid(char* string, int bufferSize, U2 ccsid) {
  return wvcc::runExport(
      {wvcc::kConversionHandlers, "WVCR_Convert_String_From_Ccsid(char*,int,U2)"},
      [&] { return convertString(string, bufferSize, ccsid, Direction::kFromHost); });
}

int WVCR_Ascii_Pure_DBCS_To_Ebcdic_Ccsid(char* data, int length, U2 ccsid) {
  return wvcc::runExport(
      {wvcc::kConversionHandlers, "WVCR_Ascii_Pure_DBCS_To_Ebcdic_Ccsid(char*,int,U2)"},
      [&] { return pureDoubleByteToHost(data, length, ccsid); });
}

int WVCR_Ascii_Pure_DBCS_From_Ebcdic_Ccsid(char* data, int length, U2 ccsid) {
  return wvcc::runExport(
      {wvcc::kConversionHandlers, "WVCR_Ascii_Pure_DBCS_From_Ebcdic_Ccsid(char*,int,U2)"},
      [&] { return pureDoubleByteFromHost(data, length, ccsid); });
}

int WVCR_Get_Workstation_Ccsid(U2* ccsid) {
  return wvcc::runExport({wvcc::kNoLibraryHandlers, "WVCR_Get_Workstation_Ccsid(U2*)"}, [&] {
    wvcc::requireArgument(ccsid != nullptr, "null CCSID pointer");
    *ccsid = wvcc::requireTranslationManager().workstationCcsid();
    return 0;
  });
}

int WVCR_To_Zoned_Ascii(unsigned char* field, int length) {
  return wvcc::runExport({wvcc::kSignZoneHandlers, "WVCR_To_Zoned_Ascii(unsigned char*,int)"}, [&] {
    return convertDecimal(field, length, &TranslationManager::toZonedAscii);
  });
}

int WVCR_To_Zoned_Ebcdic(unsigned char* field, int length) {
  return wvcc::runExport(
      {wvcc::kNoLibraryHandlers, "WVCR_To_Zoned_Ebcdic(unsigned char*,int)"},
      [&] { return convertDecimal(field, length, &TranslationManager::toZonedEbcdic); });
}

int WVCR_To_Packed_Ascii(unsigned char* field, int length) {
  return wvcc::runExport(
      {wvcc::kSignZoneHandlers, "WVCR_To_Packed_Ascii(unsigned char*,int)"},
      [&] { return convertDecimal(field, length, &TranslationManager::toPackedAscii); });
}

int WVCR_To_Packed_Ebcdic(unsigned char* field, int length) {
  return wvcc::runExport(
      {wvcc::kSignZoneHandlers, "WVCR_To_Packed_Ebcdic(unsigned char*,int)"},
      [&] { return convertDecimal(field, length, &TranslationManager::toPackedEbcdic); });
}

int WVCR_Swap_S4_Bytes(int32_t value) { return TranslationManager::swapS4(value); }

int WVCR_Swap_U4_Bytes(U4 value) { return static_cast<int>(TranslationManager::swapU4(value)); }

int WVCR_Swap_S2_Bytes(int16_t value) { return TranslationManager::swapS2(value); }

int WVCR_Swap_U2_Bytes(U2 value) { return TranslationManager::swapU2(value); }

// The byte reversal needs no conversion library, so these work even where none can be loaded.
int WVCR_Swap_Float4_Bytes(const void* source, void* target) {
  if (!source || !target) return kInvalidArgument;
  TranslationManager::swapFloat4(source, target);
  return 0;
}

int WVCR_Swap_Float8_Bytes(const void* source, void* target) {
  if (!source || !target) return kInvalidArgument;
  TranslationManager::swapFloat8(source, target);
  return 0;
}

int WVCR_Log_Error_Message(char* text) {
  if (!text) return kInvalidArgument;
  if (ErrorLog* log = DdmGlobal::errorLog()) log->write(text);
  return 0;
}
