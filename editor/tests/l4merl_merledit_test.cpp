// MERLEDIT with the extension as the editor runs it, against the daemon's active servers of the
// simulated host: the menus' set-up at the editor's start (Z INIT), the pop-up menu and the
// Options submenu as the editor opens them (Z POPUP, Z SUBMENU); the editor settings that the end
// of one session keeps for the next.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "editor/document/autosave_entry.h"
#include "editor/messages/settings_messages.h"
#include "editor/tests/issued_command.h"
#include "platform/testing/command_process.h"
#include "platform/testing/current_directory.h"
#include "platform/testing/object_folder_files.h"
#include "platform/testing/scoped_env.h"
#include "platform/testing/test_directory.h"
#include "platform/testing/wait_until.h"
#include "request/testing/member_host.h"
#include "request/testing/unreachable_daemon.h"
#include "tools/console/tests/merlsrv_run.h"
#include "utility/settings/merl_profile.h"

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
// lines of its transcript.
std::vector<std::string> editorTranscript(const fs::path& dir, const std::string& script,
                                          bool crashes = false) {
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
  std::vector<std::string> lines;
  std::ifstream file(transcript);
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return lines;
}

// The same; the commands of its transcript that begin with `prefix`, each as issued() gives it.
std::vector<std::string> editorRun(const fs::path& dir, const std::string& script,
                                   const std::string& prefix, bool crashes = false) {
  std::vector<std::string> commands;
  for (const std::string& line : editorTranscript(dir, script, crashes))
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

// A folder of named objects that others may reach: every call of the extension fails, naming
// the folder and what is wrong on the message line, and nothing in the folder is removed.
TEST(MerleditWithExtension, AFolderOfNamedObjectsThatOthersMayReachIsRefused) {
  const fs::path dir = merl::testing::freshTestDirectory("merledit-objects-");
  const fs::path objects = dir / "objects";
  fs::create_directories(objects);
  ::chmod(objects.c_str(), 0700);
  ScopedEnv objectsEnv("MERL_SHM_DIR", objects.c_str());
  merl::request::testing::UnreachableDaemon daemon;  // should the folder be used: start none
  // Put there after this process's own first use of the folder, whose clean-up would take the
  // stale object.
  std::vector<fs::path> kept = merl::testing::putFilesOfOthers(objects);
  kept.push_back(objects / merl::testing::kStaleObjectFile);
  merl::testing::writeStaleObject(kept.back());
  ::chmod(objects.c_str(), 0777);

  const std::vector<std::string> messages = merl::extension::testing::parametersOf(
      editorTranscript(dir, "MERL L <MYSRV>MYLIB/QRPGSRC(HELLO)\n@dump\n"), "MSG");
  ASSERT_GE(messages.size(), 2u) << "the start and the load";
  for (const std::string& message : messages) {
    EXPECT_TRUE(message.starts_with("L4MERL: ")) << message;
    EXPECT_TRUE(merl::testing::namesRefusedFolder(message, objects, 0777)) << message;
  }
  EXPECT_EQ(merl::testing::missingFiles(kept), std::vector<std::string>{});
}

// MERLEDIT with the extension, told its script one step at a time on its standard input, so
// that the host and the settings can be looked at between the steps.
class SteppedEditor {
 public:
  explicit SteppedEditor(const fs::path& dir) : transcript_(dir / "transcript.jsonl") {}

  // Runs the script lines (each ending in a newline) and waits until they have run: a marker
  // command sent after them shows in the transcript. The transcript lines they wrote.
  std::vector<std::string> step(const std::string& lines) {
    const std::string marker = "MSG step " + std::to_string(++steps_);
    editor_.send(lines + marker);
    std::vector<std::string> written;
    const bool ran = merl::testing::waitUntil(
        [&] {
          written.clear();
          std::ifstream file(transcript_);
          std::size_t number = 0;
          for (std::string line; std::getline(file, line); ++number) {
            if (number < seen_) continue;
            written.push_back(line);
            if (line.starts_with("{\"command\":\"" + marker + "\"")) return true;
          }
          return false;
        },
        std::chrono::seconds(60));
    EXPECT_TRUE(ran) << "the editor did not run: " << lines;
    seen_ += written.size();
    return written;
  }
  // Ends the script after the last lines: the editor closes what is still open and ends (or
  // ends at once on "@crash"). Its wait status.
  int end(const std::string& last = "") {
    if (!last.empty()) editor_.send(last);
    editor_.closeInput();
    return editor_.wait(std::chrono::seconds(60));
  }
  pid_t pid() const { return editor_.pid(); }

 private:
  const fs::path transcript_;
  ScopedEnv transcriptEnv_{"MERLEDIT_TRANSCRIPT", transcript_.c_str()};
  ScopedEnv scriptEnv_{"MERLEDIT_SCRIPT", "/dev/stdin"};
  ScopedEnv extensionEnv_{"MERLEDIT_EXTENSION", nullptr};  // L4MERL
  ScopedEnv ui_{"MERL_UI", "headless"};
  merl::testing::CommandProcess editor_{"editor/MERLEDIT"};
  std::size_t seen_ = 0;
  int steps_ = 0;
};

// The lines of the current document in a dump of the editor, as the transcript holds them
// (a JSON array); empty when the step dumped none.
std::string dumpedLines(const std::vector<std::string>& written) {
  for (const std::string& line : written) {
    if (!line.starts_with("{\"document\":") || line.find("\"current\":true") == std::string::npos)
      continue;
    const std::size_t from = line.find("\"lines\":");
    return line.substr(from + 8, line.find(",\"classes\":") - from - 8);
  }
  return {};
}

std::string joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& line : lines) all += line + "\n";
  return all;
}

// The parameters of the commands `command` of a group.
std::vector<std::string> parametersIn(const std::vector<std::string>& group,
                                      const std::string& command) {
  std::vector<std::string> issuedLines;
  for (const std::string& line : group)
    issuedLines.push_back(line.substr(0, line.find(",\"element\":")));
  return merl::extension::testing::parametersOf(issuedLines, command);
}

// The files the document's auto-save entry holds, in their order.
std::vector<std::string> keptFiles(const std::string& document) {
  const merl::extension::AutoNameEntry entry = merl::extension::autoNameKey(document);
  MERLProfile settings(merl::extension::kApplicationSettings, merl::extension::kProfileFile, 0);
  if (!settings.containsKey(entry.key.c_str(), entry.application.c_str())) return {};
  std::vector<std::string> files;
  for (const merl::extension::KeptText& text : merl::extension::decodeKeptTexts(
           settings.textWithKey(entry.key.c_str(), entry.application.c_str())))
    files.push_back(text.file);
  return files;
}

// The file the extension registered for the document; empty when none is.
std::string autoSaveEntry(const std::string& document) {
  const std::vector<std::string> files = keptFiles(document);
  return files.empty() ? std::string{} : files.front();
}

// The files a test's run left in its directory, besides the script, its transcript and `kept`.
std::vector<std::string> leftIn(const fs::path& dir, const std::vector<std::string>& kept = {}) {
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name != "script" && name != "transcript.jsonl" &&
        std::find(kept.begin(), kept.end(), name) == kept.end())
      left.push_back(name);
  }
  return left;
}

using Records = std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>>;
Records recordsOf(const MemberHost& host, const std::string& member) {
  Records lines;
  if (const auto records = host.records(member))
    for (const merl::hostsim::SourceRecord& record : *records)
      lines.emplace_back(record.sequence, record.data);
  return lines;
}

// The editor's main flow: a host member loaded, edited, saved back, refused after another job's
// change, closed and opened again; another member browsed; a missing member created. The lock and
// the local settings after every step. Through a classic server and through one the daemon serves.
class MerleditVariant : public ::testing::TestWithParam<const char*> {};
INSTANTIATE_TEST_SUITE_P(Variants, MerleditVariant,
                         ::testing::Values(MemberHost::kServer, MemberHost::kServedServer),
                         [](const auto& variant) { return std::string(variant.param); });

