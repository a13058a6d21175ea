#include "platform/profile/named_profile.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/merl_home.h"

namespace {

using merl::NamedProfile;
using merl::ProfileError;
using namespace std::string_literals;

TEST(NamedProfile, DatabaseLivesInTheSettingsDirectory) {
  NamedProfile profile("NVK\\Some Product/Part: one");
  profile.setText("k", "v", "App");
  const auto file = NamedProfile::databaseFile("NVK\\Some Product/Part: one");
  EXPECT_EQ(file.parent_path(), merl::settingsDir());
  EXPECT_TRUE(std::filesystem::exists(file));
  // Case-folded: another spelling of the name is the same store.
  EXPECT_EQ(file, NamedProfile::databaseFile("nvk\\SOME product/part: ONE"));
  EXPECT_NE(file, NamedProfile::databaseFile("NVK\\Some Product/Part: two"));
}

TEST(NamedProfile, ValuesRoundTripAcrossOpens) {
  struct Case {
    const char* key;
    NamedProfile::ValueKind kind;
    std::string bytes;
    long long number;
  };
  const std::vector<Case> cases = {
      {"plain", NamedProfile::ValueKind::kText, "C:\\TEMP\\", 0},
      {"empty", NamedProfile::ValueKind::kText, "", 0},
      {"zeros", NamedProfile::ValueKind::kText, "a\0b\0\0c"s, 0},
      {"only zero", NamedProfile::ValueKind::kText, "\0"s, 0},
      {"binary", NamedProfile::ValueKind::kBinary, "\xff\x00\x01\x80"s, 0},
      {"empty binary", NamedProfile::ValueKind::kBinary, "", 0},
      {"negative", NamedProfile::ValueKind::kInteger, "", -1234567890123LL},
      {"zero", NamedProfile::ValueKind::kInteger, "", 0},
  };
  {
    NamedProfile profile("Round trip");
    for (const auto& c : cases) {
      if (c.kind == NamedProfile::ValueKind::kInteger)
        profile.setInteger(c.key, c.number, "Values");
      else if (c.kind == NamedProfile::ValueKind::kBinary)
        profile.setBinary(c.key, c.bytes, "Values");
      else
        profile.setText(c.key, c.bytes, "Values");
    }
  }
  NamedProfile profile("Round trip");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(profile.kindOfKey(c.key, "Values"), c.kind);
    if (c.kind == NamedProfile::ValueKind::kInteger) {
      EXPECT_EQ(profile.integerWithKey(c.key, "Values"), c.number);
      EXPECT_EQ(profile.textWithKey(c.key, "Values"), std::to_string(c.number));
    } else {
      EXPECT_EQ(profile.textWithKey(c.key, "Values"), c.bytes);
    }
  }
}

TEST(NamedProfile, IntegerOfATextValue) {
  NamedProfile profile("Numbers");
  const std::vector<std::pair<std::string, long long>> good = {
      {"42", 42}, {"-7", -7}, {"+3", 3}, {"9223372036854775807", 9223372036854775807LL}};
  for (const auto& [text, number] : good) {
    profile.setText("n", text, "A");
    EXPECT_EQ(profile.integerWithKey("n", "A"), number) << text;
  }
  for (const char* bad : {"", "abc", "12x", " 12", "99999999999999999999", "+", "-"}) {
    profile.setText("n", bad, "A");
    EXPECT_THROW(profile.integerWithKey("n", "A"), ProfileError) << bad;
  }
}

TEST(NamedProfile, NamesAreCaseInsensitiveAndKeepTheirFirstSpelling) {
  {
    NamedProfile profile("File Settings");
    profile.setText("RPGLE", "1", "Source Types");
    profile.setText("CLLE", "2", "Source Types");
  }
  NamedProfile profile("File settings");  // the same store under another spelling
  EXPECT_TRUE(profile.containsApplication("SOURCE TYPES"));
  EXPECT_TRUE(profile.containsKey("rpgle", "source types"));
  EXPECT_EQ(profile.textWithKey("rpgle", "source types"), "1");
  EXPECT_EQ(profile.keyName("rpgle", "source types"), "RPGLE");
  EXPECT_EQ(profile.applicationName("SOURCE types"), "Source Types");

  // Replacing under another spelling changes the value, not the name or the place.
  profile.setText("rpgle", "3", "source types");
  EXPECT_EQ(profile.keyNames("Source Types"), (std::vector<std::string>{"RPGLE", "CLLE"}));
  EXPECT_EQ(profile.textWithKey("RPGLE", "Source Types"), "3");
  EXPECT_EQ(profile.applicationNames(), std::vector<std::string>{"Source Types"});
}

