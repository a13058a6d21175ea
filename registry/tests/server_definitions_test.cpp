// Server names, the stored definitions of configured servers and the shared dialog texts.

#include <array>
#include <set>

#include "registry/shared_texts.h"
#include "registry/tests/registry_fixture.h"

namespace merl::registry::testing {
namespace {

using ServerDefinitions = RegistryTest;

TEST(SmsdlgValidName, EveryByteValue) {
  const std::string allowed = "#$@0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  for (int byte = 1; byte < 256; ++byte) {
    char name[] = {'A', static_cast<char>(byte), 'B', '\0'};
    bool expected = allowed.find(static_cast<char>(byte)) != std::string::npos;
    EXPECT_EQ(SMSDLGvalidName(name, 0), expected ? 1 : 0) << byte;
  }
}

TEST(SmsdlgValidName, LengthsAndUpperCasing) {
  struct Case {
    const char* name;
    int valid;
  };
  for (const Case& c : {Case{"", 0}, Case{"A", 1}, Case{"a#1$@", 1}, Case{"ABCDEFGH", 1},
                        Case{"ABCDEFGHI", 0}, Case{"A-B", 0}, Case{"A B", 0}}) {
    std::string name = c.name;
    EXPECT_EQ(SMSDLGvalidName(name.data(), 0), c.valid) << c.name;
    EXPECT_EQ(name, c.name);
  }
  EXPECT_EQ(SMSDLGvalidName(nullptr, 1), 0);
  char name[] = "a#1$@z";
  EXPECT_EQ(SMSDLGvalidName(name, 1), 1);
  EXPECT_STREQ(name, "A#1$@Z");
}

TEST_F(ServerDefinitions, SharedTextsAreLoadedOnceForEveryProcess) {
  ASSERT_EQ(smsLoadStrings(), 1);
  std::array<std::string, kSharedTextCount> texts;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    auto text = sharedText(kFirstSharedText + i);
    ASSERT_TRUE(text) << i;
    ASSERT_FALSE(text->empty());
    texts[i] = *text;
    // Laid out one after another, each with its NUL; the dialog's area begins behind the last.
    EXPECT_EQ(std::string(data().strings + data().strTab[i] - 1), *text);
  }
  EXPECT_EQ(data().dlgBuffer, data().strTab[8] - 1 + texts[8].size() + 1);
  // The server list tells its lines apart by 1001, 1002 and 1003; 1002 is a host type.
  for (int a : {1, 2, 3}) {
    for (int b : {1, 2, 3}) {
      if (a != b) {
        EXPECT_EQ(texts[a].find(texts[b]), std::string::npos) << a << " " << b;
      }
    }
  }
  EXPECT_LE(texts[2].size(), 9u);
  EXPECT_FALSE(sharedText(999));
  EXPECT_FALSE(sharedText(1009));

  // Texts another process left are kept; the rest follow them.
  SetUp();
  std::memcpy(data().strings, "Mine\0Ours", 10);
  ASSERT_EQ(smsLoadStrings(), 1);
  EXPECT_EQ(sharedText(1000), "Mine");
  EXPECT_EQ(sharedText(1001), "Ours");
  EXPECT_EQ(sharedText(1002), texts[2]);
}

TEST_F(ServerDefinitions, TextsThatDoNotFitTheSharedAreaAreRefused) {
  // Another process left a text without an end.
  std::memset(data().strings, 'x', sizeof data().strings);
  EXPECT_EQ(smsLoadStrings(), 0);
  EXPECT_FALSE(sharedText(1000));
  // Room for a few texts only.
  SetUp();
  std::memset(data().strings, 'x', sizeof data().strings - 20);
  EXPECT_EQ(smsLoadStrings(), 0);
  EXPECT_EQ(sharedText(1000), std::string(sizeof data().strings - 20, 'x'));
  EXPECT_FALSE(sharedText(1008));
}

TEST_F(ServerDefinitions, HostTypeOfADefinitionInAnyCase) {
  define("Alpha", 0, "TYPE1");
  define("FULL", 0, "0123456789");  // fills the field, no NUL
  char type[10];
  std::memset(type, '?', sizeof type);
  EXPECT_EQ(SMSDLGhostType("alpha", type), 1);
  EXPECT_STREQ(type, "TYPE1");
  EXPECT_EQ(SMSDLGhostType("full", type), 1);
  EXPECT_STREQ(type, "012345678");
  EXPECT_EQ(SMSDLGhostType("BETA", type), 0);
  EXPECT_EQ(SMSDLGhostType(nullptr, type), 0);
}

TEST_F(ServerDefinitions, ShortValuesReadAsZeroPadded) {
  ServerDefinition stored{};
  stored.keepActive = 1;
  std::memcpy(stored.name, "SHORT", 5);
  storeValue("SHORT", std::string(reinterpret_cast<const char*>(&stored), 18));
  ServerDefinition read;
  std::memset(&read, 0xFF, sizeof read);
  ASSERT_EQ(smsReadServerDef(smsSettingsPath(), "short", &read), 1);
  EXPECT_EQ(read.keepActive, 1);
  EXPECT_STREQ(read.name, "SHORT");
  EXPECT_EQ(read.hostType[0], '\0');
  EXPECT_EQ(read.hostType[9], '\0');
  EXPECT_EQ(smsReadServerDef(smsSettingsPath(), "ABSENT", &read), 0);
  EXPECT_EQ(smsReadServerDef("", "SHORT", &read), 0);
}

