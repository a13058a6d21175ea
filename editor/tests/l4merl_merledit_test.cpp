// MERLEDIT with the extension as the editor runs it, against the daemon's active servers of the
// simulated host: the menus' set-up at the editor's start (Z INIT), the pop-up menu and the
// Options submenu as the editor opens them (Z POPUP, Z SUBMENU); the editor settings that the end
// of one session keeps for the next.

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "editor/tests/issued_command.h"
#include "platform/testing/command_process.h"
#include "platform/testing/scoped_env.h"
#include "platform/testing/test_directory.h"
#include "request/testing/member_host.h"
#include "request/testing/unreachable_daemon.h"
#include "utility/merl_profile.h"

namespace {

namespace fs = std::filesystem;
using merl::request::testing::MemberHost;
using merl::testing::ScopedEnv;

using merl::extension::testing::issued;

std::string check(const std::string& onOff) { return issued("SET MENUCHECK.#", onOff); }

// LOCAL and the active servers, as the extension lists them.
std::vector<std::string> aliases() {
  char list[190] = {};
  const int count = VDEAlias(nullptr, 0, list);
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    const std::string entry(list + 9 * i);
    names.push_back(entry.substr(0, entry.find(' ')));
  }
  return names;
}

TEST(MerleditWithExtension, MenusListTheActiveServersWithTheCurrentOneChecked) {
  MemberHost host;
  ASSERT_TRUE(host.start()) << host.failure();
  const std::vector<std::string> systems = aliases();
  ASSERT_EQ(systems.size(), 6u) << "LOCAL and five servers";

  const fs::path dir = merl::testing::freshTestDirectory("merledit-l4merl-");
  const fs::path transcript = dir / "transcript.jsonl";
  const fs::path script = dir / "script";
  std::ofstream(script) << "@popup\n@submenu\n@popup\n@dump\n";
  ScopedEnv transcriptEnv("MERLEDIT_TRANSCRIPT", transcript.c_str());
  ScopedEnv scriptEnv("MERLEDIT_SCRIPT", script.c_str());
  ScopedEnv extensionEnv("MERLEDIT_EXTENSION", nullptr);  // L4MERL
  ScopedEnv ui("MERL_UI", "headless");
  merl::testing::CommandProcess editor("editor/MERLEDIT");
  const int status = editor.wait(std::chrono::seconds(120));
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  // The commands the extension issued in each of its calls (the editor's own MERL commands that
  // made the calls left out), item ids left out.
  std::vector<std::vector<std::string>> calls(1);
  std::ifstream file(transcript);
  const std::regex id("MENUCHECK\\.[0-9]+");
  for (std::string line; std::getline(file, line);) {
    if (line.starts_with("{\"extension\":")) {
      calls.back().insert(calls.back().begin(), line.substr(0, line.find(",\"result\":")));
      calls.emplace_back();
    } else if (line.starts_with("{\"command\":") && !line.starts_with("{\"command\":\"MERL ")) {
      calls.back().push_back(
          std::regex_replace(line.substr(0, line.find(",\"element\":")), id, "MENUCHECK.#"));
    }
  }
  ASSERT_GE(calls.size(), 6u);
  const std::string& current = systems[1];
  // The set-up at the editor's start (reason 1) does not complete it: Z INIT runs it again.
  const std::vector<std::string> setUp = {
      issued("SET TIMEOUT", "-1"),
      issued("SET GLOBAL.MERLINSTALLDIR",
             (merl::programDir().parent_path() / "share" / "merl").string())};
  std::vector<std::string> started = {"{\"extension\":\"\",\"reason\":1"};
  started.insert(started.end(), setUp.begin(), setUp.end());
  EXPECT_EQ(calls[0], started);
  EXPECT_EQ(
      calls[1],
      (std::vector<std::string>{
          "{\"extension\":\"Z INIT\",\"reason\":2", setUp[0], setUp[1],
          issued("SET", "POPUPINIT MERL Z POPUP"), issued("SET", "ACTIONBAR.KD_OPTIONS.Systems. ;"),
          issued("SET", "HELP. 16128"), issued("SET", "SUBMENUINIT. MERL Z SUBMENU"),
          issued("SET", "ACTION.F4 MERL 1"), issued("CMD H", current)}));

  std::vector<std::string> popup = {"{\"extension\":\"Z POPUP\",\"reason\":2",
                                    issued("SET", "POPUPMENU.SEPARATOR ; "),
                                    issued("SET", "POPUPMENU.LOCAL MERL < LOCAL"), check("OFF")};
  std::vector<std::string> submenu = {
      "{\"extension\":\"Z SUBMENU\",\"reason\":2",
      issued("SET", "ACTIONBAR.KD_OPTIONS.Systems.LOCAL MERL < LOCAL"), check("OFF")};
  std::vector<std::string> popupAgain = {"{\"extension\":\"Z POPUP\",\"reason\":2", check("OFF")};
  for (std::size_t i = 1; i < systems.size(); ++i) {
    const std::string mark = check(systems[i] == current ? "ON" : "OFF");
    popup.insert(popup.end(),
                 {issued("SET", "POPUPMENU." + systems[i] + " MERL < " + systems[i]), mark});
    submenu.insert(submenu.end(), {issued("SET", "ACTIONBAR.KD_OPTIONS.Systems." + systems[i] +
                                                     " MERL < " + systems[i]),
                                   mark});
    popupAgain.push_back(mark);
  }
  EXPECT_EQ(calls[2], popup);
  EXPECT_EQ(calls[3], submenu);
  EXPECT_EQ(calls[4], popupAgain) << "the items stay, the separator too";
}

