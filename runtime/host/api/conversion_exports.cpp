#include "runtime/host/api/conversion_exports.h"

#include <cstring>
#include <string>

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

void convert(std::string& text, U2 ccsid, Direction direction) {
  TranslationManager& manager = wvcc::requireTranslationManager();
  direction == Direction::kToHost ? manager.toCcsid(text, ccsid) : manager.fromCcsid(text, ccsid);
}

int convertBlankPadded(char* field, int length, U2 ccsid, Direction direction) {
  wvcc::requireArgument(length >= 0, "negative field length");
  if (length == 0) return 0;
  wvcc::requireArgument(field != nullptr, "null field");
  const char pad = direction == Direction::kToHost ? 0x40 : 0x20;
  std::string text(field, ::strnlen(field, static_cast<std::size_t>(length)));
  if (text.empty()) return 0;
  convert(text, ccsid, direction);
  const auto size = static_cast<std::size_t>(length);
  if (text.size() > size) {
    // Trailing blanks are given up to make the text fit, and only then.
    std::size_t end = text.find_last_not_of(pad);
    text.resize(end == std::string::npos ? 0 : end + 1);
    if (text.size() > size) return kDoesNotFit;
  }
  text.resize(size, pad);
  // A zero byte in the converted text ends it; the rest of the field is zeroed.
  const std::size_t copied = ::strnlen(text.data(), size);
  std::memcpy(field, text.data(), copied);
  std::memset(field + copied, 0, size - copied);
  return 0;
}

int convertString(char* string, int bufferSize, U2 ccsid, Direction direction) {
  wvcc::requireArgument(bufferSize >= 0, "negative buffer size");
  wvcc::requireArgument(string != nullptr || bufferSize == 0, "null string");
  const auto size = static_cast<std::size_t>(bufferSize);
  const std::size_t length = size ? ::strnlen(string, size) : 0;
  if (length == size) return kDoesNotFit;  // no terminating zero within the buffer
  std::string text(string, length);
  convert(text, ccsid, direction);
  if (text.size() + 1 > size) return kDoesNotFit;
  const std::size_t copied = ::strnlen(text.data(), text.size());
  std::memcpy(string, text.data(), copied);
  string[copied] = '\0';
  return 0;
}

int pureDoubleByteToHost(char* data, int length, U2 ccsid) {
  wvcc::requireArgument(length >= 0, "negative length");
  wvcc::requireArgument(data != nullptr || length == 0, "null data");
  const auto size = static_cast<std::size_t>(length);
  std::string text(data ? data : "", size);
  convert(text, ccsid, Direction::kToHost);
  if (text.empty() && size == 0) return 0;
  if (text.size() != size + 2 || text.front() != kShiftOut || text.back() != kShiftIn) {
    wvcc::logMessageText(118);
    return kNotPureDoubleByte;
  }
  std::memcpy(data, text.data() + 1, size);
  return 0;
}

int pureDoubleByteFromHost(char* data, int length, U2 ccsid) {
  wvcc::requireArgument(length >= 0, "negative length");
  wvcc::requireArgument(data != nullptr || length == 0, "null data");
  const auto size = static_cast<std::size_t>(length);
  std::string text;
  text.reserve(size + 2);
  text += kShiftOut;
  text.append(data ? data : "", size);
  text += kShiftIn;
  convert(text, ccsid, Direction::kFromHost);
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
