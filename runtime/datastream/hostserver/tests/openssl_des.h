#pragma once
// Test helper: DES of one block by OpenSSL's libcrypto, as an independent check of our own.

#include <openssl/des.h>

#include <array>

using DesBytes8 = std::array<unsigned char, 8>;

inline DesBytes8 opensslDes(const DesBytes8& key, const DesBytes8& block) {
  DES_cblock keyBlock;
  DES_cblock in;
  DES_cblock out;
  for (int i = 0; i < 8; ++i) {
    keyBlock[i] = key[i];
    in[i] = block[i];
  }
  DES_key_schedule schedule;
  DES_set_key_unchecked(&keyBlock, &schedule);
  DES_ecb_encrypt(&in, &out, &schedule, DES_ENCRYPT);
  DesBytes8 result;
  for (int i = 0; i < 8; ++i) result[i] = out[i];
  return result;
}
