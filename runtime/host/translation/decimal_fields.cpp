// The zoned and packed decimal conversions of TranslationManager. Only the last byte of a field
// carries the sign: its high nibble in zoned form, its low nibble in packed form.

#include <cstdio>

#include "runtime/host/frame/message_text.h"
#include "runtime/host/frame/wvcc_exceptions.h"
#include "runtime/host/translation/translation_failures.h"
#include "runtime/host/translation/translation_manager.h"

namespace {

[[noreturn]] void throwBadSign(unsigned char lastByte, unsigned long line, const char* function) {
  char hex[3];
  std::snprintf(hex, sizeof hex, "%02X", lastByte);
  wvcc::throwLogged(DdmInvalidSignZone(wvcc::messageText(102, hex), 102), line, function);
}

}  // namespace

void TranslationManager::toZonedAscii(unsigned char* field, int length) const {
  if (length <= 0) return;
  for (int i = 0; i < length - 1; ++i)
    field[i] = static_cast<unsigned char>(0x30 | (field[i] & 0x0F));
  unsigned char& last = field[length - 1];
  const unsigned digit = last & 0x0F;
  switch (last >> 4) {
    case 0xA:
    case 0xC:
    case 0xE:
    case 0xF:
      last = static_cast<unsigned char>(0x30 | digit);
      return;
    case 0xB:
    case 0xD:
      last = static_cast<unsigned char>(0x70 | digit);
      return;
    default:
      throwBadSign(last, 1128, "TranslationManager::toZonedAscii(unsigned char*,int)");
  }
}

void TranslationManager::toZonedEbcdic(unsigned char* field, int length) const {
  if (length <= 0) return;
  for (int i = 0; i < length - 1; ++i)
    field[i] = static_cast<unsigned char>(0xF0 | (field[i] & 0x0F));
  unsigned char& last = field[length - 1];
  const unsigned zone = last >> 4;
  const bool negative = (zone >= 0x4 && zone <= 0x7) || zone >= 0xC;
  last = static_cast<unsigned char>((negative ? 0xD0 : 0xF0) | (last & 0x0F));
}

void TranslationManager::toPackedAscii(unsigned char* field, int length) const {
  if (length <= 0) return;
  unsigned char& last = field[length - 1];
  switch (last & 0x0F) {
    case 0xA:
    case 0xE:
    case 0xF:
      last = static_cast<unsigned char>((last & 0xF0) | 0xC);
      return;
    case 0xB:
    case 0xD:
      last = static_cast<unsigned char>((last & 0xF0) | 0xD);
      return;
    default:
      throwBadSign(last, 1312, "TranslationManager::toPackedAscii(unsigned char*,int)");
  }
}

void TranslationManager::toPackedEbcdic(unsigned char* field, int length) const {
  if (length <= 0) return;
  unsigned char& last = field[length - 1];
  switch (last & 0x0F) {
    case 0xA:
    case 0xC:
    case 0xE:
      last = static_cast<unsigned char>((last & 0xF0) | 0xF);
      return;
    case 0xB:
    case 0xD:
      last = static_cast<unsigned char>((last & 0xF0) | 0xD);
      return;
    default:
      throwBadSign(last, 1405, "TranslationManager::toPackedEbcdic(unsigned char*,int)");
  }
}
