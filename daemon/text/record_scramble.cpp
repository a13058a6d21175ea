#include "daemon/text/record_scramble.h"

#include <cstddef>

#include "common/signature_scramble.h"

namespace {

void applyMask(unsigned char* buffer, int length) {
  for (int i = 0; i < length; ++i)
    buffer[i] ^= merl::daemon::scrambleMask(static_cast<std::size_t>(i));
}

}  // namespace

void ipScramble(unsigned char* buffer, int length) {
  if (length <= 0) return;
  applyMask(buffer, length);
  // Each byte becomes the XOR of all masked bytes up to it.
  for (int i = 1; i < length; ++i) buffer[i] ^= buffer[i - 1];
}

void ipUnscramble(unsigned char* buffer, int length) {
  if (length <= 0) return;
  for (int i = length - 1; i >= 1; --i) buffer[i] ^= buffer[i - 1];
  applyMask(buffer, length);
}