TEST_P(MerleditVariant, AHostMemberIsLoadedEditedSavedAndClosed) {
  MemberHost host;
  const std::string member = "MYLIB/QRPGSRC(ROAD)";
  const std::string browsed = "MYLIB/QRPGSRC(LOOKED)";
  const std::string created = "MYLIB/QRPGSRC(NEWONE)";
  for (const std::string& seeded : {member, browsed})
    host.seed(seeded,
              {{100, 230101, MemberHost::text("FIRST")}, {200, 230101, MemberHost::text("SECOND")}},
              "RPG");
  ASSERT_TRUE(host.start()) << host.failure();
  const fs::path dir = merl::testing::freshTestDirectory("merledit-variant-");
  ScopedEnv tmpEnv("MERLTMPDIR", dir.c_str());
  const auto named = [](const std::string& name) {
    return "<" + std::string(GetParam()) + ">" + name;
  };
  SteppedEditor editor(dir);

  // Opened for editing: locked, its copy registered for auto-save.
  std::vector<std::string> written = editor.step("MERL L " + named(member) + "\n");
  EXPECT_NE(joined(written).find("{\"command\":\"LXKDIT LX\""), std::string::npos)
      << joined(written);
  // The host job that holds the member for this editor (on the classic variant, the server's own).
  const std::string job = host.lockHolder(member);
  EXPECT_FALSE(job.empty());
  if (GetParam() == MemberHost::kServer) {
    EXPECT_EQ(job, MemberHost::kServer);
  }
  const std::string autoSave = autoSaveEntry(named(member));
  EXPECT_FALSE(autoSave.empty());

  // Edited and saved: the host holds the document's lines, the lock is kept, and the auto-save
  // file written meanwhile is gone.
  const std::string stamp = host.stamp(member);
  written = editor.step("@line 1\nINSERT 000150000000ADDED\n@line 3\nDELETE\n@autosave\nMERL S\n");
  EXPECT_EQ(recordsOf(host, member),
            (Records{{100, MemberHost::text("FIRST")}, {150, MemberHost::text("ADDED")}}))
      << joined(written);
  EXPECT_NE(host.stamp(member), stamp);
  EXPECT_EQ(host.lockHolder(member), job);
  EXPECT_FALSE(fs::exists(autoSave));

  // Another job changes the member: the save is refused with 286 naming it, the auto-save file
  // stays and the host keeps the other job's text.
  ASSERT_EQ(host.changeAsAnotherJob(member, {"OTHER"}), 0);
  const Records changed = recordsOf(host, member);
  ASSERT_EQ(changed.size(), 1u);
  written = editor.step("@line 1\nINSERT 000160000000MINE\n@autosave\nMERL S\n");
  const std::string all = joined(written);
  EXPECT_NE(all.find("{\"box\":\"KTX"), std::string::npos) << all;
  EXPECT_NE(all.find("RC = 286"), std::string::npos) << all;
  EXPECT_NE(all.find("ROAD"), std::string::npos) << all;
  EXPECT_NE(all.find("{\"command\":\"MSG\",\"parameter\":\"286\""), std::string::npos) << all;
  EXPECT_TRUE(fs::exists(autoSave));
  EXPECT_EQ(recordsOf(host, member), changed);
  const std::string mine = dumpedLines(editor.step("@dump\n"));

  // Closed: the lock goes, but the local copy holds the only text with the refused edit: it
  // stays, its auto-save entry names it, and the message line says where it is.
  written = editor.step("QUIT\n");
  EXPECT_EQ(host.lockHolder(member), "");
  const std::string kept = autoSaveEntry(named(member));
  ASSERT_FALSE(kept.empty()) << joined(written);
  EXPECT_EQ(fs::path(kept).parent_path(), dir);
  EXPECT_EQ(leftIn(dir), std::vector<std::string>{fs::path(kept).filename().string()});
  EXPECT_NE(joined(written).find(issued("MSG", named(member) +
                                                   " was not saved on the host: its text is "
                                                   "kept in " +
                                                   kept + " for its next open.")),
            std::string::npos)
      << joined(written);

  // Opened again in the same run: locked again. The member changed on the host after the text
  // was kept: the message line says so and where the text is, the document shows the host's
  // text, and saved, the host keeps the other job's; the kept copy stays, with its entry.
  written = editor.step("MERL L " + named(member) + "\n@dump\n");
  EXPECT_NE(dumpedLines(written), mine) << joined(written);
  EXPECT_NE(joined(written).find(issued(
                "MSG", named(member) + " changed on the host since its text was kept in " + kept +
                           ": the document shows the host's text, and the kept text stays in "
                           "that file.")),
            std::string::npos)
      << joined(written);
  EXPECT_EQ(joined(written).find("restored"), std::string::npos) << joined(written);
  EXPECT_EQ(host.lockHolder(member), job);
  editor.step("MERL S\n");
  EXPECT_EQ(recordsOf(host, member), changed);
  std::ifstream keptText(kept);
  EXPECT_NE(std::string(std::istreambuf_iterator<char>(keptText), {}).find("MINE"),
            std::string::npos);
  EXPECT_EQ(keptFiles(named(member)).front(), kept);

  // The user deleted the kept copy: the next open says nothing of it, and its entry goes.
  editor.step("QUIT\n");
  ASSERT_TRUE(fs::remove(kept));
  written = editor.step("MERL L " + named(member) + "\n");
  EXPECT_EQ(parametersIn(written, "MSG"), std::vector<std::string>{});
  const std::vector<std::string> entry = keptFiles(named(member));
  EXPECT_EQ(std::find(entry.begin(), entry.end(), kept), entry.end());

  // Another member opened for browsing: no lock, no auto-save entry, a read-only document.
  written = editor.step("MERL L " + named(browsed) + " /V\n@dump\n");
  EXPECT_EQ(dumpedLines(written), "[\"000100230101FIRST\",\"000200230101SECOND\"]")
      << joined(written);
  EXPECT_EQ(host.lockHolder(browsed), "");
  EXPECT_EQ(autoSaveEntry(named(browsed)), "");
  std::string dumped;
  for (const std::string& line : written) dumped += line + "\n";
  EXPECT_NE(dumped.find("\"BROWSE\":\"ON\""), std::string::npos) << dumped;
  EXPECT_NE(dumped.find("\"READONLY\":\"ON\""), std::string::npos) << dumped;
  EXPECT_NE(dumped.find(issued("SET RECENTFILECMD", "MERL L " + named(browsed) + "  /V")),
            std::string::npos)
      << dumped;

  // A missing member: an empty document, nothing fetched; typed into and saved, it is created.
  written = editor.step("MERL L " + named(created) + "\n@dump\n");
  EXPECT_EQ(dumpedLines(written), "[\"\"]") << joined(written);
  EXPECT_EQ(joined(written).find("SUBMIT NONE SYNCH"), std::string::npos) << joined(written);
  written = editor.step("@line 1\nSET CONTENT 000100000000MADE HERE\nMERL S\n");
  EXPECT_EQ(recordsOf(host, created), (Records{{100, MemberHost::text("MADE HERE")}}))
      << joined(written);

  // The end of the editor closes every document: no lock and no copy is left.
  const int status = editor.end();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  for (const std::string& each : {member, browsed, created}) EXPECT_EQ(host.lockHolder(each), "");
  EXPECT_EQ(leftIn(dir), std::vector<std::string>{});
}

// A member opened and saved unchanged: the host's records stay equal byte for byte (trailing
// blanks, a byte without a character of its own, a double-byte run on a double-byte job with the
// editor and the daemon on code page 932).
struct UnchangedCase {
  const char* server;
  const char* codePage;
  std::vector<merl::hostsim::SourceRecord> records;
};
void PrintTo(const UnchangedCase& c, std::ostream* out) { *out << c.server; }
class MerleditUnchanged : public ::testing::TestWithParam<UnchangedCase> {};
INSTANTIATE_TEST_SUITE_P(
    Jobs, MerleditUnchanged,
    ::testing::Values(UnchangedCase{MemberHost::kServer,
                                    "1252",
                                    {{100, 230101, MemberHost::text("C  ONE   ")},
                                     {200, 230102, {0xC3, 0x40, 0x3F, 0xC1}}}},
                      UnchangedCase{
                          MemberHost::kDoubleByteServer,
                          "932",
                          {{100, 230101, {0xC1, 0x0E, 0x44, 0x81, 0x0F, 0xC2, 0x40, 0x40}},
                           {200, 230102, {0xC3, 0x40, 0x3F, 0xC1}}}}),
    [](const auto& job) { return std::string(job.param.server); });

TEST_P(MerleditUnchanged, AMemberSavedUnchangedStaysByteForByte) {
  const UnchangedCase& c = GetParam();
  ScopedEnv page("MERL_ANSI_CODEPAGE", c.codePage);  // for the daemon and the editor
  MemberHost host;
  const std::string member = "MYLIB/QRPGSRC(SAME)";
  host.seed(member, c.records, "RPG");
  ASSERT_TRUE(host.start()) << host.failure();
  const fs::path dir = merl::testing::freshTestDirectory("merledit-same-");
  ScopedEnv tmpEnv("MERLTMPDIR", dir.c_str());
  const std::string stamp = host.stamp(member);
  const std::vector<std::string> issuedNow =
      editorRun(dir, "MERL L <" + std::string(c.server) + ">" + member + "\nMERL S\nQUIT\n", "");
  const std::string all = joined(issuedNow);
  EXPECT_NE(all.find(issued("MSG", member + " was saved.")), std::string::npos) << all;
  // The editor opened the copy as a double-byte editor does, or not.
  EXPECT_EQ(all.find("/SOSI MAINTAIN") != std::string::npos, std::string(c.codePage) == "932")
      << all;
  EXPECT_NE(host.stamp(member), stamp) << "the member was put";
  EXPECT_EQ(host.records(member), c.records);
}

// The simulated host holding one member of one record ("FIRST"), and the editor's temporary
// directory.
class MerleditOneMember : public ::testing::Test {
 protected:
  void SetUp() override {
    host_.seed(member_, {{100, 230101, MemberHost::text("FIRST")}}, "RPG");
    ASSERT_TRUE(host_.start()) << host_.failure();
  }
  MemberHost host_;
  const std::string member_ = "MYLIB/QRPGSRC(ONE)";
  const fs::path dir_ = merl::testing::freshTestDirectory("merledit-one-");
  ScopedEnv tmpEnv_{"MERLTMPDIR", dir_.c_str()};
};

