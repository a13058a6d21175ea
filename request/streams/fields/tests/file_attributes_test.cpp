// Attributes of workstation files in the settings store "File settings".

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "request/ktxcreq.h"
#include "utility/settings/merl_profile.h"

namespace {

struct Read {
  uint16_t rc;
  std::string value;  // the bytes delivered, NUL included
  uint16_t length;
};

Read readAttribute(const char* file, const char* name, uint16_t room) {
  std::string buffer(room + 1, 'x');
  uint16_t length = room;
  const uint16_t rc = PRXGetEA(file, name, nullptr, buffer.data(), &length);
  return {rc, rc == 0 ? buffer.substr(0, length) : buffer, length};
}

uint16_t setAttributes(const char* file, std::vector<const char*> names,
                       const std::vector<std::string>& values) {
  std::vector<const char*> data;
  std::vector<uint16_t> lengths, types;
  for (const std::string& value : values) {
    data.push_back(value.data());
    lengths.push_back(static_cast<uint16_t>(value.size()));
    types.push_back(0xFFFD);
  }
  names.push_back(nullptr);
  return PRXSetEAs(file, names.data(), data.data(), lengths.data(), types.data());
}

TEST(FileAttributes, InvalidFileNames) {
  struct Case {
    const char* name;
    int invalid;
  };
  const Case cases[] = {
      {"A<B.TXT", 1},     {"A|B.TXT", 0},   {"", 1},     {nullptr, 1},
      {"dir/a:b.txt", 0}, {"a*", 1},        {"a?", 1},   {"a>", 1},
      {"a\"b", 1},        {"tab\there", 1}, {"\x7F", 0}, {"caf\xC3\xA9", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PRXInvalidFileName(c.name), c.invalid) << (c.name ? c.name : "(null)");
}

TEST(FileAttributes, TextReadsBackWithItsNul) {
  ASSERT_EQ(setAttributes("pay.rpg", {".SUBJECT", ".TYPE"}, {std::string("Payroll", 8), "RPG"}), 0);
  EXPECT_EQ(readAttribute("pay.rpg", ".SUBJECT", 64).value, std::string("Payroll", 8));
  EXPECT_EQ(readAttribute("pay.rpg", ".SUBJECT", 64).length, 8);
  // Stored without its NUL, a text reads the same way.
  EXPECT_EQ(readAttribute("pay.rpg", ".TYPE", 64).value, std::string("RPG", 4));

  // Too small: the room needed, nothing copied; then the retry with that room.
  const Read small = readAttribute("pay.rpg", ".SUBJECT", 4);
  EXPECT_EQ(small.rc, 111);
  EXPECT_EQ(small.length, 8);
  EXPECT_EQ(small.value, "xxxxx");
  EXPECT_EQ(readAttribute("pay.rpg", ".SUBJECT", small.length).rc, 0);

  // The later write wins.
  ASSERT_EQ(setAttributes("pay.rpg", {".SUBJECT"}, {"Wages"}), 0);
  EXPECT_EQ(readAttribute("pay.rpg", ".SUBJECT", 64).value, std::string("Wages", 6));
}

TEST(FileAttributes, MissingAttributeIsTheEmptyText) {
  ASSERT_EQ(setAttributes("other.txt", {".TYPE"}, {"TXT"}), 0);
  for (const char* file : {"other.txt", "never-set.txt"}) {
    const Read r = readAttribute(file, ".WHEREFROM", 16);
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.value, std::string(1, '\0'));
    EXPECT_EQ(r.length, 1);
  }
  EXPECT_EQ(readAttribute("other.txt", ".TYPE", 0).rc, 111);
}

TEST(FileAttributes, BinaryValueWithZerosReadsBackWhole) {
  const std::string when("\x07\xE8\0\x05\0\x1F\0\0\x0C\0\x22\0\x2B\0\0\x01", 16);
  ASSERT_EQ(setAttributes("a.cbl", {".WHENFROM"}, {when}), 0);
  const Read r = readAttribute("a.cbl", ".WHENFROM", 64);
  EXPECT_EQ(r.rc, 0);
  EXPECT_EQ(r.length, 17);
  EXPECT_EQ(r.value, when + '\0');
}

TEST(FileAttributes, NothingStoredForAnInvalidNameOrAnEmptyList) {
  EXPECT_EQ(setAttributes("bad<name", {".TYPE"}, {"TXT"}), 385);
  EXPECT_EQ(setAttributes("empty.txt", {}, {}), 0);
  MERLProfile store("File settings", "KTXCMERL.INI", 0);
  EXPECT_FALSE(store.containsApplication("bad<name"));
  EXPECT_FALSE(store.containsApplication("empty.txt"));
}

TEST(FileAttributes, OtherWritersOfTheStoreAreRead) {
  // The application is the file name as passed, the key the attribute, the value its bytes.
  ASSERT_EQ(setAttributes("src/m.c", {".LRECL"}, {std::string("92", 3)}), 0);
  MERLProfile store("File settings", "KTXCMERL.INI", 0);
  EXPECT_EQ(store.textWithKey(".LRECL", "src/m.c"), std::string("92", 3));
  store.setText(".SEQNUM", "OFF", "src/m.c");
  EXPECT_EQ(readAttribute("src/m.c", ".SEQNUM", 8).value, std::string("OFF", 4));
}

TEST(FileAttributes, StoreFailureIs254) {
  // A settings directory that cannot be made: MERL_HOME is a file.
  const std::string home = getenv("MERL_HOME");
  const std::string file = home + "/not-a-directory";
  std::ofstream(file) << "x";
  setenv("MERL_HOME", file.c_str(), 1);
  const uint16_t set = setAttributes("a.txt", {".TYPE"}, {"TXT"});
  const Read get = readAttribute("a.txt", ".TYPE", 16);
  setenv("MERL_HOME", home.c_str(), 1);
  EXPECT_EQ(set, 254);
  EXPECT_EQ(get.rc, 254);
}

}  // namespace
