// The extension in this process against the stand-in editor: the letter table, the first-call
// set-up, the entry's failure frame and the pending transfer's guard.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "editor/extension_state.h"
#include "editor/letter_table.h"
#include "editor/messages/settings_messages.h"
#include "editor/tests/extension_fixture.h"
#include "platform/profile/named_profile.h"
#include "request/testing/own_daemon.h"
#include "utility/settings/merl_profile.h"

namespace merl::extension {
namespace {

namespace fs = std::filesystem;
using testing::ExtensionTest;
using testing::issued;

// The extension's requests would start a daemon on the default port when none runs (this program
// has no host): one of the run's own runs instead.
[[maybe_unused]] ::testing::Environment* const kDaemonOfItsOwn =
    ::testing::AddGlobalTestEnvironment(new request::testing::DaemonOfItsOwn);

TEST(LetterTable, FirstCharacterSelectsTheRow) {
  const struct {
    const char* text;
    Command command;
  } cases[] = {
      {"l x", Command::kLoadDocument},
      {"L", Command::kLoadDocument},
      {"X", Command::kLoadDocument},
      {"a", Command::kEditFilePatterns},
      {"\"", Command::kSetDocumentDescription},
      {"}", Command::kStartHelpViewer},
      {"s", Command::kSaveDocument},
      {"4", Command::kStartDebugger},
      {"#", Command::kNone},
      {"^", Command::kNone},
      {"|", Command::kNone},
      {"!", Command::kNone},
      {"~", Command::kNone},
      {"", Command::kNone},
      {nullptr, Command::kNone},
      {"\xE9", Command::kNone},
  };
  for (const auto& c : cases)
    EXPECT_EQ(commandOfText(c.text), c.command) << (c.text ? c.text : "(null)");
}

TEST_F(ExtensionTest, FirstCallCopiesStoredSettingsAndRepeatsUntilACommandCompletes) {
  {
    MERLProfile settings(kApplicationSettings, kProfileFile, 0);
    settings.setText("GLOBAL.RESEQOPT_INCR", "10", kEditorSettings);
    settings.setText("GLOBAL.FIELDS", "ON", kEditorSettings);
  }
  state().currentSystem = "SYS1";
  const std::vector<std::string> setUp = {
      issued("SET", "GLOBAL.RESEQOPT_INCR 10"), issued("SET", "GLOBAL.FIELDS ON"),
      issued("SET TIMEOUT", "-1"), issued("SET GLOBAL.MERLINSTALLDIR", installation_.string())};
  EXPECT_EQ(call("never read", 1), 0);
  EXPECT_EQ(commands(), setUp);
  EXPECT_EQ(state().currentSystem, "");
  EXPECT_TRUE(state().firstCall);

  // No command completes: the reasons 1 and 3, an empty text and characters without a row.
  for (const char* text : {"#", "", "^ x", "|"}) {
    EXPECT_EQ(call(text), 0) << text;
    EXPECT_EQ(commands(), setUp) << text;
  }
  EXPECT_EQ(LScompCall(editor_.handle(), 2, 0, nullptr), 0);
  EXPECT_EQ(commands(), setUp);
  EXPECT_EQ(call(nullptr, 3), 0);
  EXPECT_EQ(commands(), setUp);

  // Z with a word it does not know does nothing but completes.
  EXPECT_EQ(call("z bogus"), 0);
  EXPECT_EQ(commands(), setUp);
  EXPECT_FALSE(state().firstCall);
  EXPECT_EQ(call("Z bogus"), 0);
  EXPECT_TRUE(commands().empty());
}

TEST_F(ExtensionTest, AFailureInsideACommandIsLoggedShownAndAnsweredMinusSix) {
  call("Z none");  // a completed command: no set-up from now on
  commands();
  // The store of the file settings cannot be opened: a directory stands in its place.
  fs::path store;
  {
    MERLProfile files(kFileSettings, kProfileFile, 0);
    store = NamedProfile::databaseFile(files.profileName());
  }
  for (const char* end : {"", "-wal", "-shm"}) fs::remove(store.string() + end);
  fs::create_directory(store);
  EXPECT_EQ(call("M"), -6);
  fs::remove(store);
  const std::vector<std::string> shown = commands();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_TRUE(shown[0].starts_with("{\"command\":\"MSG\",\"parameter\":\"L4MERL: ")) << shown[0];
  EXPECT_NE(shown[0].find(store.filename().string()), std::string::npos) << shown[0];
  std::ifstream log(dir_ / "KTXERROR.LOG");
  std::stringstream text;
  text << log.rdbuf();
  EXPECT_NE(text.str().find("L4MERL: "), std::string::npos) << text.str();
  EXPECT_NE(text.str().find(store.filename().string()), std::string::npos) << text.str();
}

TEST(PendingTransfer, TheGuardMakesOneRequestAndClearsItOnEveryWayOut) {
  ExtensionState state;
  try {
    PendingTransferGuard guard(state);
    ASSERT_NE(guard.request(), nullptr);
    EXPECT_EQ(guard.request(), state.pendingTransfer.get());
    PendingTransferGuard second(state);
    EXPECT_EQ(second.request(), nullptr) << "one transfer at a time";
    throw std::runtime_error("out");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(state.pendingTransfer, nullptr);
}

}  // namespace
}  // namespace merl::extension