// The feedback path's line: MERLEDIT /C MERL D with a system, a blank command and its list file,
// which fills the command-shell document and is deleted.
TEST(MerleditWithExtension, ShellLogLineFillsTheShellDocumentFromItsLogFile) {
  const fs::path dir = merl::testing::freshTestDirectory("merledit-shell-");
  const fs::path transcript = dir / "transcript.jsonl";
  const fs::path script = dir / "script";
  const fs::path log = dir / "list.log";
  std::ofstream(script) << "@dump\n";
  std::ofstream(log, std::ios::binary) << "CRTPF done\r\n\r\nlast";
  ScopedEnv transcriptEnv("MERLEDIT_TRANSCRIPT", transcript.c_str());
  ScopedEnv scriptEnv("MERLEDIT_SCRIPT", script.c_str());
  ScopedEnv extensionEnv("MERLEDIT_EXTENSION", nullptr);  // L4MERL
  ScopedEnv ui("MERL_UI", "headless");
  merl::testing::CommandProcess editor("editor/MERLEDIT",
                                       {"/C", "MERL", "D", "MYSRV", " ", log.string()});
  const int status = editor.wait(std::chrono::seconds(120));
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_FALSE(fs::exists(log)) << "the extension deletes the list file";

  std::ifstream file(transcript);
  std::string shell;
  std::string all;
  std::vector<std::string> commands;
  for (std::string line; std::getline(file, line);) {
    all += line.substr(0, 200) + "\n";
    if (line.starts_with("{\"document\":\"Command Shell Log\"")) shell = line;
    if (line.starts_with("{\"command\":\"CMD "))
      commands.push_back(line.substr(0, line.find(",\"element\":")));
  }
  EXPECT_NE(shell.find("\"lines\":[\"\",\"CRTPF done\",\"\",\"last\"]"), std::string::npos) << all;
  EXPECT_NE(shell.find("\"classes\":[\"\",\"DATA LOG\",\"DATA LOG\",\"DATA LOG\"]"),
            std::string::npos)
      << shell;
  EXPECT_EQ(commands, (std::vector<std::string>{issued("CMD H", "MYSRV"), issued("CMD E", "")}))
      << all;
}

// Runs MERLEDIT with the extension and the script (ending with "@crash" when `crashes`); the
// commands of its transcript that begin with `prefix`, each as issued() gives it.
std::vector<std::string> editorRun(const fs::path& dir, const std::string& script,
                                   const std::string& prefix, bool crashes = false) {
  const fs::path transcript = dir / "transcript.jsonl";
  fs::remove(transcript);
  std::ofstream(dir / "script") << script;
  ScopedEnv transcriptEnv("MERLEDIT_TRANSCRIPT", transcript.c_str());
  ScopedEnv scriptEnv("MERLEDIT_SCRIPT", (dir / "script").c_str());
  ScopedEnv extensionEnv("MERLEDIT_EXTENSION", nullptr);  // L4MERL
  ScopedEnv ui("MERL_UI", "headless");
  merl::testing::CommandProcess editor("editor/MERLEDIT");
  const int status = editor.wait(std::chrono::seconds(120));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == (crashes ? 3 : 0)) << status;
  std::vector<std::string> commands;
  std::ifstream file(transcript);
  for (std::string line; std::getline(file, line);)
    if (line.starts_with("{\"command\":\"" + prefix))
      commands.push_back(line.substr(0, line.find(",\"element\":")));
  return commands;
}

