#include "runtime/datastream/hostserver/host_password_encryptor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/i_exception.h"
#include "runtime/datastream/hostserver/tests/openssl_des.h"

namespace {

using Field = std::array<unsigned char, 10>;

// A 10-byte host-form field: letters and digits in the host code page, padded with 0x40.
Field hostField(const std::string& text) {
  Field field;
  field.fill(0x40);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9')
      field[i] = static_cast<unsigned char>(0xF0 + (c - '0'));
    else if (c >= 'A' && c <= 'I')
      field[i] = static_cast<unsigned char>(0xC1 + (c - 'A'));
    else if (c >= 'J' && c <= 'R')
      field[i] = static_cast<unsigned char>(0xD1 + (c - 'J'));
    else
      field[i] = static_cast<unsigned char>(0xE2 + (c - 'S'));
  }
  return field;
}

std::uint64_t be64(const unsigned char* p) {
  std::uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = (v << 8) | p[i];
  return v;
}

DesBytes8 bytesOf(std::uint64_t v) {
  DesBytes8 out;
  for (int i = 7; i >= 0; --i, v >>= 8) out[i] = static_cast<unsigned char>(v);
  return out;
}

std::uint64_t des(std::uint64_t key, std::uint64_t block) {
  const DesBytes8 out = opensslDes(bytesOf(key), bytesOf(block));
  return be64(out.data());
}

// The substitute computed step by step on 64-bit numbers with OpenSSL's DES: an independent model
// of the algorithm (mask fill 0x55, sequence number 1).
DesBytes8 modelSubstitute(const Field& user, const Field& password, std::uint64_t clientSeed,
                          std::uint64_t serverSeed) {
  auto length = [](const Field& f) {
    std::size_t n = 0;
    while (n < 10 && f[n] != 0x40) ++n;
    return n;
  };
  Field u;
  u.fill(0x40);
  std::memcpy(u.data(), user.data(), length(user));
  std::uint64_t userBlock = be64(u.data());
  if (length(user) > 8) {
    // Byte i takes the top two bits of (byte i XOR (char9 << 2i)); byte i + 4 likewise with char10.
    for (int i = 0; i < 4; ++i) {
      const std::uint64_t a = static_cast<std::uint8_t>(u[8] << (2 * i)) & 0xC0;
      const std::uint64_t b = static_cast<std::uint8_t>(u[9] << (2 * i)) & 0xC0;
      userBlock ^= a << (56 - 8 * i);
      userBlock ^= b << (24 - 8 * i);
    }
  }
  const std::uint64_t mask = 0x5555555555555555ull;
  Field p1;
  Field p2;
  p1.fill(0x40);
  p2.fill(0x40);
  const std::size_t pl = length(password);
  std::memcpy(p1.data(), password.data(), pl > 8 ? 8 : pl);
  std::uint64_t token = des((be64(p1.data()) ^ mask) << 1, userBlock);
  if (pl > 8) {
    std::memcpy(p2.data(), password.data() + 8, pl - 8);
    token ^= des((be64(p2.data()) ^ mask) << 1, userBlock);
  }
  const std::uint64_t q = 1;
  const std::uint64_t r = q + serverSeed;
  const std::uint64_t e1 = des(token, r);
  const std::uint64_t e2 = des(token, e1 ^ clientSeed);
  const std::uint64_t e3 = des(token, be64(user.data()) ^ r ^ e2);
  const std::uint64_t tail =
      (std::uint64_t{user[8]} << 56) | (std::uint64_t{user[9]} << 48) | 0x404040404040ull;
  const std::uint64_t e4 = des(token, tail ^ r ^ e3);
  return bytesOf(des(token, q ^ e4));
}

HostPasswordEncryptor::RandomSource fixedSource(std::uint64_t seed) {
  return [seed](unsigned char* out, std::size_t size) {
    ASSERT_EQ(size, 8u);
    const DesBytes8 bytes = bytesOf(seed);
    std::memcpy(out, bytes.data(), 8);
  };
}

DesBytes8 substitute(const Field& user, const Field& password, std::uint64_t clientSeed,
                     std::uint64_t serverSeed) {
  HostPasswordEncryptor encryptor(fixedSource(clientSeed));
  encryptor.setCredentials(user.data(), password.data());
  const unsigned char* seed = encryptor.generateClientSeed();
  EXPECT_EQ(be64(seed), clientSeed);
  const DesBytes8 server = bytesOf(serverSeed);
  encryptor.setServerSeed(server.data());
  const unsigned char* result = encryptor.encryptPassword();
  DesBytes8 out;
  std::memcpy(out.data(), result, 8);
  return out;
}

