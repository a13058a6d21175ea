#include "hostsim/hostserver/password_substitute.h"

// Single-block DES is all the substitute needs; OpenSSL 3 keeps it in its deprecated low-level
// interface (this file is compiled with deprecation warnings off).
#include <openssl/crypto.h>
#include <openssl/des.h>

#include <algorithm>

#include "common/host_server_protocol.h"

namespace merl::hostsim {
namespace {

constexpr std::uint8_t kHostBlank = 0x40;

Block8 xor8(const Block8& a, const Block8& b) {
  Block8 r{};
  for (std::size_t i = 0; i < 8; ++i) r[i] = a[i] ^ b[i];
  return r;
}

// Bytes before the first host blank, at most 10.
std::size_t fieldLength(std::span<const std::uint8_t, 10> f) {
  auto it = std::find(f.begin(), f.end(), kHostBlank);
  return static_cast<std::size_t>(it - f.begin());
}

// Mask with the fill byte, then shift the 8 bytes left by one bit as one big-endian number.
Block8 maskAndShift(const std::uint8_t* p) {
  Block8 b{};
  for (std::size_t i = 0; i < 8; ++i) b[i] = p[i] ^ host::kPasswordMaskFill;
  for (std::size_t i = 0; i < 8; ++i) {
    b[i] = static_cast<std::uint8_t>((b[i] << 1) | (i + 1 < 8 ? b[i + 1] >> 7 : 0));
  }
  return b;
}

Block8 token(std::span<const std::uint8_t, 10> userId, std::span<const std::uint8_t, 10> password) {
  std::array<std::uint8_t, 10> user{};
  user.fill(kHostBlank);
  std::size_t userLength = fieldLength(userId);
  std::copy_n(userId.begin(), userLength, user.begin());
  if (userLength > 8) {
    // Characters 9 and 10 are folded into the top two bits of the first eight bytes.
    std::uint8_t a = user[8];
    std::uint8_t b = user[9];
    for (std::size_t i = 0; i < 4; ++i) {
      user[i] = static_cast<std::uint8_t>((user[i] & 0x3F) | ((user[i] ^ a) & 0xC0));
      user[i + 4] = static_cast<std::uint8_t>((user[i + 4] & 0x3F) | ((user[i + 4] ^ b) & 0xC0));
      a = static_cast<std::uint8_t>(a << 2);
      b = static_cast<std::uint8_t>(b << 2);
    }
  }
  Block8 userBlock{};
  std::copy_n(user.begin(), 8, userBlock.begin());

  std::array<std::uint8_t, 10> first{};
  std::array<std::uint8_t, 10> second{};
  first.fill(kHostBlank);
  second.fill(kHostBlank);
  std::size_t passwordLength = fieldLength(password);
  if (passwordLength <= 8) {
    std::copy_n(password.begin(), passwordLength, first.begin());
    return desEncrypt(maskAndShift(first.data()), userBlock);
  }
  std::copy_n(password.begin(), 8, first.begin());
  std::copy_n(password.begin() + 8, passwordLength - 8, second.begin());
  return xor8(desEncrypt(maskAndShift(first.data()), userBlock),
              desEncrypt(maskAndShift(second.data()), userBlock));
}

}  // namespace

Block8 desEncrypt(const Block8& key, const Block8& block) {
  DES_cblock k;
  std::copy(key.begin(), key.end(), k);
  DES_key_schedule schedule;
  DES_set_key_unchecked(&k, &schedule);
  DES_cblock in;
  DES_cblock out;
  std::copy(block.begin(), block.end(), in);
  DES_ecb_encrypt(&in, &out, &schedule, DES_ENCRYPT);
  Block8 r{};
  std::copy(std::begin(out), std::end(out), r.begin());
  OPENSSL_cleanse(&schedule, sizeof schedule);
  OPENSSL_cleanse(k, sizeof k);
  return r;
}

Block8 passwordSubstitute(std::span<const std::uint8_t, 10> userId,
                          std::span<const std::uint8_t, 10> password, const Block8& clientSeed,
                          const Block8& serverSeed) {
  const Block8& q = host::kPasswordSequenceNumber;
  Block8 t = token(userId, password);

  // R = Q + B as 8-byte big-endian numbers; a carry out of the first byte is dropped.
  Block8 r{};
  unsigned carry = 0;
  for (std::size_t i = 8; i-- > 0;) {
    unsigned sum = unsigned{q[i]} + serverSeed[i] + carry;
    r[i] = static_cast<std::uint8_t>(sum);
    carry = sum >> 8;
  }

  Block8 e1 = desEncrypt(t, r);
  Block8 e2 = desEncrypt(t, xor8(e1, clientSeed));
  Block8 user8{};
  std::copy_n(userId.begin(), 8, user8.begin());
  Block8 e3 = desEncrypt(t, xor8(xor8(user8, r), e2));
  Block8 tail{};
  tail.fill(kHostBlank);
  tail[0] = userId[8];
  tail[1] = userId[9];
  Block8 e4 = desEncrypt(t, xor8(xor8(tail, r), e3));
  Block8 substitute = desEncrypt(t, xor8(q, e4));
  OPENSSL_cleanse(t.data(), t.size());
  return substitute;
}

}  // namespace merl::hostsim