// The same, through a classic server and through one the daemon serves.
class MerleditOneMemberVariant : public MerleditOneMember,
                                 public ::testing::WithParamInterface<const char*> {};
INSTANTIATE_TEST_SUITE_P(Variants, MerleditOneMemberVariant,
                         ::testing::Values(MemberHost::kServer, MemberHost::kServedServer),
                         [](const auto& variant) { return std::string(variant.param); });

// A kept text of a member that nobody changed since: an editor saved the member, went on and
// ended without closing it. The next open brings its text back without a warning, and an open
// after that finds nothing to tell.
TEST_P(MerleditOneMemberVariant, ATextOfAMemberNobodyChangedComesBackWithoutWarning) {
  const std::string name = "<" + std::string(GetParam()) + ">" + member_;
  {
    SteppedEditor crashing(dir_);
    crashing.step("MERL L " + name + "\n@line 1\nINSERT 000150000000SAVED\nMERL S\n@line 2\n" +
                  "INSERT 000160000000UNSAVED\n@autosave\n");
    ASSERT_EQ(recordsOf(host_, member_).size(), 2u);
    ASSERT_NE(crashing.end("@crash"), 0);
  }
  fs::remove(dir_ / "transcript.jsonl");
  SteppedEditor next(dir_);
  std::vector<std::string> written = next.step("MERL L " + name + "\n@dump\nQUIT\n");
  EXPECT_EQ(dumpedLines(written),
            "[\"000100230101FIRST\",\"000150000000SAVED\",\"000160000000UNSAVED\"]")
      << joined(written);
  EXPECT_EQ(parametersIn(written, "MSG"),
            std::vector<std::string>{name + " was restored from its autosave file."});
  written = next.step("MERL L " + name + "\n@dump\n");
  EXPECT_EQ(dumpedLines(written), "[\"000100230101FIRST\",\"000150000000SAVED\"]")
      << joined(written);
  EXPECT_EQ(parametersIn(written, "MSG"), std::vector<std::string>{});
  EXPECT_EQ(next.end(), 0);
}