TEST(MerleditWithExtension, EndOfSessionKeepsTheSixEditorSettingsForTheNextStart) {
  merl::request::testing::UnreachableDaemon daemon;  // no alias, and no daemon started
  const fs::path dir = merl::testing::freshTestDirectory("merledit-end-");
  const std::vector<std::string> settings = {
      "GLOBAL.RESEQOPT_AUTO ON",    "GLOBAL.RESEQOPT_INCR 10",  "GLOBAL.RESEQOPT_START 100",
      "GLOBAL.SIGNATUR_ENABLE YES", "GLOBAL.SIGNATUR_SIG JD 1", "GLOBAL.FIELDS OFF"};
  std::string script;
  for (const std::string& setting : settings) script += "SET " + setting + "\n";
  script += "MERL Q\n";
  const std::vector<std::string> closed = editorRun(dir, script, "LIST");
  EXPECT_EQ(closed, std::vector<std::string>{issued("LIST", "CLOSE")});

  // The next start: its first call gives the settings back, in their order, before its own.
  const std::vector<std::string> restored = editorRun(dir, "", "SET");
  std::vector<std::string> expected;
  for (const std::string& setting : settings) expected.push_back(issued("SET", setting));
  expected.push_back(issued("SET TIMEOUT", "-1"));
  ASSERT_GE(restored.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(restored.begin(), restored.begin() + 7), expected);
}

// The editor's main road: a host member loaded, edited, saved back and closed.
TEST(MerleditWithExtension, AHostMemberIsLoadedEditedSavedAndClosed) {
  MemberHost host;
  const std::string member = "MYLIB/QRPGSRC(ROAD)";
  host.seed(member,
            {{100, 230101, MemberHost::text("FIRST")}, {200, 230101, MemberHost::text("SECOND")}},
            "RPG");
  ASSERT_TRUE(host.start()) << host.failure();
  const fs::path dir = merl::testing::freshTestDirectory("merledit-road-");
  ScopedEnv tmpEnv("MERLTMPDIR", dir.c_str());
  const std::string name = "<" + std::string(MemberHost::kServer) + ">" + member;
  const std::vector<std::string> merl = editorRun(dir,
                                                  "MERL L " + name +
                                                      "\n@line 1\nINSERT 000150000000ADDED\n"
                                                      "@line 3\nDELETE\nMERL S\nQUIT\n@dump\n",
                                                  "");
  std::string all;
  for (const auto& line : merl) all += line + "\n";
  EXPECT_NE(all.find("{\"command\":\"LXKDIT LX\""), std::string::npos) << all;
  const auto records = host.records(member);
  ASSERT_TRUE(records);
  std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> lines;
  for (const merl::hostsim::SourceRecord& record : *records)
    lines.emplace_back(record.sequence, record.data);
  EXPECT_EQ(lines,
            (decltype(lines){{100, MemberHost::text("FIRST")}, {150, MemberHost::text("ADDED")}}))
      << all.substr(all.find("MERL L"));
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().filename() != "script" && entry.path().filename() != "transcript.jsonl")
      left.push_back(entry.path().filename().string());
  EXPECT_TRUE(left.empty()) << "the closed member's copy is gone: " << left.front();
}

// The lines of the run's transcript (editorRun) that begin with `start`.
std::vector<std::string> transcriptLines(const fs::path& dir, const std::string& start) {
  std::vector<std::string> found;
  std::ifstream file(dir / "transcript.jsonl");
  for (std::string line; std::getline(file, line);)
    if (line.starts_with(start)) found.push_back(line);
  return found;
}