TEST(NamedProfile, NamesHoldingALocalPathCompareExactly) {
  NamedProfile profile("Paths");
  // Applications that are files' paths, and an autosave entry's directory with file-name keys.
  profile.setText(".WHEREFROM", "MYLIB/QRPGSRC(LOWER)", "/src/a.rpg");
  profile.setText(".WHEREFROM", "MYLIB/QRPGSRC(UPPER)", "/src/A.rpg");
  profile.setText("a.rpg", "/tmp/auto1", "AUTONAME/src");
  profile.setText("A.rpg", "/tmp/auto2", "AUTONAME/src");
  profile.setText("/src/b.rpg", "/tmp/auto3", "AUTONAME");
  EXPECT_EQ(profile.textWithKey(".WHEREFROM", "/src/a.rpg"), "MYLIB/QRPGSRC(LOWER)");
  EXPECT_EQ(profile.textWithKey(".WHEREFROM", "/src/A.rpg"), "MYLIB/QRPGSRC(UPPER)");
  EXPECT_EQ(profile.textWithKey("a.rpg", "AUTONAME/src"), "/tmp/auto1");
  EXPECT_EQ(profile.textWithKey("A.rpg", "AUTONAME/src"), "/tmp/auto2");
  EXPECT_FALSE(profile.containsApplication("/SRC/a.rpg"));
  EXPECT_FALSE(profile.containsKey("/SRC/B.RPG", "autoname"));
  EXPECT_EQ(profile.textWithKey("/src/b.rpg", "autoname"), "/tmp/auto3");
  profile.removeApplication("/src/a.rpg");
  EXPECT_TRUE(profile.containsApplication("/src/A.rpg"));
  EXPECT_EQ(profile.keyNames("AUTONAME/src"), (std::vector<std::string>{"a.rpg", "A.rpg"}));
}