// A member saved under a local name keeps its origin: MERLSRV PUT of that file passes the stamp
// check, and is refused after another job's change. A local document reloads from its file.
TEST_F(MerleditOneMember, ALocalCopyCarriesItsOriginAndALocalDocumentReloads) {
  MemberHost& host = host_;
  const std::string& member = member_;
  const fs::path& dir = dir_;
  const fs::path scratch = dir / "scratch";
  fs::create_directories(scratch);
  const std::string copy = (scratch / "payroll.rpg").string();
  SteppedEditor editor(dir);
  editor.step("MERL L <" + std::string(MemberHost::kServer) + ">" + member +
              "\n@line 1\nINSERT 000150000000LOCAL\nMERL S " + copy + "\nQUIT\n");
  EXPECT_EQ(recordsOf(host, member), (Records{{100, MemberHost::text("FIRST")}}))
      << "only the local copy was written";
  EXPECT_EQ(host.lockHolder(member), "");

  const auto put = merl::console::testing::runMerlsrv({"PUT", MemberHost::kServer, copy});
  EXPECT_EQ(put.status, 0) << ::testing::PrintToString(put.lines);
  EXPECT_EQ(recordsOf(host, member),
            (Records{{100, MemberHost::text("FIRST")}, {150, MemberHost::text("LOCAL")}}));
  ASSERT_EQ(host.changeAsAnotherJob(member, {"THEIRS"}), 0);
  const Records theirs = recordsOf(host, member);
  const auto refused = merl::console::testing::runMerlsrv({"PUT", MemberHost::kServer, copy});
  EXPECT_NE(refused.status, 0) << ::testing::PrintToString(refused.lines);
  EXPECT_EQ(recordsOf(host, member), theirs);

  // The copy opened as a local document, changed on disk and reloaded with U.
  editor.step("MERL L " + copy + "\n");
  std::ofstream(copy, std::ios::trunc) << "000100000000CHANGED ON DISK\n";
  const std::vector<std::string> written = editor.step("MERL U\n@dump\n");
  EXPECT_EQ(dumpedLines(written), "[\"000100000000CHANGED ON DISK\"]") << joined(written);
  const int status = editor.end();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// An editor that ended without closing its member left the auto-save file: the next open of the
// member restores its text from it and says so, and the file and its settings go.
TEST_F(MerleditOneMember, TheNextOpenRestoresWhatACrashedEditorLeft) {
  MemberHost& host = host_;
  const std::string& member = member_;
  const fs::path& dir = dir_;
  const std::string name = "<" + std::string(MemberHost::kServer) + ">" + member;
  std::string autoSave;
  {
    SteppedEditor crashing(dir);
    crashing.step("MERL L " + name + "\n@line 1\nINSERT 000150000000UNSAVED\n@autosave\n");
    autoSave = autoSaveEntry(name);
    ASSERT_TRUE(fs::exists(autoSave));
    const int status = crashing.end("@crash");
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << status;
  }
  EXPECT_EQ(recordsOf(host, member), (Records{{100, MemberHost::text("FIRST")}}));

  fs::remove(dir / "transcript.jsonl");
  SteppedEditor next(dir);
  const std::vector<std::string> written = next.step("MERL L " + name + "\n@dump\n");
  std::string all;
  for (const std::string& line : written) all += line + "\n";
  EXPECT_EQ(dumpedLines(written), "[\"000100230101FIRST\",\"000150000000UNSAVED\"]") << all;
  EXPECT_NE(all.find(issued("MSG", name + " was restored from its autosave file.")),
            std::string::npos)
      << all;
  EXPECT_FALSE(fs::exists(autoSave));
  MERLProfile fileSettings(merl::extension::kFileSettings, merl::extension::kProfileFile, 0);
  EXPECT_FALSE(fileSettings.containsApplication(autoSave.c_str()));
  const int status = next.end();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// An entry written before stamps were kept, naming a kept copy that has gone since: the open
// whose new copy takes that name neither says it restored anything nor deletes its own copy,
// and the entry no longer names the file.
TEST_F(MerleditOneMember, AnOldEntryNamingTheNewCopysNameLeavesTheCopyAlone) {
  const std::string name = "<" + std::string(MemberHost::kServer) + ">" + member_;
  const std::string gone = (dir_ / "Q0000001.600").string();
  {
    const merl::extension::AutoNameEntry entry = merl::extension::autoNameKey(name);
    MERLProfile settings(merl::extension::kApplicationSettings, merl::extension::kProfileFile, 0);
    settings.setText(entry.key.c_str(), gone, entry.application.c_str());
  }
  SteppedEditor editor(dir_);
  const std::vector<std::string> written = editor.step("MERL L " + name + "\n@dump\n");
  const std::vector<std::string> opened = parametersIn(written, "LXKDIT LX");
  ASSERT_EQ(opened.size(), 1u) << joined(written);
  EXPECT_TRUE(opened[0].starts_with(gone + " ")) << opened[0];
  EXPECT_EQ(parametersIn(written, "MSG"), std::vector<std::string>{});
  EXPECT_EQ(dumpedLines(written), "[\"000100230101FIRST\"]") << joined(written);
  EXPECT_TRUE(fs::exists(gone)) << "the document's own copy";
  const std::vector<std::string> files = keptFiles(name);
  EXPECT_EQ(std::find(files.begin(), files.end(), gone), files.end());
  EXPECT_EQ(editor.end(), 0);
}

// Save As gives a local document the name of a member that does not exist yet, and the upload
// of its save fails: the close keeps the text. Another job makes the member before the next
// open, which warns as for a member that changed since and shows the other job's text; its save
// leaves that text on the host, and the kept text stays.
TEST_F(MerleditOneMember, AKeptTextOfAMemberAnotherJobMadeSinceReplacesNothing) {
  const std::string member = "MYLIB/QRPGSRC(NEWONE)";
  const std::string name = "<" + std::string(MemberHost::kServer) + ">" + member;
  const fs::path draft = dir_ / "draft.txt";
  std::ofstream(draft) << "MINE\n";
  SteppedEditor editor(dir_);
  std::vector<std::string> written =
      editor.step("MERL L " + draft.string() + "\nMERL R " + name +
                  "\n@result 1 SUBMIT WRITE SYNCH\n" + "MERL S\nQUIT\n");
  ASSERT_FALSE(host_.records(member).has_value()) << joined(written);
  const std::vector<std::string> files = keptFiles(name);
  ASSERT_EQ(files.size(), 1u) << joined(written);
  const std::string kept = files[0];
  ASSERT_EQ(host_.changeAsAnotherJob(member, {"THEIRS"}), 0);
  const Records theirs = recordsOf(host_, member);
  ASSERT_EQ(theirs.size(), 1u);

  written = editor.step("MERL L " + name + "\n@dump\n");
  EXPECT_EQ(
      parametersIn(written, "MSG"),
      std::vector<std::string>{name + " changed on the host since its text was kept in " + kept +
                               ": the document shows the host's text, and the kept text "
                               "stays in that file."});
  const std::string shown = dumpedLines(written);
  EXPECT_NE(shown.find("THEIRS"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("MINE"), std::string::npos) << shown;
  written = editor.step("MERL S\n");
  EXPECT_EQ(recordsOf(host_, member), theirs) << joined(written);
  std::ifstream keptText(kept);
  EXPECT_NE(std::string(std::istreambuf_iterator<char>(keptText), {}).find("MINE"),
            std::string::npos);
  EXPECT_EQ(keptFiles(name).front(), kept);
  EXPECT_EQ(editor.end(), 0);
}

// A document of a member that does not exist yet: opened as such, or named by Save As and its
// save refused. Another job makes the member meanwhile. The next save is refused as for a member
// changed on the host: the host keeps the other job's records, and the close keeps the document's
// text and says where. Through a classic server and through one the daemon serves.
TEST_P(MerleditOneMemberVariant, ANewMemberAnotherJobMadeMeanwhileIsNotOverwritten) {
  const fs::path draft = dir_ / "draft.txt";
  std::ofstream(draft) << "MINE\n";
  const struct {
    const char* member;
    std::string taken;  // the steps by which the document takes the member
  } cases[] = {
      {"MYLIB/QRPGSRC(OPENED)", "@line 1\nSET CONTENT 000100000000MINE\n"},
      {"MYLIB/QRPGSRC(SAVEDAS)", "@result 1 SUBMIT WRITE SYNCH\nMERL S\n"},
  };
  SteppedEditor editor(dir_);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.member);
    const std::string name = "<" + std::string(GetParam()) + ">" + c.member;
    const std::string opening = c.taken.starts_with("@result")
                                    ? "MERL L " + draft.string() + "\nMERL R " + name + "\n"
                                    : "MERL L " + name + "\n";
    std::vector<std::string> written = editor.step(opening + c.taken);
    ASSERT_FALSE(host_.records(c.member).has_value()) << joined(written);
    ASSERT_EQ(host_.changeAsAnotherJob(c.member, {"THEIRS"}), 0);
    const Records theirs = recordsOf(host_, c.member);
    ASSERT_EQ(theirs.size(), 1u);

    written = editor.step("MERL S\n");
    const std::string all = joined(written);
    EXPECT_NE(all.find("RC = 286"), std::string::npos) << all;
    EXPECT_NE(all.find(issued("MSG", "286")), std::string::npos) << all;
    EXPECT_EQ(recordsOf(host_, c.member), theirs) << all;

    written = editor.step("QUIT\n");
    const std::vector<std::string> files = keptFiles(name);
    ASSERT_EQ(files.size(), 1u) << joined(written);
    EXPECT_NE(joined(written).find(issued("MSG", name +
                                                     " was not saved on the host: its text is "
                                                     "kept in " +
                                                     files[0] + " for its next open.")),
              std::string::npos)
        << joined(written);
    std::ifstream kept(files[0]);
    EXPECT_NE(std::string(std::istreambuf_iterator<char>(kept), {}).find("MINE"),
              std::string::npos);
    EXPECT_EQ(recordsOf(host_, c.member), theirs);
  }
  EXPECT_EQ(editor.end(), 0);
}

// Gives the text of `file` in the document's auto-save entry the editor `pid`, with the start
// it has, or none as entries were written before starts were kept.
void setKeptEditor(const std::string& document, const std::string& file, pid_t pid,
                   bool withStart) {
  const merl::extension::AutoNameEntry entry = merl::extension::autoNameKey(document);
  MERLProfile settings(merl::extension::kApplicationSettings, merl::extension::kProfileFile, 0);
  std::vector<merl::extension::KeptText> texts = merl::extension::decodeKeptTexts(
      settings.textWithKey(entry.key.c_str(), entry.application.c_str()));
  for (merl::extension::KeptText& text : texts) {
    if (text.file != file) continue;
    ASSERT_FALSE(text.editorStart.empty()) << "the editor keeps its start";
    text.editor = pid;
    if (!withStart) text.editorStart.clear();
  }
  settings.setText(entry.key.c_str(), merl::extension::encodeKeptTexts(texts),
                   entry.application.c_str());
}

// An editor ended without closing its member, and its process id has come to another process:
// an unrelated one that runs (this test), or the editor that opens the member next. That process
// started at another time than the editor: the text is restored. An entry written before starts
// were kept, whose id a process has, cannot be told from a running editor's: the open names its
// file, which stays with its entry.
TEST_F(MerleditOneMember, AnAutoSaveWhoseEditorIdIsAnotherProcesssNowIsOfferedOrNamed) {
  const std::string name = "<" + std::string(MemberHost::kServer) + ">" + member_;
  const struct {
    const char* holder;
    bool thisTest;  // else the next editor
    bool withStart;
  } cases[] = {{"this test", true, true},
               {"the next editor", false, true},
               {"this test, without start", true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.holder);
    fs::remove(dir_ / "transcript.jsonl");
    // Each case starts without a text of an earlier one.
    for (const std::string& file : keptFiles(name)) fs::remove(file);
    {
      const merl::extension::AutoNameEntry entry = merl::extension::autoNameKey(name);
      MERLProfile settings(merl::extension::kApplicationSettings, merl::extension::kProfileFile, 0);
      if (settings.containsKey(entry.key.c_str(), entry.application.c_str()))
        settings.removeKey(entry.key.c_str(), entry.application.c_str());
    }
    std::string autoSave;
    {
      SteppedEditor crashing(dir_);
      crashing.step("MERL L " + name + "\n@line 1\nINSERT 000150000000UNSAVED\n@autosave\n");
      autoSave = autoSaveEntry(name);
      ASSERT_TRUE(fs::exists(autoSave));
      ASSERT_NE(crashing.end("@crash"), 0);
    }
    fs::remove(dir_ / "transcript.jsonl");
    SteppedEditor next(dir_);
    setKeptEditor(name, autoSave, c.thisTest ? ::getpid() : next.pid(), c.withStart);
    const std::vector<std::string> written = next.step("MERL L " + name + "\n@dump\n");
    if (c.withStart) {
      EXPECT_EQ(dumpedLines(written), "[\"000100230101FIRST\",\"000150000000UNSAVED\"]")
          << joined(written);
      EXPECT_EQ(parametersIn(written, "MSG"),
                std::vector<std::string>{name + " was restored from its autosave file."});
      EXPECT_FALSE(fs::exists(autoSave));
    } else {
      EXPECT_EQ(dumpedLines(written), "[\"000100230101FIRST\"]") << joined(written);
      EXPECT_EQ(parametersIn(written, "MSG"),
                std::vector<std::string>{"A text of " + name + " is kept in " + autoSave +
                                         ", which an editor that still runs may hold: it stays "
                                         "there."});
      EXPECT_TRUE(fs::exists(autoSave));
    }
    EXPECT_EQ(next.end(), 0);
  }
}

// The close of a member whose save the host refused, on a file system that cannot rename without
// replacing: the kept copy gets its own name all the same, through a link. Where it can have no
// link either, it keeps the copy's name, and the message line says so and why.
TEST_F(MerleditOneMember, AKeptCopyIsRenamedWhereRenamingWithoutReplacingFails) {
  const std::string name = "<" + std::string(MemberHost::kServer) + ">" + member_;
  for (const bool links : {true, false}) {
    SCOPED_TRACE(links ? "with links" : "without links");
    fs::remove(dir_ / "transcript.jsonl");
    std::string copy, kept;
    {
      const std::string asan =
          std::string(std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "") +
          ":verify_asan_link_order=0";
      ScopedEnv sanitizer("ASAN_OPTIONS", asan.c_str());
      ScopedEnv preload("LD_PRELOAD", MERL_FAILING_RENAME_LIB);
      ScopedEnv noLinks("MERL_FAIL_LINK_DIR", links ? nullptr : (dir_.string() + "/").c_str());
      SteppedEditor editor(dir_);
      std::vector<std::string> written = editor.step("MERL L " + name + "\n");
      const std::vector<std::string> opened = parametersIn(written, "LXKDIT LX");
      ASSERT_EQ(opened.size(), 1u) << joined(written);
      copy = opened[0].substr(0, opened[0].find(' '));
      ASSERT_EQ(host_.changeAsAnotherJob(member_, {"THEIRS"}), 0);
      editor.step("@line 1\nINSERT 000150000000MINE\nMERL S\n");
      written = editor.step("QUIT\n");
      const std::vector<std::string> files = keptFiles(name);
      ASSERT_EQ(files.size(), 1u) << joined(written);
      kept = files[0];
      const std::string because =
          links ? "."
                : ", under the copy's name, as the copy could not be renamed (" +
                      std::string(std::strerror(EPERM)) + ").";
      EXPECT_EQ(parametersIn(written, "MSG"),
                std::vector<std::string>{name + " was not saved on the host: its text is kept in " +
                                         kept + " for its next open" + because});
      EXPECT_EQ(editor.end(), 0);
    }
    EXPECT_EQ(kept != copy, links);
    EXPECT_EQ(fs::exists(copy), !links);
    std::ifstream keptText(kept);
    EXPECT_NE(std::string(std::istreambuf_iterator<char>(keptText), {}).find("MINE"),
              std::string::npos);
    fs::remove(kept);
  }
}

// The transcript grouped by the script's commands: each group ends with one command of the
// script (nesting 0) and holds, before it, what ran inside it.
std::vector<std::vector<std::string>> byScriptCommand(const std::vector<std::string>& lines) {
  std::vector<std::vector<std::string>> groups(1);
  for (const std::string& line : lines) {
    groups.back().push_back(line);
    if (line.starts_with("{\"command\":") && line.find("\"nesting\":0") != std::string::npos)
      groups.emplace_back();
  }
  return groups;
}

// The groups of the script's commands "MERL I", in order.
std::vector<std::vector<std::string>> insertCalls(const std::vector<std::string>& lines) {
  std::vector<std::vector<std::string>> calls;
  for (auto& group : byScriptCommand(lines))
    if (!group.empty() && group.back().starts_with("{\"command\":\"MERL I"))
      calls.push_back(std::move(group));
  return calls;
}

// The result of the extension's call of command I in a group.
int insertResult(const std::vector<std::string>& group) {
  for (const std::string& line : group) {
    if (!line.starts_with("{\"extension\":\"I")) continue;
    const std::size_t at = line.find("\"result\":");
    return std::stoi(line.substr(at + 9));
  }
  ADD_FAILURE() << "no call of I";
  return 0;
}

// The lines of a group that begin with `start`.
std::vector<std::string> linesStarting(const std::vector<std::string>& group,
                                       const std::string& start) {
  std::vector<std::string> found;
  for (const std::string& line : group)
    if (line.starts_with(start)) found.push_back(line);
  return found;
}

// The lines of the last run's transcript (editorRun) that begin with `start`.
std::vector<std::string> transcriptLines(const fs::path& dir, const std::string& start) {
  std::vector<std::string> lines;
  std::ifstream file(dir / "transcript.jsonl");
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return linesStarting(lines, start);
}

// The project-manager project of the part PAYCALC, held in MYLIB/QRPGSRC(PAYCALC).
void seedPayrollProject(MemberHost& host) {
  fs::create_directories(host.dir() / "projects");
  std::ofstream(host.dir() / "projects/PAYROLL")
      << "project PAY|101|Payroll\n"
         "group DEV|MYLIB|DEV|ABC|TEST|D1||Development\n"
         "part DEV|RPG|PAYCALC|RPGLE|ALICE|DEV|231114|101500|MYLIB|QRPGSRC|Pay calculation\n";
}
constexpr char kPayrollPart[] = "PRJ(PAYROLL) GRP(DEV) TYPE(RPG) PART(PAYCALC)";

TEST(MerleditWithExtension, InsertTakesMembersPartsAndLocalFilesAtTheCursor) {
  MemberHost host;
  for (const char* member : {"ONE", "TWO", "PAYCALC", "BASE"})
    host.seed(std::string("MYLIB/QRPGSRC(") + member + ")",
              {{100, 230101, MemberHost::text(member)}}, "RPG");
  seedPayrollProject(host);
  ASSERT_TRUE(host.start()) << host.failure();
  const fs::path dir = merl::testing::freshTestDirectory("merledit-insert-");
  ScopedEnv tmpEnv("MERLTMPDIR", dir.c_str());
  std::ofstream(dir / "plain.txt") << "PLAIN\n";
  std::ofstream(dir / "my notes.txt") << "NOTES\n";

  const std::string script = "LXKDIT LX " + (dir / "plain.txt").string() +
                             "\n"
                             "MERL I <MERLHOST>MYLIB/QRPGSRC(ONE)\n"
                             "MERL I <merlhost>*LIBL/QRPGSRC(TWO) /PF 999999XXXXXX\n"
                             "MERL I \"<MERLHOST/PJM>" +
                             kPayrollPart +
                             "\"\n"
                             "MERL I \"" +
                             (dir / "my notes.txt").string() +
                             "\" /LB CRLF\n"
                             "MERL I\n"
                             "MERL L <MERLHOST>MYLIB/QRPGSRC(BASE)\n"
                             "MERL I <>MYLIB/QRPGSRC(ONE)\n"
                             "@dump\nQUIT\nQUIT\n";
  const std::vector<std::string> transcript = editorTranscript(dir, script);
  const std::string all = joined(transcript);
  const auto calls = insertCalls(transcript);
  ASSERT_EQ(calls.size(), 6u) << all;

  // Each call's result and the parameter of its get ("" for none); "Q" stands for the
  // temporary file of a download.
  const struct {
    int result;
    std::string get;
  } expected[] = {
      {0, "Q /BIDI VISUAL"},
      {0, "Q /PF 999999XXXXXX /BIDI VISUAL"},
      {0, "Q /BIDI VISUAL"},
      {0, "\"" + (dir / "my notes.txt").string() + "\" /LB CRLF /BIDI LOGICAL"},
      {-2, ""},
      {0, "Q /BIDI VISUAL"},
  };
  const std::regex temporary(
      std::regex_replace(dir.string(), std::regex("[.^$|()\\[\\]{}*+?\\\\]"), "\\$&") +
      "/Q[0-9]{7}\\.GET");
  std::vector<std::string> copies;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    SCOPED_TRACE(joined(calls[i]));
    EXPECT_EQ(insertResult(calls[i]), expected[i].result);
    EXPECT_TRUE(linesStarting(calls[i], "{\"box\":").empty());
    const auto gets = parametersIn(calls[i], "LXKDIT GET");
    if (expected[i].get.empty()) {
      EXPECT_TRUE(gets.empty());
      continue;
    }
    ASSERT_EQ(gets.size(), 1u);
    std::smatch copy;
    std::string get = gets[0];
    if (std::regex_search(get, copy, temporary) && copy.position(0) == 0) {
      copies.push_back(copy.str(0));
      get = "Q" + copy.suffix().str();
      EXPECT_EQ(linesStarting(calls[i], "{\"command\":\"SUBMIT WRITE SYNCH\"").size(), 1u)
          << "a host text is downloaded first";
    }
    EXPECT_EQ(get, expected[i].get);
  }
  // Only the document of the extension with a record length has its limit widened, and given
  // back.
  for (std::size_t i = 0; i + 1 < calls.size(); ++i)
    EXPECT_TRUE(linesStarting(calls[i], "{\"command\":\"SET TEXTLIMIT\"").empty());
  std::vector<std::string> limits;
  for (const std::string& line : calls.back())
    if (line.starts_with("{\"command\":\"SET TEXTLIMIT\"") ||
        line.starts_with("{\"command\":\"SET\",\"parameter\":\"TEXTLIMIT ") ||
        line.starts_with("{\"command\":\"LXKDIT GET\""))
      limits.push_back(line.substr(0, line.find(",\"element\":")));
  ASSERT_EQ(limits.size(), 3u) << joined(calls.back());
  EXPECT_EQ(limits[0], issued("SET TEXTLIMIT", "2499"));
  EXPECT_TRUE(limits[1].starts_with("{\"command\":\"LXKDIT GET\"")) << limits[1];
  EXPECT_EQ(limits[2], issued("SET", "TEXTLIMIT 80"));

  // The texts went in after the cursor's line, each in front of the one before it.
  const auto documents = linesStarting(transcript, "{\"document\":");
  const std::string plain =
      "{\"document\":" + merl::editor::jsonString((dir / "plain.txt").string());
  const auto inPlain = std::find_if(documents.begin(), documents.end(),
                                    [&](const std::string& d) { return d.starts_with(plain); });
  ASSERT_NE(inPlain, documents.end()) << all;
  EXPECT_NE(inPlain->find("\"lines\":[\"PLAIN\",\"NOTES\",\"000100230101PAYCALC\","
                          "\"000100230101TWO\",\"000100230101ONE\"]"),
            std::string::npos)
      << *inPlain;
  const std::string base = "{\"document\":\"<MERLHOST>MYLIB/QRPGSRC(BASE)\"";
  const auto inBase = std::find_if(documents.begin(), documents.end(),
                                   [&](const std::string& d) { return d.starts_with(base); });
  ASSERT_NE(inBase, documents.end()) << all;
  EXPECT_NE(inBase->find("\"lines\":[\"000100230101BASE\",\"000100230101ONE\"]"), std::string::npos)
      << *inBase;

  // The temporary copies are gone, and so are their settings.
  EXPECT_EQ(copies.size(), 4u);
  for (const std::string& copy : copies) {
    EXPECT_FALSE(fs::exists(copy)) << copy;
    char length[16] = {};
    std::uint16_t room = sizeof length;
    EXPECT_EQ(PRXGetEA(copy.c_str(), ".LRECL", nullptr, length, &room), 0);
    EXPECT_STREQ(length, "") << copy;
  }
  EXPECT_EQ(leftIn(dir, {"plain.txt", "my notes.txt"}), std::vector<std::string>{});
  EXPECT_EQ(host.lockHolder("MYLIB/QRPGSRC(ONE)"), "") << "an insert locks nothing";
}

