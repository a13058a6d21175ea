#include "runtime/datastream/hostserver/des_block_cipher.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "runtime/datastream/hostserver/tests/openssl_des.h"

namespace {

DesBytes8 fromHex(const std::string& hex) {
  DesBytes8 out{};
  for (std::size_t i = 0; i < 8; ++i)
    out[i] = static_cast<unsigned char>(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
  return out;
}

DesBytes8 ours(const DesBytes8& key, const DesBytes8& block) {
  DesBytes8 out;
  desEncryptBlock(key.data(), block.data(), out.data());
  return out;
}

TEST(DesBlockCipher, KnownAnswers) {
  struct Case {
    const char* key;
    const char* plain;
    const char* cipher;
  };
  const Case cases[] = {
      {"133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"},
      {"0E329232EA6D0D73", "8787878787878787", "0000000000000000"},
      {"0123456789ABCDEF", "4E6F772069732074", "3FA40E8A984D4815"},
      {"0101010101010101", "95F8A5E5DD31D900", "8000000000000000"},
      {"0000000000000000", "0000000000000000", "8CA64DE9C1B123A7"},
      // The parity bits are ignored: the same key with odd parity.
      {"0101010101010101", "0000000000000000", "8CA64DE9C1B123A7"},
      {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "7359B2163E4EDC58"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ours(fromHex(c.key), fromHex(c.plain)), fromHex(c.cipher)) << c.key << " " << c.plain;
}

TEST(DesBlockCipher, AgreesWithOpenSsl) {
  std::mt19937_64 random(20261212);
  for (int i = 0; i < 2000; ++i) {
    DesBytes8 key;
    DesBytes8 block;
    for (auto& b : key) b = static_cast<unsigned char>(random());
    for (auto& b : block) b = static_cast<unsigned char>(random());
    ASSERT_EQ(ours(key, block), opensslDes(key, block)) << "case " << i;
  }
}

TEST(DesBlockCipher, OutputMayOverwriteTheInput) {
  DesBytes8 block = fromHex("0123456789ABCDEF");
  desEncryptBlock(fromHex("133457799BBCDFF1").data(), block.data(), block.data());
  EXPECT_EQ(block, fromHex("85E813540F0AB405"));
}

}  // namespace