TEST(NamedProfile, AStoreOfTheFirstVersionKeepsItsValues) {
  const auto file = NamedProfile::databaseFile("First Version");
  std::filesystem::create_directories(file.parent_path());
  std::filesystem::remove(file);
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE applications(id INTEGER PRIMARY KEY AUTOINCREMENT,"
                           "  name TEXT NOT NULL UNIQUE COLLATE NOCASE);"
                           "CREATE TABLE entries(id INTEGER PRIMARY KEY AUTOINCREMENT,"
                           "  application INTEGER NOT NULL, name TEXT NOT NULL COLLATE NOCASE,"
                           "  kind INTEGER NOT NULL, value, UNIQUE(application, name));"
                           "INSERT INTO applications(name) VALUES('/src/a.rpg'), ('Types');"
                           "INSERT INTO entries(application, name, kind, value)"
                           "  VALUES(1, '.WHEREFROM', 0, 'LOWER'), (2, 'RPGLE', 0, 'R');"
                           "PRAGMA user_version = 1;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  NamedProfile profile("First Version");
  EXPECT_EQ(profile.textWithKey(".WHEREFROM", "/src/a.rpg"), "LOWER");
  EXPECT_EQ(profile.textWithKey("rpgle", "TYPES"), "R");
  profile.setText(".WHEREFROM", "UPPER", "/src/A.rpg");
  EXPECT_EQ(profile.textWithKey(".WHEREFROM", "/src/a.rpg"), "LOWER");
  EXPECT_EQ(profile.applicationNames(),
            (std::vector<std::string>{"/src/a.rpg", "Types", "/src/A.rpg"}));
}

TEST(NamedProfile, KeysAndApplicationsKeepInsertionOrder) {
  NamedProfile profile("Order");
  for (const char* key : {"zeta", "alpha", "Mid", "beta"}) profile.setText(key, key, "Keys");
  profile.setInteger("alpha", 5, "Keys");  // replaced: keeps its place
  profile.removeKey("Mid", "Keys");
  profile.setText("mid", "again", "Keys");  // removed and added again: goes last
  EXPECT_EQ(profile.keyNames("Keys"), (std::vector<std::string>{"zeta", "alpha", "beta", "mid"}));

  profile.setText("k", "", "Second");
  profile.setText("k", "", "First");
  EXPECT_EQ(profile.applicationNames(), (std::vector<std::string>{"Keys", "Second", "First"}));

  merl::KeyCursor keys(profile, "Keys");
  std::vector<std::string> walked;
  for (keys.setToFirst(); keys.isValid(); keys.setToNext()) walked.push_back(keys.name());
  EXPECT_EQ(walked, profile.keyNames("Keys"));
  EXPECT_THROW(keys.name(), ProfileError);

  merl::ApplicationCursor apps(profile);
  ASSERT_TRUE(apps.setToFirst());
  EXPECT_EQ(apps.name(), "Keys");
}

TEST(NamedProfile, NamesAreOpaqueText) {
  NamedProfile profile("Opaque");
  const char* app = "/home/user/my files/a:b\\c [x]=y;.txt";
  const char* key = "key with = and ; and \\ and /";
  profile.setText(key, "v", app);
  EXPECT_EQ(profile.textWithKey(key, app), "v");
  EXPECT_FALSE(profile.containsKey("key with = and ; and \\ and ", app));
  EXPECT_FALSE(profile.containsApplication("/home/user/my files/a:b\\c [x]=y;.tx%"));
  EXPECT_FALSE(profile.containsApplication("/home/user/my files/a:b\\c [x]=y;.tx_"));
}

TEST(NamedProfile, LongProfileNamesStayDistinct) {
  const std::string base(300, 'n');
  NamedProfile(base + "1").setText("k", "one", "A");
  NamedProfile(base + "2").setText("k", "two", "A");
  EXPECT_EQ(NamedProfile(base + "1").textWithKey("k", "A"), "one");
  EXPECT_EQ(NamedProfile(base + "2").textWithKey("k", "A"), "two");
  EXPECT_LT(NamedProfile::databaseFile(base + "1").filename().string().size(), 255u);
}

TEST(NamedProfile, MissingThingsAreErrors) {
  NamedProfile profile("Missing");
  profile.setText("present", "1", "App");
  EXPECT_THROW(profile.textWithKey("absent", "App"), ProfileError);
  EXPECT_THROW(profile.textWithKey("present", "No App"), ProfileError);
  EXPECT_THROW(profile.integerWithKey("absent", "App"), ProfileError);
  EXPECT_THROW(profile.removeKey("absent", "App"), ProfileError);
  EXPECT_THROW(profile.removeApplication("No App"), ProfileError);
  EXPECT_THROW(profile.textWithKey("present"), ProfileError);  // no default application yet
  EXPECT_FALSE(profile.containsKey("absent", "App"));
  EXPECT_TRUE(profile.keyNames("No App").empty());
}

TEST(NamedProfile, DefaultApplicationStandsInForNull) {
  NamedProfile profile("Defaults");
  profile.setDefaultApplication("Dialog");
  profile.setInteger("LEFT", 10);
  EXPECT_EQ(profile.integerWithKey("left", "DIALOG"), 10);
  EXPECT_TRUE(profile.containsKey("LEFT"));
  EXPECT_TRUE(profile.containsApplication(nullptr));
}

TEST(NamedProfile, RemovingKeysAndApplications) {
  NamedProfile profile("Removal");
  profile.setText("a", "1", "App");
  profile.setText("b", "2", "App");
  profile.removeKey("A", "app");
  profile.removeKey("b", "App");
  // An application without keys still exists until it is removed.
  EXPECT_TRUE(profile.containsApplication("App"));
  EXPECT_TRUE(profile.keyNames("App").empty());

  profile.setText("c", "3", "App");
  profile.removeApplication("APP");
  EXPECT_FALSE(profile.containsApplication("App"));
  profile.setText("d", "4", "App");
  EXPECT_EQ(profile.keyNames("App"), std::vector<std::string>{"d"});  // "c" went with it
}

TEST(NamedProfile, WriteAllStoresEverythingOrNothing) {
  NamedProfile profile("Together");
  profile.writeAll([&] {
    profile.setText("a", "1", "App");
    profile.writeAll([&] { profile.setInteger("b", 2, "App"); });  // joins the outer one
    profile.removeKey("a", "App");
    profile.setText("c", "3", "App");
  });
  EXPECT_EQ(NamedProfile("Together").keyNames("App"), (std::vector<std::string>{"b", "c"}));

  EXPECT_THROW(profile.writeAll([&] {
    profile.setText("d", "4", "App");
    profile.removeKey("no such key", "App");
  }),
               ProfileError);
  EXPECT_FALSE(NamedProfile("Together").containsKey("d", "App"));
  profile.setText("e", "5", "App");  // writes on their own again
  EXPECT_TRUE(NamedProfile("Together").containsKey("e", "App"));
}

}  // namespace