TEST(MerleditWithExtension, InsertRefusalsAreReportedAndLeaveNothingBehind) {
  MemberHost host;
  host.seed("MYLIB/QRPGSRC(ONE)", {{100, 230101, MemberHost::text("ONE")}}, "RPG");
  seedPayrollProject(host);
  // The next four object checks answer these codes, whatever the host holds.
  std::ofstream(host.dir() / "faults") << "language=4 return-code=303 times=1\n"
                                          "language=4 return-code=287 times=1\n"
                                          "language=4 return-code=292 times=1\n"
                                          "language=4 return-code=298 times=1\n";
  ASSERT_TRUE(host.start()) << host.failure();
  const fs::path dir = merl::testing::freshTestDirectory("merledit-insert-refused-");
  ScopedEnv tmpEnv("MERLTMPDIR", dir.c_str());
  std::ofstream(dir / "plain.txt") << "PLAIN\n";

  const struct {
    const char* name;
    int result;          // 0: the box's code
    int code;            // the box's code; 0: any but 0
    const char* insert;  // null: the box's text has no place for one
  } cases[] = {
      {"<MERLHOST>MYLIB/QRPGSRC(ONE)", 1, 303, "MYLIB/QRPGSRC(ONE)"},
      {"<MERLHOST>*LIBL/QRPGSRC(ONE)", 1, 287, "MERLHOST"},
      {"<MERLHOST>MYLIB/QRPGSRC(ONE)", 1, 292, "QRPGSRC"},
      // Other codes of the check do not stop the download, which fails here.
      {"<MERLHOST>MYLIB/QRPGSRC(GONE)", 0, 0, "MYLIB/QRPGSRC(GONE)"},
      {"<MERLHOST>NOLIB/QRPGSRC(ONE)", 1, 288, "NOLIB"},
      {"<MERLHOST>MYLIB/NOFILE(ONE)", 1, 291, "NOFILE"},
      {"<MERLHOST>MYLIB/QRPGSRC(GONE)", 1, 295, "QRPGSRC"},
      {"<MERLHOST>MYLIB/QRPGSRC", 1, 257, "MYLIB/QRPGSRC"},
      {"<NOSUCH>MYLIB/QRPGSRC(ONE)", 1, 32751, "NOSUCH"},
      {"\"<MERLHOST/PJM>PRJ(PAYROLL) GRP(DEV) TYPE(RPG) PART(NOPART)\"", 1, 0, nullptr},
  };
  std::string script = "LXKDIT LX " + (dir / "plain.txt").string() + "\n";
  for (const auto& c : cases) script += std::string("MERL I ") + c.name + "\n";
  script += "@dump\nQUIT\n";
  const std::vector<std::string> transcript = editorTranscript(dir, script);
  const auto calls = insertCalls(transcript);
  ASSERT_EQ(calls.size(), std::size(cases)) << joined(transcript);
  for (std::size_t i = 0; i < calls.size(); ++i) {
    SCOPED_TRACE(joined(calls[i]));
    const auto boxes = linesStarting(calls[i], "{\"box\":");
    ASSERT_EQ(boxes.size(), 1u);
    const std::smatch code = [&] {
      std::smatch match;
      std::regex_search(boxes[0], match, std::regex("RC = ([0-9]+)"));
      return match;
    }();
    ASSERT_FALSE(code.empty()) << boxes[0];
    const int shown = std::stoi(code.str(1));
    if (cases[i].code != 0) {
      EXPECT_EQ(shown, cases[i].code);
    }
    EXPECT_NE(shown, 0);
    EXPECT_EQ(insertResult(calls[i]), cases[i].result ? cases[i].result : shown);
    if (cases[i].insert) {
      EXPECT_NE(boxes[0].find(cases[i].insert), std::string::npos) << boxes[0];
    }
    EXPECT_TRUE(parametersIn(calls[i], "LXKDIT GET").empty());
    EXPECT_EQ(linesStarting(calls[i], "{\"command\":\"SUBMIT").size(), cases[i].result ? 0u : 1u);
  }
  const auto plain = linesStarting(transcript, "{\"document\":");
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_NE(plain[0].find("\"lines\":[\"PLAIN\"]"), std::string::npos) << plain[0];
  EXPECT_EQ(leftIn(dir, {"plain.txt"}), std::vector<std::string>{})
      << "the failed download's copy is gone";
  EXPECT_EQ(host.lockHolder("MYLIB/QRPGSRC(ONE)"), "");
}