TEST(HostPasswordEncryptor, SubstituteFollowsTheAlgorithmForEveryLength) {
  struct Case {
    const char* user;
    const char* password;
    std::uint64_t serverSeed;
  };
  const Case cases[] = {
      {"USER1", "PW", 0x0123456789ABCDEFull},
      {"ABCDEFGH", "PASSWORD", 0x1111111111111111ull},      // 8 and 8: no folding, one block
      {"ABCDEFGHI", "PASSWORD9", 0x8000000000000000ull},    // 9 and 9: folded, two blocks
      {"ABCDEFGHIJ", "PASSWORD10", 0xFEDCBA9876543210ull},  // 10 and 10
      {"ABCDEFGH", "PASSWORD10", 0x00000000FFFFFFFFull},
      {"ABCDEFGHIJ", "P", 0x0ull},
      // The sum with the sequence number carries through every byte and drops the top carry.
      {"QSECOFR", "SECRET", 0xFFFFFFFFFFFFFFFFull},
  };
  for (const Case& c : cases) {
    const Field user = hostField(c.user);
    const Field password = hostField(c.password);
    EXPECT_EQ(substitute(user, password, 0x5A5A00000000C3C3ull, c.serverSeed),
              modelSubstitute(user, password, 0x5A5A00000000C3C3ull, c.serverSeed))
        << c.user << "/" << c.password;
  }
}

// Literal substitutes, the same that the simulated host's own check is tested with: the host
// accepts exactly what this side computes.
TEST(HostPasswordEncryptor, SubstitutesMatchKnownValues) {
  struct Case {
    const char* user;
    const char* password;
    std::uint64_t serverSeed;
    std::uint64_t substitute;
  };
  const Case cases[] = {
      {"ALICE", "SECRET", 0x0102030405060708ull, 0x01feb481d3c20cfbull},
      {"USERNAME10", "PASSWORD10", 0x0102030405060708ull, 0x5d54f21228f27e61ull},
      {"USER12345", "PASSWORD9", 0x0102030405060708ull, 0x9cdb0544d8d8d97full},
      {"BOB", "12345678", 0x0102030405060708ull, 0x947ceb1035d5d5f4ull},
      {"BOB", "123456789", 0x0102030405060708ull, 0xb2c8064331619f2full},
      {"ALICE", "SECRET", 0xFFFFFFFFFFFFFFFFull, 0xb4d623ae7813540cull},
  };
  for (const Case& c : cases)
    EXPECT_EQ(substitute(hostField(c.user), hostField(c.password), 0x12345678, c.serverSeed),
              bytesOf(c.substitute))
        << c.user << "/" << c.password;
}

TEST(HostPasswordEncryptor, EveryInputMatters) {
  const Field user = hostField("ABCDEFGHI");
  const Field password = hostField("PASSWORD9");
  const DesBytes8 base = substitute(user, password, 7, 9);
  EXPECT_EQ(substitute(user, password, 7, 9), base) << "no other randomness enters";
  EXPECT_NE(substitute(user, password, 7, 10), base) << "server seed";
  EXPECT_NE(substitute(user, password, 8, 9), base) << "client seed";
  EXPECT_NE(substitute(hostField("ABCDEFGHJ"), password, 7, 9), base) << "ninth user character";
  EXPECT_NE(substitute(user, hostField("PASSWORD8"), 7, 9), base) << "ninth password character";
}

TEST(HostPasswordEncryptor, ClientSeedsComeFromTheSystemsRandomSource) {
  HostPasswordEncryptor first;
  HostPasswordEncryptor second;
  const std::uint64_t a = be64(first.generateClientSeed());
  const std::uint64_t b = be64(second.generateClientSeed());
  EXPECT_NE(a, b) << "two sign-ons in the same second need different seeds";
  EXPECT_NE(be64(first.generateClientSeed()), a);
}

TEST(HostPasswordEncryptor, RefusesToEncryptWithoutItsInputs) {
  HostPasswordEncryptor encryptor(fixedSource(1));
  EXPECT_THROW(encryptor.encryptPassword(), IInvalidParameter);
  const Field user = hostField("A");
  encryptor.setCredentials(user.data(), user.data());
  EXPECT_THROW(encryptor.encryptPassword(), IInvalidParameter);
}

}  // namespace