namespace {

// The change stamp moves with every change of the store, through the object itself or another
// (another thread's, as another process's would), and with nothing else.
TEST(NamedProfile, TheChangeStampMovesWithEveryChange) {
  NamedProfile reader("Stamps");
  NamedProfile writer("Stamps");
  const NamedProfile::ChangeStamp first = reader.changeStamp();
  EXPECT_EQ(reader.changeStamp(), first);
  EXPECT_FALSE(reader.containsApplication("App"));
  EXPECT_EQ(reader.changeStamp(), first) << "a read changes nothing";

  const auto changed = [&](const char* what, const std::function<void()>& change) {
    const NamedProfile::ChangeStamp before = reader.changeStamp();
    change();
    EXPECT_NE(reader.changeStamp(), before) << what;
  };
  changed("a write of another object", [&] { writer.setText("k", "v", "App"); });
  changed("a write of its own", [&] { reader.setText("k", "w", "App"); });
  changed("a removal of another object", [&] { writer.removeApplication("App"); });
  changed("a write of another thread",
          [&] { std::thread([] { NamedProfile("Stamps").setInteger("n", 1, "Other"); }).join(); });
  const NamedProfile::ChangeStamp now = reader.changeStamp();
  EXPECT_EQ(reader.changeStamp(), now);
}

// A stamp taken by one object compares with the stamps of later objects of the store: equal while
// the store stays as it was, whichever object changes it, and never equal to the stamp of another
// connection (objects alive together).
TEST(NamedProfile, StampsOfObjectsOneAfterAnotherCompare) {
  const auto stamp = [] { return NamedProfile("Later Stamps").changeStamp(); };
  const NamedProfile::ChangeStamp first = stamp();
  EXPECT_EQ(stamp(), first) << "nothing changed";
  NamedProfile("Later Stamps").setText("k", "v", "App");
  const NamedProfile::ChangeStamp written = stamp();
  EXPECT_NE(written, first) << "a write of a later object";
  std::thread([] { NamedProfile("Later Stamps").setText("k", "w", "App"); }).join();
  EXPECT_NE(stamp(), written) << "a write of another thread's object";
  NamedProfile held("Later Stamps");
  EXPECT_NE(NamedProfile("Later Stamps").changeStamp(), held.changeStamp())
      << "two connections at once";
}

TEST(NamedProfile, ThreadsWithObjectsOfTheirOwnLoseNothing) {
  constexpr int kThreads = 4;
  constexpr int kKeys = 15;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      for (int k = 0; k < kKeys; ++k)
        NamedProfile("Threads").setInteger(
            ("t" + std::to_string(t) + "_" + std::to_string(k)).c_str(), t * 1000 + k, "Shared");
    });
  for (auto& thread : threads) thread.join();
  NamedProfile profile("Threads");
  ASSERT_EQ(profile.keyNames("Shared").size(), static_cast<std::size_t>(kThreads * kKeys));
  for (int t = 0; t < kThreads; ++t)
    for (int k = 0; k < kKeys; ++k)
      EXPECT_EQ(profile.integerWithKey(("t" + std::to_string(t) + "_" + std::to_string(k)).c_str(),
                                       "Shared"),
                t * 1000 + k);
}

TEST(NamedProfile, DamagedDatabaseIsAClearError) {
  const auto file = NamedProfile::databaseFile("Damaged");
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << std::string(4096, 'x');
  try {
    NamedProfile profile("Damaged");
    FAIL() << "opened a damaged store";
  } catch (const ProfileError& e) {
    EXPECT_NE(e.text().find("Damaged"), std::string::npos) << e.text();
  }
}

}  // namespace