// The lines of the transcript's dump of the document, as its JSON text gives them.
std::string dumpedLines(const std::vector<std::string>& transcript, const std::string& document) {
  const std::string start = "{\"document\":" + merl::editor::jsonString(document);
  for (const std::string& line : transcript)
    if (line.starts_with(start)) {
      const std::size_t at = line.find("\"lines\":");
      return at == std::string::npos ? line : line.substr(at, line.find(']', at) - at + 1);
    }
  return "(not dumped)";
}

TEST(MerleditWithExtension, TypeChangeReloadsAnEditedMemberAndRefillsAnUnchangedOne) {
  MemberHost host;
  const std::string typed = "MYLIB/QRPGSRC(TYPED)";
  const std::string same = "MYLIB/QRPGSRC(SAME)";
  host.seed(typed,
            {{100, 230101, MemberHost::text("FIRST")}, {200, 230101, MemberHost::text("SECOND")}},
            "RPG");
  host.seed(same, {{100, 230101, MemberHost::text("KEEP")}}, "RPG");
  ASSERT_TRUE(host.start()) << host.failure();
  const fs::path dir = merl::testing::freshTestDirectory("merledit-type-change-");
  ScopedEnv tmpEnv("MERLTMPDIR", dir.c_str());
  const std::string server = "<" + std::string(MemberHost::kServer) + ">";
  const std::string script = "MERL L " + server + typed +
                             "\n@line 1\nINSERT 000150000000LOST\n"
                             "@answer no\nMERL \\ /ST CLLE\n"
                             "@line 1\nINSERT 000150000000KEPT\nMERL S\nQUIT\n"
                             "MERL L " +
                             server + same +
                             "\n@line 1\nINSERT 000150000000GONE\n"
                             "@answer ok\nMERL \\\n@dump\nQUIT\n";
  const std::vector<std::string> transcript = editorTranscript(dir, script);
  const std::string all = joined(transcript);

  std::vector<std::vector<std::string>> changes;
  for (auto& group : byScriptCommand(transcript))
    if (!group.empty() && group.back().starts_with("{\"command\":\"MERL \\\\"))
      changes.push_back(std::move(group));
  ASSERT_EQ(changes.size(), 2u) << all;

  // The edited member: the user declines to save; the document is quit (its close releases the
  // lock) and loaded again, which locks and downloads the member anew; the edit is gone, and
  // the next save goes back under the new lock.
  {
    const std::vector<std::string>& reload = changes[0];
    SCOPED_TRACE(joined(reload));
    const auto boxes = linesStarting(reload, "{\"box\":");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("1178"), std::string::npos) << boxes[0];
    const auto quit = std::find_if(reload.begin(), reload.end(), [](const std::string& line) {
      return line.starts_with(issued("MULT ;QQUIT", ";SSHOW"));
    });
    ASSERT_NE(quit, reload.end());
    const auto close = std::find_if(reload.begin(), quit, [](const std::string& line) {
      return line.starts_with("{\"extension\":\"C\"");
    });
    EXPECT_NE(close, quit) << "the quit ran the close";
    const auto download = std::find_if(quit, reload.end(), [](const std::string& line) {
      return line.starts_with("{\"command\":\"SUBMIT NONE SYNCH\"");
    });
    EXPECT_NE(download, reload.end()) << "the load fetched the member again";
    EXPECT_TRUE(parametersIn(reload, "LXKDIT GET").empty());
  }
  const auto records = host.records(typed);
  ASSERT_TRUE(records);
  std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> lines;
  for (const merl::hostsim::SourceRecord& record : *records)
    lines.emplace_back(record.sequence, record.data);
  EXPECT_EQ(lines, (decltype(lines){{100, MemberHost::text("FIRST")},
                                    {150, MemberHost::text("KEPT")},
                                    {200, MemberHost::text("SECOND")}}));

  // The unchanged member: the user is told the edit is lost; the text is the local copy again.
  {
    const std::vector<std::string>& refill = changes[1];
    SCOPED_TRACE(joined(refill));
    const auto boxes = linesStarting(refill, "{\"box\":");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("1165"), std::string::npos) << boxes[0];
    EXPECT_TRUE(linesStarting(refill, "{\"command\":\"MULT ;QQUIT\"").empty());
    const auto gets = parametersIn(refill, "LXKDIT GET");
    ASSERT_EQ(gets.size(), 1u);
    EXPECT_NE(gets[0].find(" /PF 999999XXXXXX"), std::string::npos) << gets[0];
  }
  EXPECT_EQ(dumpedLines(transcript, server + same), "\"lines\":[\"000100230101KEEP\"]");
  EXPECT_EQ(host.lockHolder(typed), "");
  EXPECT_EQ(host.lockHolder(same), "");
  EXPECT_EQ(leftIn(dir, {}), std::vector<std::string>{}) << "the copies went with their documents";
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

