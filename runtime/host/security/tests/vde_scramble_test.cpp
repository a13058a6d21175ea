#include <gtest/gtest.h>

#include <string>

#include "runtime/host/security/security_manager.h"

namespace {

// The substitution works character by character, so every printable character in every one of
// the 10 positions covers every printable password of up to 10 characters.
TEST(VDEScramble, EveryPrintableCharacterInEveryPositionRoundTrips) {
  for (std::size_t length = 1; length <= 10; ++length) {
    for (int c = 0x20; c <= 0x7E; ++c) {
      for (std::size_t position = 0; position < length; ++position) {
        std::string clear(length, 'a');
        clear[position] = static_cast<char>(c);
        const std::string scrambled = SecurityManager::VDEScramble(clear.c_str());
        ASSERT_EQ(scrambled.size(), length);
        ASSERT_EQ(SecurityManager::VDEDescramble(scrambled.c_str()), clear);
      }
    }
  }
}

TEST(VDEScramble, SyntaxCharactersStayOthersChange) {
  EXPECT_EQ(SecurityManager::VDEScramble(" ()/"), " ()/");
  int unchanged = 0;
  for (int c = 0x20; c <= 0x7E; ++c) {
    const std::string one(1, static_cast<char>(c));
    const std::string scrambled = SecurityManager::VDEScramble(one.c_str());
    unchanged += scrambled == one;
    EXPECT_NE(scrambled, std::string(1, '\t'));
  }
  EXPECT_EQ(unchanged, 4);
  EXPECT_EQ(SecurityManager::VDEScramble("Secret1"), "Gw_,wZK");
}

TEST(VDEScramble, CutsToTenAndPassesOtherBytes) {
  EXPECT_EQ(SecurityManager::VDEScramble("abcdefghijk").size(), 10u);
  EXPECT_EQ(SecurityManager::VDEDescramble(SecurityManager::VDEScramble("abcdefghijk").c_str()),
            "abcdefghij");
  EXPECT_EQ(SecurityManager::VDEScramble("\t\x7f\xc3\xa9"), "\t\x7f\xc3\xa9");
  EXPECT_EQ(SecurityManager::VDEScramble(""), "");
  EXPECT_EQ(SecurityManager::VDEScramble(nullptr), "");
}

}  // namespace