// Command R as the Save-As dialog runs it, then the save: a local document takes a member that
// does not exist yet, and the save creates it.
TEST(MerleditWithExtension, ALocalDocumentGivenANewMembersNameCreatesItWhenSaved) {
  MemberHost host;
  ASSERT_TRUE(host.start()) << host.failure();
  const fs::path dir = merl::testing::freshTestDirectory("merledit-retarget-");
  ScopedEnv tmpEnv("MERLTMPDIR", dir.c_str());
  const fs::path file = dir / "new.txt";
  std::ofstream(file) << "FIRST\nSECOND\n";
  const std::string member = "MYLIB/QRPGSRC(CREATED)";
  const std::string name = "<" + std::string(MemberHost::kServer) + ">" + member;
  const std::vector<std::string> named = editorRun(
      dir, "MERL L " + file.string() + "\nMERL R " + name + "\nMERL S\n", "LXKDIT SET NAME");
  EXPECT_EQ(named, std::vector<std::string>{issued("LXKDIT SET NAME", name)});
  const auto retargeted = transcriptLines(dir, "{\"extension\":\"R ");
  ASSERT_EQ(retargeted.size(), 1u);
  EXPECT_NE(retargeted[0].find("\"result\":0"), std::string::npos) << retargeted[0];
  const auto records = host.records(member);
  ASSERT_TRUE(records.has_value());
  std::vector<std::vector<std::uint8_t>> lines;
  for (const merl::hostsim::SourceRecord& record : *records) lines.push_back(record.data);
  EXPECT_EQ(lines, (std::vector<std::vector<std::uint8_t>>{MemberHost::text("FIRST"),
                                                           MemberHost::text("SECOND")}));
}

// A member that another job locks between the check and the lock: the document, its auto-save
// entry and the other job's lock stay as they were.
TEST(MerleditWithExtension, AMemberLockedByAnotherJobIsRefusedAndTheAutosaveEntryStays) {
  MemberHost host;
  const std::string member = "MYLIB/QRPGSRC(HELD)";
  host.seed(member, {{100, 230101, MemberHost::text("HELD")}}, "RPG");
  // The host's check passes the member once, as if the other job took it just after.
  std::ofstream(host.dir() / "faults") << "language=4 return-code=0 times=1\n";
  ASSERT_TRUE(host.start()) << host.failure();
  ASSERT_EQ(host.lockAsAnotherJob(member), 0);
  const fs::path dir = merl::testing::freshTestDirectory("merledit-retarget-held-");
  const fs::path file = dir / "kept.txt";
  std::ofstream(file) << "KEPT\n";
  const std::string name = "<" + std::string(MemberHost::kServer) + ">" + member;
  // The run ends without closing the document, which would take its entry along.
  const std::vector<std::string> named =
      editorRun(dir, "MERL L " + file.string() + "\nMERL R " + name + "\n@dump\n@crash\n",
                "LXKDIT SET NAME", true);
  EXPECT_TRUE(named.empty());
  const auto retargeted = transcriptLines(dir, "{\"extension\":\"R ");
  ASSERT_EQ(retargeted.size(), 1u);
  EXPECT_NE(retargeted[0].find("\"result\":1"), std::string::npos) << retargeted[0];
  const auto boxes = transcriptLines(dir, "{\"box\":");
  ASSERT_FALSE(boxes.empty());
  EXPECT_NE(boxes.back().find("RC = 298"), std::string::npos) << boxes.back();
  EXPECT_NE(boxes.back().find(member), std::string::npos) << boxes.back();
  const auto documents =
      transcriptLines(dir, "{\"document\":" + merl::editor::jsonString(file.string()));
  EXPECT_EQ(documents.size(), 1u) << "the document keeps its name";
  EXPECT_EQ(host.lockHolder(member), MemberHost::kOtherServer);
  // The entries of the two names in the extension's settings: folder and file name.
  MERLProfile settings("Application settings", "KTXCMERL.INI", 0);
  const std::string kept = "AUTONAME\\" + dir.string();
  ASSERT_TRUE(settings.containsKey("kept.txt", kept.c_str()));
  EXPECT_FALSE(std::string(settings.textWithKey("kept.txt", kept.c_str())).empty());
  EXPECT_FALSE(settings.containsKey("QRPGSRC(HELD)", "AUTONAME\\<MERLHOST>MYLIB"));
}

}  // namespace