// Save As from MERLEDIT, its dialog answered by the script: a local document becomes a new host
// member, which the save creates, and the member becomes the recent file.
TEST(MerleditWithExtension, SaveAsMakesALocalDocumentANewMember) {
  MemberHost host;
  ASSERT_TRUE(host.start()) << host.failure();
  const fs::path dir = merl::testing::freshTestDirectory("merledit-save-as-");
  ScopedEnv tmpEnv("MERLTMPDIR", dir.c_str());
  const fs::path file = dir / "draft.txt";
  std::ofstream(file) << "FIRST\n";
  const std::string member = "MYLIB/QRPGSRC(SAVEDAS)";
  const std::string name = "<" + std::string(MemberHost::kServer) + ">" + member;
  const std::vector<std::string> transcript =
      editorTranscript(dir, "MERL L " + file.string() + "\n@answer ok 101=" + name +
                                " 108=Saved_text\nMERL K\nQUIT\n");
  const std::string all = joined(transcript);
  const auto calls = linesStarting(transcript, "{\"extension\":\"K\"");
  ASSERT_EQ(calls.size(), 1u) << all;
  EXPECT_NE(calls[0].find("\"result\":0"), std::string::npos) << calls[0];
  const auto records = host.records(member);
  ASSERT_TRUE(records.has_value()) << all;
  ASSERT_EQ(records->size(), 1u);
  EXPECT_EQ((*records)[0].data, MemberHost::text("FIRST"));
  EXPECT_EQ(parametersIn(transcript, "SET RECENTFILECMD MERL L"), std::vector<std::string>{name});
  EXPECT_EQ(host.lockHolder(member), "") << "the quit released the new member";
}

// A restore or a refill whose read of the new text fails leaves the document's text as it was,
// and the restore keeps the auto-save file and its entry until a restore reads it.
TEST_F(MerleditOneMember, ATextWhoseReadFailsReplacesNothing) {
  const std::string name = "<" + std::string(MemberHost::kServer) + ">" + member_;
  std::string autoSave;
  {
    SteppedEditor crashing(dir_);
    crashing.step("MERL L " + name + "\n@line 1\nINSERT 000150000000UNSAVED\n@autosave\n");
    autoSave = autoSaveEntry(name);
    ASSERT_TRUE(crashing.end("@crash") != 0);
  }
  fs::remove(dir_ / "transcript.jsonl");
  SteppedEditor next(dir_);
  std::vector<std::string> written =
      next.step("@result -1 LXKDIT GET\nMERL L " + name + "\n@dump\n");
  EXPECT_EQ(dumpedLines(written), "[\"000100230101FIRST\"]") << joined(written);
  EXPECT_TRUE(fs::exists(autoSave)) << "the unread file is kept";
  EXPECT_NE(
      joined(written).find(issued("MSG", autoSave + " could not be read: " + name +
                                             " stays as it was loaded, and the file is kept.")),
      std::string::npos)
      << joined(written);
  written = next.step("@result -1 LXKDIT GET\nMERL \\\n@dump\n");
  EXPECT_EQ(dumpedLines(written), "[\"000100230101FIRST\"]") << joined(written);
  // Closed, and opened again once the read works: the file is offered again, and its text
  // comes back; a save puts it.
  written = next.step("QUIT\nMERL L " + name + "\n@dump\n");
  EXPECT_EQ(dumpedLines(written), "[\"000100230101FIRST\",\"000150000000UNSAVED\"]")
      << joined(written);
  EXPECT_FALSE(fs::exists(autoSave));
  next.step("MERL S\n");
  EXPECT_EQ(recordsOf(host_, member_),
            (Records{{100, MemberHost::text("FIRST")}, {150, MemberHost::text("UNSAVED")}}));
  EXPECT_EQ(next.end(), 0);
}

// Two editors, each with one member open and edited, both ended without closing: each member's
// next open restores the text of its own editor.
TEST(MerleditWithExtension, TwoCrashedEditorsEachLeaveTheirOwnAutosave) {
  MemberHost host;
  const std::string members[] = {"MYLIB/QRPGSRC(LEFT)", "MYLIB/QRPGSRC(RIGHT)"};
  for (const std::string& member : members)
    host.seed(member, {{100, 230101, MemberHost::text("FIRST")}}, "RPG");
  ASSERT_TRUE(host.start()) << host.failure();
  const fs::path dir = merl::testing::freshTestDirectory("merledit-two-crashed-");
  ScopedEnv tmpEnv("MERLTMPDIR", dir.c_str());
  auto name = [](const std::string& member) {
    return "<" + std::string(MemberHost::kServer) + ">" + member;
  };
  {
    fs::create_directories(dir / "left");
    fs::create_directories(dir / "right");
    SteppedEditor left(dir / "left");
    SteppedEditor right(dir / "right");
    left.step("MERL L " + name(members[0]) + "\n@line 1\nINSERT 000150000000LEFT TEXT\n");
    right.step("MERL L " + name(members[1]) + "\n@line 1\nINSERT 000150000000RIGHT TEXT\n");
    left.step("@autosave\n");
    right.step("@autosave\n");
    EXPECT_NE(autoSaveEntry(name(members[0])), autoSaveEntry(name(members[1])));
    EXPECT_NE(left.end("@crash"), 0);
    EXPECT_NE(right.end("@crash"), 0);
  }
  SteppedEditor next(dir);
  for (const char* side : {"LEFT", "RIGHT"}) {
    const std::string member = std::string("MYLIB/QRPGSRC(") + side + ")";
    const std::vector<std::string> written = next.step("MERL L " + name(member) + "\n@dump\n");
    EXPECT_EQ(dumpedLines(written),
              "[\"000100230101FIRST\",\"000150000000" + std::string(side) + " TEXT\"]")
        << joined(written);
  }
  EXPECT_EQ(next.end(), 0);
}

// One member open in two editors, each edited, both ended without closing: the next open
// brings back the text of one and names the file of the other, which stays. Once the restored
// text is saved, the other was kept from a member that changed since: the open after says so.
TEST_F(MerleditOneMember, OneMemberInTwoCrashedEditorsHasEachTextOffered) {
  const fs::path& dir = dir_;
  const std::string name = "<" + std::string(MemberHost::kServer) + ">" + member_;
  std::vector<std::string> files;
  {
    fs::create_directories(dir / "left");
    fs::create_directories(dir / "right");
    SteppedEditor left(dir / "left");
    SteppedEditor right(dir / "right");
    left.step("MERL L " + name + "\n");
    right.step("MERL L " + name + "\n");
    left.step("@line 1\nINSERT 000150000000LEFT TEXT\n@autosave\n");
    right.step("@line 1\nINSERT 000150000000RIGHT TEXT\n@autosave\n");
    files = keptFiles(name);
    EXPECT_NE(left.end("@crash"), 0);
    EXPECT_NE(right.end("@crash"), 0);
  }
  ASSERT_EQ(files.size(), 2u);
  SteppedEditor next(dir);
  std::vector<std::string> written = next.step("MERL L " + name + "\n@dump\n");
  EXPECT_EQ(dumpedLines(written), "[\"000100230101FIRST\",\"000150000000LEFT TEXT\"]")
      << joined(written);
  EXPECT_EQ(parametersIn(written, "MSG"),
            (std::vector<std::string>{
                "Another text of " + name + " is kept in " + files[1] + ": it stays there.",
                name + " was restored from its autosave file."}));
  EXPECT_FALSE(fs::exists(files[0]));
  EXPECT_TRUE(fs::exists(files[1]));

  written = next.step("MERL S\nQUIT\nMERL L " + name + "\n@dump\n");
  EXPECT_EQ(dumpedLines(written), "[\"000100230101FIRST\",\"000150000000LEFT TEXT\"]")
      << joined(written);
  EXPECT_EQ(parametersIn(written, "MSG"),
            (std::vector<std::string>{
                member_ + " was saved.",
                name + " changed on the host since its text was kept in " + files[1] +
                    ": the document shows the host's text, and the kept text stays in that "
                    "file."}));
  EXPECT_TRUE(fs::exists(files[1]));
  EXPECT_EQ(next.end(), 0);
}

// A member of a file without sequence numbers, opened and saved unchanged three times, through a
// classic server and through one the daemon serves: its data stays byte for byte.
TEST(MerleditWithExtension, AMemberWithoutSequenceNumbersComesBackAsItWas) {
  MemberHost host;
  const std::vector<merl::hostsim::SourceRecord> records = {
      {1, 230101, MemberHost::text("first line")}, {2, 230101, MemberHost::text("  second  ")}};
  fs::create_directories(host.dir() / "libraries/MYLIB/QNOSEQ");
  merl::hostsim::writeAtomically(host.dir() / "libraries/MYLIB/QNOSEQ/source.conf", "noseq\n");
  for (const char* member : {"MYLIB/QNOSEQ(PLAIN)", "MYLIB/QNOSEQ(SERVED)"})
    host.seed(member, records, "TXT");
  ASSERT_TRUE(host.start()) << host.failure();
  const fs::path dir = merl::testing::freshTestDirectory("merledit-noseq-");
  ScopedEnv tmpEnv("MERLTMPDIR", dir.c_str());
  const struct {
    const char* server;
    const char* member;
  } variants[] = {{MemberHost::kServer, "MYLIB/QNOSEQ(PLAIN)"},
                  {MemberHost::kServedServer, "MYLIB/QNOSEQ(SERVED)"}};
  for (const auto& variant : variants) {
    SCOPED_TRACE(variant.server);
    const std::string load = "MERL L <" + std::string(variant.server) + ">" + variant.member + "\n";
    const std::vector<std::string> transcript = editorTranscript(
        dir, load + "MERL S\nQUIT\n" + load + "MERL S\nQUIT\n" + load + "@dump\nMERL S\nQUIT\n");
    EXPECT_NE(joined(transcript).find("\"lines\":[\"first line\",\"  second  \"]"),
              std::string::npos)
        << joined(transcript);
    const auto now = host.records(variant.member);
    ASSERT_TRUE(now.has_value());
    std::vector<std::vector<std::uint8_t>> data;
    for (const merl::hostsim::SourceRecord& record : *now) data.push_back(record.data);
    EXPECT_EQ(data, (std::vector<std::vector<std::uint8_t>>{records[0].data, records[1].data}));
  }
}