TEST_F(ServerDefinitions, InactInfoRecordsOfInactiveServers) {
  define("ONE", 1, "TYPE1", 1);
  define("ACTIVE");
  define("TWO", 0, "TYPE2", 0);
  define("THREE", 0, "TYPE3", 1);
  // Whatever the stored reserved word holds, the record says inactive.
  ServerDefinition odd{};
  odd.reserved = 7;
  std::memcpy(odd.name, "ODD", 3);
  storeValue("ODD", std::string(reinterpret_cast<const char*>(&odd), sizeof odd));
  XCB xcb{};
  ASSERT_EQ(SMSDLGregister("active", "600", &xcb), 0);

  std::uint32_t count = 0;
  EXPECT_EQ(SMSDLGinactInfo(nullptr, &count, 0), 0);
  EXPECT_EQ(count, 4u);

  std::array<ServerInfoRecord, 5> records;
  std::memset(records.data(), 0xEE, sizeof records);
  count = 5;
  ASSERT_EQ(SMSDLGinactInfo(records.data(), &count, 0), 0);
  ASSERT_EQ(count, 4u);
  const std::string hostType = *sharedText(kTextConfiguredHostType);
  const char* expected[] = {"ONE", "TWO", "THREE", "ODD"};
  for (std::uint32_t i = 0; i < count; ++i) {
    const ServerInfoRecord& record = records[i];
    EXPECT_STREQ(record.name, expected[i]);
    EXPECT_EQ(std::string(record.hostType), hostType);
    EXPECT_EQ(record.active, 0u);
    EXPECT_EQ(record.hostSerial[0], '\0');
    EXPECT_EQ(record.reserved73, 0);
  }
  EXPECT_EQ(records[0].keepActive, 1);
  EXPECT_EQ(records[0].zrHost, 1u);
  EXPECT_EQ(static_cast<unsigned char>(records[4].name[0]), 0xEE);  // not written

  // Only ZR/600 hosts.
  count = 5;
  ASSERT_EQ(SMSDLGinactInfo(records.data(), &count, 0x100), 0);
  EXPECT_EQ(count, 2u);
  EXPECT_STREQ(records[1].name, "THREE");

  // More servers than room: 388, the count left as it was.
  count = 2;
  EXPECT_EQ(SMSDLGinactInfo(records.data(), &count, 0), 388);
  EXPECT_EQ(count, 2u);
}

TEST_F(ServerDefinitions, InactInfoOfOneNamedServer) {
  define("ONE");
  define("ACTIVE");
  XCB xcb{};
  ASSERT_EQ(SMSDLGregister("ACTIVE", "600", &xcb), 0);
  ServerInfoRecord record{};
  std::uint32_t count = 1;
  std::memcpy(record.name, "one", 3);
  EXPECT_EQ(SMSDLGinactInfo(&record, &count, 0x80), 0);
  EXPECT_EQ(count, 1u);
  EXPECT_STREQ(record.name, "ONE");
  for (const char* name : {"ACTIVE", "UNKNOWN"}) {
    record = ServerInfoRecord{};
    std::memcpy(record.name, name, std::strlen(name));
    count = 1;
    EXPECT_EQ(SMSDLGinactInfo(&record, &count, 0x80), 32751) << name;
    EXPECT_EQ(count, 0u);
  }
  record = ServerInfoRecord{};
  count = 1;
  EXPECT_EQ(SMSDLGinactInfo(&record, &count, 0x80), 129);
  EXPECT_EQ(SMSDLGinactInfo(nullptr, &count, 0x80), 133);
  EXPECT_EQ(SMSDLGinactInfo(&record, nullptr, 0), 133);
  count = 0;
  EXPECT_EQ(SMSDLGinactInfo(&record, &count, 0), 133);
}

TEST_F(ServerDefinitions, InactiveNamesWithFilterSkipAndRoom) {
  define("ALPHA", 0, "TYPEA");
  define("ACTIVE", 0, "TYPEA");
  define("BETA", 0, "typeb");
  define("APPC", 0, "TYPEA", 0, 1);
  define("GAMMA", 0, "TYPEA");
  XCB xcb{};
  ASSERT_EQ(SMSDLGregister("active", "600", &xcb), 0);

  struct Case {
    const char* filter;
    std::uint16_t skip;
    std::uint16_t room;
    int result;
    std::string written;
  };
  using namespace std::string_literals;
  const Case cases[] = {
      {nullptr, 0, 100, 0, "ALPHA\0TYPEA\0BETA\0typeb\0GAMMA\0TYPEA\0"s},
      {"", 0, 100, 0, "ALPHA\0TYPEA\0BETA\0typeb\0GAMMA\0TYPEA\0"s},
      {"typea", 0, 100, 0, "ALPHA\0GAMMA\0"s},
      {"TYPEB", 0, 100, 0, "BETA\0"s},
      {nullptr, 2, 100, 0, "GAMMA\0TYPEA\0"s},  // ALPHA and BETA skipped
      {"TYPEA", 2, 100, 0, "GAMMA\0"s},         // ALPHA and APPC skipped
      {nullptr, 0, 23, 1, "ALPHA\0TYPEA\0BETA\0typeb\0"s},
      {nullptr, 0, 3, 1, ""s},
  };
  for (const Case& c : cases) {
    std::string buffer(100, '?');
    std::uint16_t length = c.room;
    EXPECT_EQ(SMSDLGinactive(c.filter, buffer.data(), &length, c.skip), c.result);
    EXPECT_EQ(buffer.substr(0, length), c.written) << (c.filter ? c.filter : "null") << c.skip;
  }
}

}  // namespace
}  // namespace merl::registry::testing
