#include "hostsim/hostserver/password_substitute.h"

#include <gtest/gtest.h>

#include "hostsim/testing/raw_client.h"

namespace merl::hostsim {
namespace {

using testing::Bytes;
using testing::ebcdic;
using testing::hex;

Block8 block(const std::string& h) {
  Bytes b = hex(h);
  Block8 out{};
  std::copy(b.begin(), b.end(), out.begin());
  return out;
}

TEST(DesEncrypt, ReproducesTheStandardTestVector) {
  EXPECT_EQ(desEncrypt(block("133457799BBCDFF1"), block("0123456789ABCDEF")),
            block("85E813540F0AB405"));
}

// The expected substitutes were computed by a separate implementation of the same algorithm
// (another language and DES library), so that a slip in folding, masking, shifting or the seed
// arithmetic shows here.
TEST(PasswordSubstitute, MatchesIndependentlyComputedValues) {
  struct Case {
    const char* user;
    const char* password;
    const char* serverSeed;
    const char* substitute;
  } cases[] = {
      {"ALICE", "SECRET", "0102030405060708", "01feb481d3c20cfb"},
      {"USERNAME10", "PASSWORD10", "0102030405060708", "5d54f21228f27e61"},  // folded, 2 blocks
      {"USER12345", "PASSWORD9", "0102030405060708", "9cdb0544d8d8d97f"},    // 9 characters
      {"BOB", "12345678", "0102030405060708", "947ceb1035d5d5f4"},           // one block, full
      {"BOB", "123456789", "0102030405060708", "b2c8064331619f2f"},          // two blocks
      {"ALICE", "SECRET", "ffffffffffffffff", "b4d623ae7813540c"},           // the carry drops out
  };
  const Block8 clientSeed = block("0000000012345678");
  for (const auto& c : cases) {
    Bytes user = ebcdic(c.user, 10);
    Bytes password = ebcdic(c.password, 10);
    Block8 got = passwordSubstitute(std::span<const std::uint8_t, 10>(user.data(), 10),
                                    std::span<const std::uint8_t, 10>(password.data(), 10),
                                    clientSeed, block(c.serverSeed));
    EXPECT_EQ(got, block(c.substitute)) << c.user << "/" << c.password;
  }
}

}  // namespace
}  // namespace merl::hostsim
