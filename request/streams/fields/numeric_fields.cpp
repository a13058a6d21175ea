// Digit text to integers and back, and byte reversal of 16- and 32-bit fields in place.

#include <cstring>
#include <utility>

#include "request/ktxcreq.h"
#include "runtime/host/api/conversion_exports.h"

namespace {

// Digits are not checked: every byte adds its distance from '0', in the result's width.
template <class Unsigned>
Unsigned digitsTo(const char* digits, uint32_t count) {
  Unsigned value = 0;
  for (uint32_t i = 0; i < count; ++i)
    value = static_cast<Unsigned>(value * 10u + static_cast<Unsigned>(digits[i] - '0'));
  return value;
}

// The number right-aligned in the field; the positions left of it keep their bytes.
void toDigits(uint32_t value, char* field, int32_t width) {
  if (width < 1 || !field) return;
  field[width - 1] = '0';
  for (int32_t position = width - 1; value > 0 && position >= 0; --position) {
    field[position] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
}

template <std::size_t N>
void reverseBytes(void* field) {
  auto* bytes = static_cast<unsigned char*>(field);
  for (std::size_t i = 0; i < N / 2; ++i) std::swap(bytes[i], bytes[N - 1 - i]);
}

}  // namespace

uint16_t digitsToU16(const char* digits, uint32_t count) {
  return digitsTo<uint16_t>(digits, count);
}

uint32_t digitsToU32(const char* digits, uint32_t count) {
  return digitsTo<uint32_t>(digits, count);
}

void u16ToDigits(uint16_t value, char* field, int32_t width) { toDigits(value, field, width); }

void u32ToDigits(uint32_t value, char* field, int32_t width) { toDigits(value, field, width); }

void swapBytes2(void* field) { reverseBytes<2>(field); }

void swapBytes4(void* field) { reverseBytes<4>(field); }

void swapU2InPlace(uint16_t* field) { *field = static_cast<uint16_t>(WVCR_Swap_U2_Bytes(*field)); }

void swapU4InPlace(uint32_t* field) { *field = static_cast<uint32_t>(WVCR_Swap_U4_Bytes(*field)); }