// A member the user may only read opens for browsing: it takes no edit, and a save says that
// nothing was saved.
TEST(MerleditWithExtension, AMemberThatMayOnlyBeReadIsNeitherChangedNorSaved) {
  MemberHost host;
  const std::string member = "MYLIB/QREADSRC(LOOK)";
  fs::create_directories(host.dir() / "libraries/MYLIB/QREADSRC");
  host.seed(member, {{100, 230101, MemberHost::text("READ ME")}}, "RPG");
  merl::hostsim::writeAtomically(host.dir() / "libraries/MYLIB/QREADSRC/source.conf",
                                 "readers ALICE\n");
  ASSERT_TRUE(host.start()) << host.failure();
  const fs::path dir = merl::testing::freshTestDirectory("merledit-readers-");
  ScopedEnv tmpEnv("MERLTMPDIR", dir.c_str());
  const std::string name = "<" + std::string(MemberHost::kServer) + ">" + member;
  const std::vector<std::string> transcript = editorTranscript(
      dir, "MERL L " + name +
               "\n@line 1\nINSERT 000150000000TYPED\nSET CONTENT 000100000000OVER\n"
               "@dump\nMERL S\nQUIT\n");
  const std::string all = joined(transcript);
  EXPECT_EQ(dumpedLines(transcript, name), "\"lines\":[\"000100230101READ ME\"]") << all;
  EXPECT_EQ(all.find(" was saved."), std::string::npos) << all;
  EXPECT_NE(all.find(issued("MSG", member + " is open for browsing only: it was not saved.")),
            std::string::npos)
      << all;
  EXPECT_EQ(recordsOf(host, member), (Records{{100, MemberHost::text("READ ME")}}));
}

// A member that another job holds for editing is refused with one box that says so.
TEST(MerleditWithExtension, AMemberAnotherJobHoldsIsRefusedWithOneBox) {
  MemberHost host;
  const std::string member = "MYLIB/QRPGSRC(HELD)";
  host.seed(member, {{100, 230101, MemberHost::text("HELD")}}, "RPG");
  ASSERT_TRUE(host.start()) << host.failure();
  ASSERT_EQ(host.lockAsAnotherJob(member), 0);
  const fs::path dir = merl::testing::freshTestDirectory("merledit-held-");
  ScopedEnv tmpEnv("MERLTMPDIR", dir.c_str());
  editorTranscript(dir, "MERL L <" + std::string(MemberHost::kServer) + ">" + member + "\n");
  const auto boxes = transcriptLines(dir, "{\"box\":");
  ASSERT_EQ(boxes.size(), 1u) << joined(boxes);
  EXPECT_NE(boxes[0].find("RC = 298"), std::string::npos) << boxes[0];
  EXPECT_NE(boxes[0].find("the member is locked by another user"), std::string::npos) << boxes[0];
  EXPECT_EQ(host.lockHolder(member), MemberHost::kOtherServer);
}

// Local names as a user gives them: a relative path of four parts names a local file; a save into
// a folder that does not exist says so, naming the file and the folder; a session without
// MERLTMPDIR, started in any folder, leaves its copies in the user's own; a local path longer
// than 260 characters opens.
TEST(MerleditWithExtension, LocalNamesAndCopiesGoWhereTheUserMeansThem) {
  MemberHost host;
  const std::string member = "MYLIB/QRPGSRC(COPIED)";
  host.seed(member, {{100, 230101, MemberHost::text("FIRST")}}, "RPG");
  ASSERT_TRUE(host.start()) << host.failure();
  const fs::path dir = merl::testing::freshTestDirectory("merledit-local-names-");
  const fs::path work = dir / "work";
  fs::create_directories(work / "a/b/c");
  fs::path deep = dir;
  while (deep.string().size() < 300) deep /= std::string(40, 'd');
  fs::create_directories(deep);
  std::ofstream(deep / "long.txt") << "LONG\n";
  ScopedEnv tmpEnv("MERLTMPDIR", nullptr);
  const fs::path tmp = merl::merlHome() / "tmp";
  fs::remove_all(tmp);
  const std::string name = "<" + std::string(MemberHost::kServer) + ">" + member;
  const std::string missing = (dir / "missing-folder/n.txt").string();
  std::vector<std::string> transcript;
  {
    merl::testing::CurrentDirectory here(work);
    transcript =
        editorTranscript(dir,
                         "MERL L " + name + "\nMERL S a/b/c/d.txt\nMERL S " + missing +
                             "\nMERL L " + (deep / "long.txt").string() + "\n@dump\n@crash\n",
                         true);
  }
  const std::string all = joined(transcript);
  EXPECT_NE(all.find(issued("MSG", missing + " could not be written: the folder " +
                                       (dir / "missing-folder").string() + " does not exist.")),
            std::string::npos)
      << all;
  std::ifstream saved(work / "a/b/c/d.txt");
  std::string text((std::istreambuf_iterator<char>(saved)), {});
  EXPECT_EQ(text, "000100230101FIRST") << all;
  std::vector<std::string> inWork;
  for (const auto& entry : fs::recursive_directory_iterator(work))
    if (!entry.is_directory()) inWork.push_back(entry.path().string());
  EXPECT_EQ(inWork, std::vector<std::string>{(work / "a/b/c/d.txt").string()})
      << "the member's copy is not in the folder the editor started in";
  std::vector<std::string> copies;
  std::error_code noFolder;
  for (const auto& entry : fs::directory_iterator(tmp, noFolder))
    if (entry.path().extension() == ".600") copies.push_back(entry.path().filename().string());
  EXPECT_EQ(copies, std::vector<std::string>{"Q0000001.600"}) << "the copy is in the user's own";
  EXPECT_EQ(dumpedLines(transcript, (deep / "long.txt").string()), "\"lines\":[\"LONG\"]") << all;
}

// An editor that the system starts (here for the command window of a failed check-out) runs
// only the command it was started with, not the script of the editor it was started from.
TEST(MerleditWithExtension, AnEditorStartedFromAnEditorRunsOnlyItsOwnCommand) {
  MemberHost host;
  // The project manager's programs are found through the library list; the part is not checked
  // out, and the first check-out fails and shows its command window.
  fs::create_directories(host.dir() / "libraries/QPJM");
  fs::create_directories(host.dir() / "projects");
  merl::hostsim::writeAtomically(host.dir() / "users/ALICE",
                                 "password SECRET\nliblist MYLIB QGPL QPJM\n");
  merl::hostsim::writeAtomically(
      host.dir() / "projects/PAYROLL",
      "project PAY|101|Payroll\n"
      "group DEV|MYLIB|DEV|ABC|TEST|D1||Development\n"
      "part DEV|RPG|PAYCALC|RPGLE||DEV|231114|101500|MYLIB|QRPGSRC|Pay calculation\n");
  host.seed("MYLIB/QRPGSRC(PAYCALC)", {{100, 230101, MemberHost::text("PAY")}}, "RPG");
  merl::hostsim::writeAtomically(host.dir() / "faults", "program=KTXCCOEN times=1\n");
  ASSERT_TRUE(host.start()) << host.failure();
  const fs::path dir = merl::testing::freshTestDirectory("merledit-child-");
  ScopedEnv tmpEnv("MERLTMPDIR", dir.c_str());
  editorTranscript(dir, std::string("MERL L \"<MERLHOST/PJM>") + kPayrollPart + "\"\n");
  // Every editor, the first and those it started, writes its start and its end into the
  // transcript they share: all have ended once each start has its end.
  std::size_t started = 0;
  std::size_t ended = 0;
  const bool allEnded = merl::testing::waitUntil(
      [&] {
        started = transcriptLines(dir, "{\"extension\":\"\",\"reason\":1").size();
        ended = transcriptLines(dir, "{\"extension\":\"\",\"reason\":3").size();
        return started > 1 && ended == started;
      },
      std::chrono::seconds(60));
  const std::string all = joined(transcriptLines(dir, "{"));
  ASSERT_TRUE(allEnded) << started << " started, " << ended << " ended\n" << all;
  EXPECT_EQ(transcriptLines(dir, "{\"extension\":\"L ").size(), 1u)
      << "only the first editor loads the part\n"
      << all;
  EXPECT_EQ(transcriptLines(dir, "{\"extension\":\"D ").size(), started - 1)
      << "each started editor shows its window\n"
      << all;
}

}  // namespace
