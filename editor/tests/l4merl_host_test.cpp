// The extension in this process against the simulated host behind a running daemon: the host
// check of command S, the system lists after an alias went and one came, and the source type and
// description of a host member.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "editor/document/autosave_entry.h"
#include "editor/document/document_helpers.h"
#include "editor/document/document_info.h"
#include "editor/messages/menus.h"
#include "editor/messages/settings_messages.h"
#include "editor/tests/extension_fixture.h"
#include "editor/tests/program_recorder.h"
#include "hostsim/base/data_files.h"
#include "platform/ktxcglob/ipc_channel.h"
#include "platform/testing/wait_until.h"
#include "platform/ui/frame_window.h"
#include "registry/ktxccdlg.h"
#include "request/testing/member_host.h"
#include "tools/console/tests/merlsrv_run.h"
#include "utility/settings/merl_profile.h"

namespace merl::extension {
namespace {

using request::testing::MemberHost;
using testing::issued;

// The records a member of QRPGSRC starts with: trailing blanks and a byte without a character
// of its own.
const std::vector<hostsim::SourceRecord> kPayroll = {{100, 230101, MemberHost::text("C  ONE   ")},
                                                     {200, 230102, {0xC3, 0x40, 0x3F, 0xC1}}};

// One host for the whole program: its daemon and jobs take a while to start.
MemberHost* host = nullptr;

class ExtensionHostEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    host = new MemberHost();
    host->seed("MYLIB/QTXTSRC(HELLO)", {{100, 230101, MemberHost::text("HELLO")}}, "TXT");
    host->seed("MYLIB/QTXTSRC(EDITABLE)", {{100, 230101, MemberHost::text("OLD")}}, "TXT");
    host->seed("MYLIB/QTXTSRC(EDITED)", {{100, 230101, MemberHost::text("OLD")}}, "TXT");
    host->seed("MYLIB/QTXTSRC(CHANGED)", {{100, 230101, MemberHost::text("OLD")}}, "TXT");
    for (const char* member : {"PAYROLL", "PAYROLL2", "CHANGING", "CHANGING2", "ORIGIN", "BROWSED"})
      host->seed(std::string("MYLIB/QRPGSRC(") + member + ")", kPayroll, "RPG");
    host->seed("MYLIB/QTXTSRC(LOCKED)", {{100, 230101, MemberHost::text("KEEP")}}, "TXT");
    for (const char* name : {"EDITING", "BROWSING", "HELD", "RELOCK", "PARTED"})
      host->seed(std::string("MYLIB/QTXTSRC(") + name + ")",
                 {{100, 230101, MemberHost::text("OLD")}}, "TXT");
    std::ofstream(host->dir() / "libraries/MYLIB/QTXTSRC/source.conf", std::ios::app)
        << "readonly LOCKED\n";
    // The puts of RELOCK are answered without a stamp.
    std::ofstream(host->dir() / "faults") << "put-stamp=none member=MYLIB/QTXTSRC(RELOCK)\n";
    ASSERT_TRUE(host->start()) << host->failure();
  }
  void TearDown() override {
    delete host;
    host = nullptr;
  }
};
const auto* const environment = ::testing::AddGlobalTestEnvironment(new ExtensionHostEnvironment);

class ExtensionHostTest : public testing::ExtensionTest {
 protected:
  void SetUp() override {
    ExtensionTest::SetUp();
    ASSERT_NE(host, nullptr);
    ui::setModalUser([this](ui::FrameWindow& window) {
      if (const ui::MessageBox* box = window.messageBox()) {
        boxes_.push_back(box->title + "|" + box->text);
        window.dismiss(static_cast<int>(box->defaultAnswer));
      }
    });
    openDocument("member.600");
    record_.system = MemberHost::kServer;
    record_.localPath = (dir_ / "member.600").string();
    record_.setFlag(DocumentInfo::kHost, true);
    editor_.current()->fileData = &record_;
  }
  void TearDown() override {
    ui::setModalUser(nullptr);
    if (editor_.current()) editor_.current()->fileData = nullptr;
    ExtensionTest::TearDown();
  }

  // The parameters of the editor saves issued since the last look.
  std::vector<std::string> saves() { return testing::parametersOf(commands(), "LXKDIT SAVE"); }

  DocumentInfo record_;
  std::vector<std::string> boxes_;
};

TEST_F(ExtensionHostTest, SaveIsRefusedForAMemberThatCanOnlyBeReadOrAnotherJobHolds) {
  ASSERT_EQ(host->lockAsAnotherJob("MYLIB/QTXTSRC(HELD)"), 0);
  ASSERT_EQ(host->lockHolder("MYLIB/QTXTSRC(HELD)"), MemberHost::kOtherServer);
  for (const char* member : {"MYLIB/QTXTSRC(LOCKED)", "MYLIB/QTXTSRC(HELD)"}) {
    SCOPED_TRACE(member);
    record_.member = member;
    boxes_.clear();
    EXPECT_EQ(call("S"), -6);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_NE(boxes_[0].find("RC = 298"), std::string::npos) << boxes_[0];
    EXPECT_NE(boxes_[0].find("QTXTSRC"), std::string::npos) << boxes_[0];
    EXPECT_TRUE(saves().empty());
    EXPECT_TRUE(state().firstCall) << "a refused save does not complete";
  }

  // A name after S saves elsewhere: no check.
  const std::string copy = (dir_ / "copy.txt").string();
  EXPECT_EQ(call(("S " + copy).c_str()), 0);
  EXPECT_EQ(saves(), std::vector<std::string>{copy + " /O /NFL /BIDI LOGICAL"});
  EXPECT_TRUE(std::filesystem::exists(copy));
  EXPECT_EQ(boxes_.size(), 1u);
  EXPECT_FALSE(state().firstCall);
}

TEST_F(ExtensionHostTest, SaveIsRefusedForAServerThatIsNotActive) {
  record_.system = "NOSUCH";
  record_.member = "MYLIB/QTXTSRC(HELLO)";
  EXPECT_EQ(call("S"), -6);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_NE(boxes_[0].find("RC = 32751"), std::string::npos) << boxes_[0];
  EXPECT_NE(boxes_[0].find("NOSUCH"), std::string::npos) << boxes_[0];
  EXPECT_TRUE(saves().empty());
}

TEST_F(ExtensionHostTest, SaveRunsForAnEditableOrDeletedMemberAndPutsIt) {
  // The check lets both through; a member that is not there yet is made by the save. Neither
  // was fetched, so their puts carry no stamp.
  const struct {
    const char* member;
    int result;
  } cases[] = {{"MYLIB/QTXTSRC(EDITABLE)", 0}, {"MYLIB/QTXTSRC(GONE)", 0}};
  for (const auto& c : cases) {
    record_.member = c.member;
    record_.transferStamp = MemberStamp{};
    commands();
    EXPECT_EQ(call("S  "), c.result) << c.member;
    EXPECT_EQ(saves(), std::vector<std::string>{record_.localPath + " /O /NFL /BIDI VISUAL"})
        << c.member;
    const auto records = host->records(c.member);
    ASSERT_TRUE(records.has_value()) << c.member;
    ASSERT_EQ(records->size(), 1u) << c.member;
    EXPECT_TRUE(hostsim::toUtf8((*records)[0].data, MemberHost::kCcsid).starts_with("line"))
        << c.member;
  }
  EXPECT_TRUE(boxes_.empty()) << boxes_.front();
}

// An insert that cannot start its download inserts nothing, answers 1 with the reason on the
// message line, and leaves the pending request as it found it.
TEST_F(ExtensionHostTest, InsertWithoutADownloadInsertsNothing) {
  const char* const kInsert = "I <MERLHOST>MYLIB/QTXTSRC(HELLO)";
  state().firstCall = false;
  auto waiting = std::make_unique<DocumentInfo>();
  waiting->member = "MYLIB/QTXTSRC(OTHER)";
  const DocumentInfo* other = waiting.get();
  state().pendingTransfer = std::move(waiting);
  commands();
  EXPECT_EQ(call(kInsert), 1);
  EXPECT_EQ(state().pendingTransfer.get(), other) << "another command's request stays";
  EXPECT_EQ(state().pendingTransfer->member, "MYLIB/QTXTSRC(OTHER)");
  state().pendingTransfer.reset();
  std::vector<std::string> issuedNow = commands();
  ASSERT_EQ(issuedNow.size(), 1u) << issuedNow.back();
  EXPECT_TRUE(issuedNow[0].starts_with("{\"command\":\"MSG\"")) << issuedNow[0];

  // No temporary file can be made.
  {
    merl::testing::ScopedEnv nowhere("MERLTMPDIR", (dir_ / "missing").c_str());
    EXPECT_EQ(call(kInsert), 1);
  }
  EXPECT_EQ(state().pendingTransfer, nullptr) << "the insert's own request is gone";
  issuedNow = commands();
  ASSERT_EQ(issuedNow.size(), 1u) << issuedNow.back();
  EXPECT_EQ(issuedNow[0], testing::issued("MSG", "tmpFilename: open failed"));
  EXPECT_TRUE(boxes_.empty()) << boxes_.front();
  EXPECT_EQ(editor_.current()->lines.size(), 1u);
}

TEST_F(ExtensionHostTest, PopupListFollowsAliasesThatWentAndCame) {
  call("Z INIT");
  const std::vector<std::string> aliases = aliasList();
  ASSERT_EQ(aliases.size(), 6u) << "LOCAL and the five servers of the host";
  EXPECT_EQ(state().currentSystem, aliases[1]);
  const std::vector<std::string> init = commands();
  EXPECT_NE(std::find(init.begin(), init.end(), issued("CMD H", aliases[1])), init.end());
  call("Z POPUP");
  auto popupNames = [&] {
    std::vector<std::string> names;
    for (const auto& item : editor_.menus().menus().at("POPUPMENU"))
      names.push_back(item.name + (item.checked ? "*" : ""));
    return names;
  };
  std::vector<std::string> expected = {"SEPARATOR", "LOCAL"};
  for (std::size_t i = 1; i < aliases.size(); ++i)
    expected.push_back(aliases[i] + (i == 1 ? "*" : ""));
  EXPECT_EQ(popupNames(), expected);

  // SRVKENJI goes, SRVNEW comes.
  request::testing::configureServedAliases(
      {{MemberHost::kServedServer, "127.0.0.1", host->relay().portOffset(), "ALICE", "SECRET"},
       {"SRVNEW", "127.0.0.1", host->relay().portOffset(), "ALICE", "SECRET"}});
  ASSERT_TRUE(request::testing::waitForActiveServer("SRVNEW"));
  ASSERT_TRUE(merl::testing::waitUntil(
      [] { return SMSDLGactive(MemberHost::kServedDoubleByteServer) == nullptr; },
      std::chrono::seconds(30)));
  commands();
  call("Z POPUP");
  expected.erase(std::find(expected.begin(), expected.end(), MemberHost::kServedDoubleByteServer));
  expected.push_back("SRVNEW");
  EXPECT_EQ(popupNames(), expected);
  const std::vector<std::string> again = commands();
  EXPECT_EQ(std::count(again.begin(), again.end(), issued("SET", "POPUPMENU.SEPARATOR ; ")), 0)
      << "one separator";
  EXPECT_NE(
      std::find(again.begin(), again.end(),
                issued("SET", std::string("POPUPMENU.") + MemberHost::kServedDoubleByteServer)),
      again.end());
  EXPECT_NE(std::find(again.begin(), again.end(), issued("SET", "POPUPMENU.SRVNEW MERL < SRVNEW")),
            again.end());

  // The submenu's items carry its prefixes.
  call("Z SUBMENU");
  const std::vector<std::string> submenu = commands();
  EXPECT_EQ(submenu.front(), issued("SET", "ACTIONBAR.KD_OPTIONS.Systems.LOCAL MERL < LOCAL"));
  EXPECT_NE(std::find(submenu.begin(), submenu.end(),
                      issued("SET", "ACTIONBAR.KD_OPTIONS.Systems.SRVNEW MERL < SRVNEW")),
            submenu.end());
  const auto& items = editor_.menus().menus().at("ACTIONBAR.KD_OPTIONS.Systems");
  EXPECT_EQ(items.size(), 6u);
  EXPECT_EQ(
      std::count_if(items.begin(), items.end(), [](const auto& item) { return item.checked; }), 1);
}

TEST_F(ExtensionHostTest, AHostMemberAlwaysGetsItsTypeAndDescription) {
  setFileTypeAndDescription(MemberHost::kServer, "MYLIB/QTXTSRC(HELLO)", true, "*NONE", "Greets");
  const auto file = host->dir() / "libraries/MYLIB/QTXTSRC";
  EXPECT_TRUE(std::filesystem::exists(file / "HELLO")) << "the type is gone";
  std::ifstream conf(file / "source.conf");
  std::stringstream text;
  text << conf.rdbuf();
  EXPECT_NE(text.str().find("member HELLO Greets"), std::string::npos) << text.str();
}

TEST_F(ExtensionHostTest, DebuggerOfALocalJavaFileTakesTheFirstHostAlias) {
  testing::ProgramRecorder programs(dir_, {"MERLDBG2"});
  std::filesystem::create_directories(installation_ / "SYSTEM");
  const std::vector<std::string> aliases = aliasList();
  ASSERT_GT(aliases.size(), 1u);
  DocumentInfo java;
  java.system = "LOCAL";
  java.sourceType = "Java";
  const struct {
    const char* path;
    const char* command;
    std::vector<std::string> arguments;
  } cases[] = {
      {"/src/pkg.d/Hello.java", "0", {"/SRV", aliases[1], "/CLASS", "Hello", "/PROMPT", "N"}},
      {"/src/pkg/Hello.java", "4", {"/SRV", aliases[1], "/CLASS", "Hello", "/PROMPT", "Y"}},
      {"/src/pkg.d/Hello", "0", {"/PROMPT", "Y"}},
  };
  editor_.current()->fileData = &java;
  for (const auto& c : cases) {
    java.localPath = c.path;
    EXPECT_EQ(call(c.command), 0) << c.path;
    const auto started = programs.next();
    ASSERT_TRUE(started) << c.path;
    EXPECT_EQ(started->program, "MERLDBG2");
    EXPECT_EQ(started->arguments, c.arguments) << c.path;
  }
}

// The download callback V, run as the editor runs it inside a submission.
class TransferTest : public ExtensionHostTest {
 protected:
  void SetUp() override {
    ExtensionHostTest::SetUp();
    state().firstCall = false;
  }
  // Downloads the member (for editing unless other flags are given) into a new local copy, as
  // the load's submission does.
  DocumentInfo* download(const std::string& member, const char* system = MemberHost::kServer,
                         std::uint32_t flags = DocumentInfo::kTransferForEditing |
                                               DocumentInfo::kTransferAlways) {
    state().pendingTransfer = std::make_unique<DocumentInfo>();
    DocumentInfo& request = *state().pendingTransfer;
    request.system = system;
    request.member = member;
    request.localPath = tmpFilename("600");
    request.transferFlags = flags;
    request.transferRc = -1;
    EXPECT_EQ(call("V"), 0);
    auto* record = state().pendingTransfer.release();
    record->setFlag(DocumentInfo::kHost, true);
    return record;
  }
  static bool stampSet(const MemberStamp& stamp) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&stamp);
    return std::any_of(bytes, bytes + sizeof stamp, [](unsigned char b) { return b != 0; });
  }
  static std::string textOf(const std::string& path) {
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), {});
  }
};

TEST_F(TransferTest, DownloadCallbackFetchesThePendingRequestOnly) {
  EXPECT_EQ(call("V"), 0) << "nothing pending";
  EXPECT_EQ(state().pendingTransfer, nullptr);

  std::unique_ptr<DocumentInfo> record(download("MYLIB/QTXTSRC(HELLO)"));
  EXPECT_EQ(record->transferRc, 0);
  EXPECT_TRUE(stampSet(record->transferStamp));
  EXPECT_NE(textOf(record->localPath).find("HELLO"), std::string::npos);

  std::unique_ptr<DocumentInfo> missing(download("MYLIB/QTXTSRC(NOSUCH)"));
  EXPECT_NE(missing->transferRc, 0);
  EXPECT_FALSE(stampSet(missing->transferStamp)) << "cleared before the get";
}

TEST_F(TransferTest, UploadPutsTheLocalCopyBackAndReportsAChangedMember) {
  std::unique_ptr<DocumentInfo> record(download("MYLIB/QTXTSRC(EDITED)"));
  ASSERT_EQ(record->transferRc, 0);
  std::ofstream(record->localPath, std::ios::trunc) << "NEW TEXT\n";
  editor_.current()->fileData = record.get();
  EXPECT_EQ(call("H"), 0);
  const auto records = host->records("MYLIB/QTXTSRC(EDITED)");
  ASSERT_TRUE(records.has_value());
  ASSERT_EQ(records->size(), 1u);
  EXPECT_EQ(hostsim::toUtf8((*records)[0].data, MemberHost::kCcsid).substr(0, 8), "NEW TEXT");
  EXPECT_TRUE(stampSet(record->transferStamp));
  EXPECT_TRUE(boxes_.empty());

  // With sequence numbers the first twelve columns of each line are the number and the date, on
  // a single-byte and on a double-byte code page alike.
  record->setFlag(DocumentInfo::kSeqNum, true);
  for (const std::string codePage : {"1252", "932"}) {
    SCOPED_TRACE(codePage);
    merl::testing::ScopedEnv page("MERL_ANSI_CODEPAGE", codePage.c_str());
    std::ofstream(record->localPath, std::ios::trunc) << "000300240229NUMBERED" << codePage << "\n";
    EXPECT_EQ(call("H"), 0);
    const auto numbered = host->records("MYLIB/QTXTSRC(EDITED)");
    ASSERT_TRUE(numbered.has_value() && numbered->size() == 1u);
    EXPECT_EQ((*numbered)[0].sequence, 300u);
    EXPECT_EQ((*numbered)[0].date, 240229u);
    EXPECT_EQ(
        hostsim::toUtf8((*numbered)[0].data, MemberHost::kCcsid).substr(0, 8 + codePage.size()),
        "NUMBERED" + codePage);
  }
  record->setFlag(DocumentInfo::kSeqNum, false);

  // Browsed or local: nothing is put.
  record->setFlag(DocumentInfo::kBrowse, true);
  std::ofstream(record->localPath, std::ios::trunc) << "NOT SENT\n";
  EXPECT_EQ(call("H"), 0);
  EXPECT_EQ(hostsim::toUtf8((*host->records("MYLIB/QTXTSRC(EDITED)"))[0].data, MemberHost::kCcsid)
                .substr(0, 8),
            "NUMBERED");
  editor_.current()->fileData = nullptr;
}

TEST_F(TransferTest, UploadOfAMemberChangedMeanwhileIsRefusedWithItsName) {
  std::unique_ptr<DocumentInfo> record(download("MYLIB/QTXTSRC(CHANGED)"));
  ASSERT_EQ(record->transferRc, 0);
  // Another program puts the member meanwhile.
  const std::string other = tmpFilename("600");
  std::ofstream(other) << "OTHER\n";
  std::string member = "MYLIB/QTXTSRC(CHANGED)";
  ASSERT_EQ(VDEPutFile(MemberHost::kServer, other.c_str(), member.data(), 0x8401, nullptr), 0);
  editor_.current()->fileData = record.get();
  EXPECT_EQ(call("H"), 286);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_NE(boxes_[0].find("RC = 286"), std::string::npos) << boxes_[0];
  EXPECT_NE(boxes_[0].find("CHANGED"), std::string::npos) << boxes_[0];
  editor_.current()->fileData = nullptr;
}

TEST_F(TransferTest, CloseRemovesTheCopyItsSettingsAndTheRecord) {
  DocumentInfo* record = download("MYLIB/QTXTSRC(HELLO)");
  ASSERT_EQ(record->transferRc, 0);
  const std::string copy = record->localPath;
  const AutoNameEntry autosave = autoNameKey(documentDisplayName(*record, false));
  const std::string editorAutosave = *editorParameter(handle(), "AUTONAME");
  {
    MERLProfile files(kFileSettings, kProfileFile, 0);
    files.setText("TYPE", "TXT", copy.c_str());
    files.setText("KEEP", "1", editorAutosave.c_str());
    MERLProfile apps(kApplicationSettings, kProfileFile, 0);
    apps.setText(autosave.key.c_str(),
                 encodeKeptTexts({{"/kept/elsewhere.ASV", {}, 0}, {editorAutosave, {}, 1}}),
                 autosave.application.c_str());
  }
  editor_.current()->fileData = record;
  EXPECT_EQ(call("C"), 0);
  EXPECT_EQ(editor_.current()->fileData, nullptr) << "the freed record is detached";
  EXPECT_FALSE(std::filesystem::exists(copy));
  MERLProfile files(kFileSettings, kProfileFile, 0);
  EXPECT_FALSE(files.containsApplication(copy.c_str()));
  EXPECT_FALSE(files.containsApplication(editorAutosave.c_str()));
  // The document's own auto-save file leaves its entry; a text kept there otherwise stays.
  MERLProfile apps(kApplicationSettings, kProfileFile, 0);
  ASSERT_TRUE(apps.containsKey(autosave.key.c_str(), autosave.application.c_str()));
  const std::vector<KeptText> kept =
      decodeKeptTexts(apps.textWithKey(autosave.key.c_str(), autosave.application.c_str()));
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].file, "/kept/elsewhere.ASV");
  EXPECT_EQ(call("C"), 0) << "no record: nothing to do";
  EXPECT_EQ(call("W"), 0);
}

// The load against the daemon's active servers, through the member check and the opening.
class LoadHostTest : public ExtensionHostTest {
 protected:
  void SetUp() override {
    ExtensionHostTest::SetUp();
    state().firstCall = false;
    commands();
  }
  // Closes the current document as the editor does, the extension releasing its record. The
  // editor keeps its extension: the next load's download runs through it (MERL V).
  void closeLoaded() { EXPECT_EQ(editor_.run("QUIT"), 0); }
  // The record the load attached, in one line: system|member|local path|flags.
  static std::string described(const DocumentInfo& r) {
    std::string text = r.system + "|" + r.member;
    for (const auto& [flag, name] : {std::pair{r.host(), "host"},
                                     {r.isPart(), "part"},
                                     {r.browse(), "browse"},
                                     {r.seqNum(), "seqNum"}})
      if (flag) text += std::string("|") + name;
    return text;
  }
  bool boxShows(const std::string& code, const std::string& insert) const {
    return boxes_.size() == 1 && boxes_[0].find("RC = " + code) != std::string::npos &&
           boxes_[0].find(insert) != std::string::npos;
  }
};

TEST_F(LoadHostTest, EveryFormOfTheArgumentResolvesAgainstTheActiveServers) {
  const std::vector<std::string> aliases = aliasList();
  ASSERT_GE(aliases.size(), 2u);
  const std::string first = aliases[1];
  const std::string member = "MYLIB/QRPGSRC(PAYROLL)";
  const std::string hostName = "<" + std::string(MemberHost::kServer) + ">" + member;
  const std::string local = (dir_ / "a b.txt").string();
  const struct {
    std::string text;
    std::string document;  // the name the editor is asked to find
    std::string record;    // as described()
    std::string option;    // a text of the open command
  } cases[] = {
      {"L <merlhost>mylib/qrpgsrc(payroll) /xyz", hostName, "MERLHOST|" + member + "|host|seqNum",
       " /XYZ "},
      {"L \"<LOCAL>" + local + "\"", local, "LOCAL|", "\"" + local + "\" "},
      {R"(L \\merlhost\QSYS.LIB\mylib.lib\QRPGSRC.FILE\payroll.MBR)", hostName,
       "MERLHOST|" + member + "|host|seqNum", ".600 /NFL /BIDI VISUAL /DT RPG600 "},
      {"L <MERLHOST>MYLIB/QRPGSRC(PAYROLL) /V", hostName,
       "MERLHOST|" + member + "|host|browse|seqNum", ".600 /NFL /BIDI VISUAL /DT RPG600 "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(call(c.text.c_str()), 0) << c.text << ::testing::PrintToString(boxes_);
    const std::vector<std::string> lines = commands();
    EXPECT_EQ(testing::parametersOf(lines, "GODOC FIND"), std::vector<std::string>{c.document})
        << c.text;
    const std::vector<std::string> opens = testing::parametersOf(lines, "LXKDIT LX");
    ASSERT_EQ(opens.size(), 1u) << c.text;
    EXPECT_NE(opens[0].find(c.option), std::string::npos) << opens[0];
    const DocumentInfo* record = currentDocumentInfo(handle());
    ASSERT_NE(record, nullptr) << c.text;
    EXPECT_EQ(described(*record), c.record) << c.text;
    const bool edited = record->host() && !record->browse();
    EXPECT_EQ(host->lockHolder(member), edited ? MemberHost::kServer : "") << c.text;
    closeLoaded();
    EXPECT_EQ(host->lockHolder(member), "") << c.text;
    commands();
  }
  EXPECT_TRUE(boxes_.empty()) << boxes_.front();

  // No system: the first active server (shown by the event list, which needs no member).
  EXPECT_EQ(call("L <>mylib/qrpgsrc(payroll) /E"), 0);
  EXPECT_EQ(commands(),
            std::vector<std::string>{issued("LIST", "SHOWERR " + member + " " + first)});

  // A part: no member check, the part's name.
  call("L <MERLHOST/PJM>proj/grp/typ/p");
  EXPECT_EQ(testing::parametersOf(commands(), "GODOC FIND"),
            std::vector<std::string>{"<MERLHOST/PJM>PROJ/GRP/TYP/P"});
  boxes_.clear();

  // A network path whose system is not active stays a local path.
  const std::string unc = dir_.string() + "/" + R"(\\NOSUCH\X.LIB\Y.FILE\Z.MBR)";
  EXPECT_EQ(call(("L " + unc).c_str()), 0);
  const std::vector<std::string> lines = commands();
  EXPECT_EQ(testing::parametersOf(lines, "GODOC FIND"), std::vector<std::string>{unc});
  const DocumentInfo* record = currentDocumentInfo(handle());
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(described(*record), "LOCAL|");
  EXPECT_EQ(record->localPath, unc);
  closeLoaded();
}

TEST_F(LoadHostTest, InactiveAndBusyServersAndARefusingMemberCheckEndTheLoad) {
  const struct {
    const char* text;
    const char* code;
    const char* insert;
  } cases[] = {{"L <NOSUCH>A/B(C)", "32751", "NOSUCH"},
               {"L <a/pjm/pjm>x", "32751", "A/PJM/PJM"},
               {"L <local2>x", "32751", "LOCAL2"}};
  for (const auto& c : cases) {
    boxes_.clear();
    EXPECT_EQ(call(c.text), -6) << c.text;
    EXPECT_TRUE(boxShows(c.code, c.insert)) << c.text;
  }

  {
    // Busy while another client holds the server's channel (on a thread of its own, as a
    // channel end is the thread's).
    std::promise<std::uint16_t> acquired;
    std::promise<void> release;
    std::thread holder([&] {
      IpcChannel* held = nullptr;
      acquired.set_value(AdeAcquireSession(MemberHost::kServer, 0, &held));
      release.get_future().wait();
      IpcClose(held);
    });
    EXPECT_EQ(acquired.get_future().get(), 0);
    boxes_.clear();
    EXPECT_EQ(call("L <MERLHOST>MYLIB/QTXTSRC(HELLO)"), -6);
    release.set_value();
    holder.join();
    // The message of 32753 inserts nothing.
    EXPECT_TRUE(boxShows("32753", "")) << ::testing::PrintToString(boxes_);
  }

  // The member check refuses a member that does not exist for browsing.
  boxes_.clear();
  commands();
  EXPECT_EQ(call("L <MERLHOST>MYLIB/QTXTSRC(NOSUCH) /V"), -6);
  EXPECT_EQ(boxes_.size(), 1u);
  EXPECT_TRUE(commands().empty()) << "nothing is looked up in the editor";
}

TEST_F(LoadHostTest, AnOpenMemberIsCheckedAgainAndCopiedForBrowsing) {
  const std::string name = "<MERLHOST>MYLIB/QTXTSRC(HELLO)";
  record_.member = "MYLIB/QTXTSRC(HELLO)";
  record_.setFlag(DocumentInfo::kSeqNum, true);
  ASSERT_EQ(editor_.run("LXKDIT SET NAME " + name), 0);
  commands();
  auto browseCopies = [this] {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(dir_))
      if (entry.path().extension() == ".BRW") found.push_back(entry.path());
    return found;
  };

  // Without BROWSE: to the front, after the member check.
  EXPECT_EQ(call(("L " + name).c_str()), 0);
  EXPECT_EQ(commands(), std::vector<std::string>{issued("GODOC FIND", name)});

  // The open command fails: nothing attached, no copy left.
  editor_.answerNext("LXKDIT LX", -1);
  EXPECT_EQ(call(("L " + name + " /V").c_str()), -1);
  EXPECT_EQ(editor_.current()->fileData, &record_);
  EXPECT_FALSE(record_.browse());
  EXPECT_TRUE(browseCopies().empty());
  commands();

  // No copy file can be made: the reason on the message line, nothing opened.
  {
    merl::testing::ScopedEnv noTmp("MERLTMPDIR", (dir_ / "gone").c_str());
    EXPECT_EQ(call(("L " + name + " /V").c_str()), -6);
  }
  EXPECT_EQ(commands(), (std::vector<std::string>{issued("GODOC FIND", name),
                                                  issued("MSG", "tmpFilename: open failed")}));
  EXPECT_EQ(editor_.current()->fileData, &record_);

  EXPECT_EQ(call(("L " + name + " /V").c_str()), 0);
  const std::vector<std::filesystem::path> copies = browseCopies();
  ASSERT_EQ(copies.size(), 1u);
  ASSERT_NE(editor_.current()->fileData, &record_);
  std::unique_ptr<DocumentInfo> copy(static_cast<DocumentInfo*>(editor_.current()->fileData));
  editor_.current()->fileData = nullptr;
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(copy->browse() && copy->host() && copy->seqNum());
  EXPECT_EQ(copy->localPath, copies[0].string());
  EXPECT_EQ(copy->member, record_.member);
  std::ifstream text(copies[0]);
  std::string line;
  EXPECT_TRUE(std::getline(text, line) && line == "line") << "the open document's text";
  EXPECT_EQ(editor_.current()->name, name + ": Original");

  const std::vector<std::string> issuedCommands = commands();
  ASSERT_EQ(issuedCommands.size(), 6u);
  EXPECT_EQ(issuedCommands[0], issued("GODOC FIND", name));
  // The open command: the copy, today's date as yymmdd, no list entry.
  const std::string open = issued("LXKDIT LX", copies[0].string() + " /PF 999999XXXXXX /PT ");
  EXPECT_TRUE(issuedCommands[1].starts_with(open.substr(0, open.size() - 1))) << issuedCommands[1];
  EXPECT_NE(issuedCommands[1].find(" /NFL /BIDI VISUAL"), std::string::npos) << issuedCommands[1];
  EXPECT_EQ(std::vector<std::string>(issuedCommands.begin() + 2, issuedCommands.end()),
            (std::vector<std::string>{issued("LXKDIT SET NAME", name + ": Original"),
                                      issued("SET", "BROWSE ON"), issued("SET", "READONLY ON"),
                                      issued("SET", "PREFIXDISPLAYFORMAT 999999 XX/XX/XX")}));
  std::filesystem::remove(copies[0]);
}

// The save of a member fetched for editing and shown in the editor, as the load leaves it.
class HostSaveTest : public TransferTest {
 protected:
  void TearDown() override {
    for (const auto& document : editor_.documents()) document->fileData = nullptr;
    TransferTest::TearDown();
  }
  void openFetched(const std::string& member, const char* system = MemberHost::kServer) {
    fetched_.reset(download(member, system));
    ASSERT_EQ(fetched_->transferRc, 0);
    fetched_->setFlag(DocumentInfo::kSeqNum, true);
    ASSERT_EQ(editor_.run("LXKDIT LX " + fetched_->localPath), 0);
    editor_.current()->fileData = fetched_.get();
    commands();
  }
  std::string writeAutosave() {
    EXPECT_TRUE(editor_.writeAutosave());
    return *editorParameter(handle(), "AUTONAME");
  }
  static std::vector<hostsim::SourceRecord> withText(
      std::vector<std::pair<std::uint32_t, std::string>> lines, std::uint32_t date) {
    std::vector<hostsim::SourceRecord> records;
    for (const auto& [sequence, text] : lines)
      records.push_back({sequence, date, MemberHost::text(text)});
    return records;
  }

  std::unique_ptr<DocumentInfo> fetched_;
};

// The same through a classic server and through one the daemon serves.
class HostSaveVariantTest : public HostSaveTest, public ::testing::WithParamInterface<const char*> {
 protected:
  // The member of QRPGSRC that this variant's test works on.
  std::string memberOf(const std::string& name) const {
    return "MYLIB/QRPGSRC(" + name + (GetParam() == MemberHost::kServer ? "" : "2") + ")";
  }
};
INSTANTIATE_TEST_SUITE_P(Variants, HostSaveVariantTest,
                         ::testing::Values(MemberHost::kServer, MemberHost::kServedServer),
                         [](const auto& variant) { return std::string(variant.param); });

TEST_P(HostSaveVariantTest, TheHostHoldsTheDocumentsLinesWithTheirPrefixes) {
  const std::string member = memberOf("PAYROLL");
  openFetched(member, GetParam());
  const std::string copy = fetched_->localPath;
  // Saved unchanged: the host's records stay as they were, byte for byte.
  EXPECT_EQ(call("S"), 0);
  EXPECT_EQ(host->records(member), kPayroll);

  editor_.run("TOP");
  editor_.run("SET CONTENT 000100240301C  ONE CHANGED");
  editor_.run("INSERT 000150240301C  NEW");
  const std::string autosave = writeAutosave();
  commands();
  const std::string before = host->stamp(member);
  EXPECT_EQ(call("S"), 0);
  EXPECT_EQ(commands(), (std::vector<std::string>{
                            issued("LXKDIT SAVE", copy + " /O /NFL /BIDI VISUAL"),
                            issued("MERL H", ""),  // the upload runs inside the submission
                            issued("SUBMIT WRITE SYNCH", "\"" + extensionText(1327) + "\" MERL H"),
                            issued("MSG", member + " was saved.")}));
  std::vector<hostsim::SourceRecord> expected =
      withText({{100, "C  ONE CHANGED"}, {150, "C  NEW"}}, 240301);
  expected.push_back(kPayroll[1]);
  EXPECT_EQ(host->records(member), expected);
  EXPECT_NE(host->stamp(member), before);
  EXPECT_FALSE(std::filesystem::exists(autosave));
  EXPECT_EQ(fetched_->localPath, copy) << "a host member's copy keeps its name";
  EXPECT_TRUE(boxes_.empty()) << boxes_.front();
}

TEST_P(HostSaveVariantTest, AMemberChangedMeanwhileIsNotOverwrittenAndTheAutosaveStays) {
  const std::string member = memberOf("CHANGING");
  openFetched(member, GetParam());
  // Another program of this job puts the member meanwhile.
  const std::string other = tmpFilename("600");
  std::ofstream(other) << "OTHER\n";
  std::string name = member;
  ASSERT_EQ(VDEPutFile(GetParam(), other.c_str(), name.data(), 0x8401, nullptr), 0);
  const auto theirs = host->records(member);
  editor_.run("INSERT 000150240301C  MINE");
  const std::string autosave = writeAutosave();
  commands();
  EXPECT_EQ(call("S"), 286);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_NE(boxes_[0].find("RC = 286"), std::string::npos) << boxes_[0];
  EXPECT_NE(boxes_[0].find("CHANGING"), std::string::npos) << boxes_[0];
  EXPECT_EQ(commands().back(), issued("MSG", "286"));
  EXPECT_EQ(host->records(member), theirs);
  EXPECT_TRUE(std::filesystem::exists(autosave));
}

TEST_F(HostSaveTest, ABrowsedMemberIsNotSavedAndTheMessageSaysSo) {
  const std::string member = "MYLIB/QRPGSRC(BROWSED)";
  openFetched(member);
  fetched_->setFlag(DocumentInfo::kBrowse, true);
  editor_.run("INSERT 000150240301C  KEPT HERE");
  commands();
  EXPECT_NE(call("S"), 0);
  EXPECT_EQ(commands(), std::vector<std::string>{issued(
                            "MSG", member + " is open for browsing only: it was not saved.")});
  EXPECT_EQ(host->records(member), kPayroll);
}

TEST_F(HostSaveTest, ALocalCopyUnderANewNameCarriesTheOriginThatPutChecks) {
  const std::string member = "MYLIB/QRPGSRC(ORIGIN)";
  openFetched(member);
  const std::string file = (dir_ / "payroll.rpg").string();
  editor_.run("INSERT 000150240301C  LOCAL");
  EXPECT_EQ(call(("S " + file).c_str()), 0);
  const auto put = console::testing::runMerlsrv({"PUT", MemberHost::kServer, file});
  EXPECT_EQ(put.status, 0) << ::testing::PrintToString(put.lines);
  std::vector<hostsim::SourceRecord> expected = {kPayroll[0]};
  expected.push_back({150, 240301, MemberHost::text("C  LOCAL")});
  expected.push_back(kPayroll[1]);
  EXPECT_EQ(host->records(member), expected);

  // The copy written again carries the stamp of the fetch, which the host no longer has.
  editor_.run("INSERT 000160240301C  LATE");
  EXPECT_EQ(call(("S " + file).c_str()), 0);
  const auto refused = console::testing::runMerlsrv({"PUT", MemberHost::kServer, file});
  EXPECT_NE(refused.status, 0) << ::testing::PrintToString(refused.lines);
  EXPECT_NE(::testing::PrintToString(refused.lines).find("changed on the host"), std::string::npos)
      << ::testing::PrintToString(refused.lines);
  EXPECT_EQ(host->records(member), expected);
}

TEST_F(TransferTest, DownloadForEditingLocksTheMemberAndCloseReleasesItUnlessBrowsed) {
  const struct {
    const char* member;
    bool browse;
    std::string holderAfterClose;
  } cases[] = {{"MYLIB/QTXTSRC(EDITING)", false, ""},
               {"MYLIB/QTXTSRC(BROWSING)", true, MemberHost::kServer}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.member);
    DocumentInfo* record = download(c.member);
    ASSERT_EQ(record->transferRc, 0);
    EXPECT_EQ(host->lockHolder(c.member), MemberHost::kServer);
    record->setFlag(DocumentInfo::kBrowse, c.browse);
    editor_.current()->fileData = record;
    EXPECT_EQ(call("C"), 0);
    EXPECT_EQ(host->lockHolder(c.member), c.holderAfterClose);
  }
  EXPECT_TRUE(boxes_.empty()) << boxes_.front();
}

TEST_F(TransferTest, UploadLocksAgainWhenThePutAnswersNoStamp) {
  // Fetched with its stamp but not locked; the host answers the put without a stamp.
  const std::string member = "MYLIB/QTXTSRC(RELOCK)";
  std::unique_ptr<DocumentInfo> record(
      download(member, MemberHost::kServer, 0x8000 | DocumentInfo::kTransferAlways));
  ASSERT_EQ(record->transferRc, 0);
  ASSERT_TRUE(stampSet(record->transferStamp));
  EXPECT_EQ(host->lockHolder(member), "");
  std::ofstream(record->localPath, std::ios::trunc) << "RELOCKED\n";
  editor_.current()->fileData = record.get();
  EXPECT_EQ(call("H"), 0);
  EXPECT_EQ(host->lockHolder(member), MemberHost::kServer);
  EXPECT_TRUE(stampSet(record->transferStamp)) << "the lock handed out the stamp";
  const auto records = host->records(member);
  ASSERT_TRUE(records && records->size() == 1u);
  EXPECT_EQ(hostsim::toUtf8((*records)[0].data, MemberHost::kCcsid).substr(0, 8), "RELOCKED");
  EXPECT_TRUE(boxes_.empty()) << boxes_.front();
  editor_.current()->fileData = nullptr;
}

// A project whose part PARTED is checked out to the job's user and ELSEWHERE to another.
class PartTest : public TransferTest {
 protected:
  static constexpr const char* kPart = "PRJ(PAYROLL) GRP(DEV) TYPE(TXT) PART(PARTED)";
  static constexpr const char* kMember = "MYLIB/QTXTSRC(PARTED)";
  void SetUp() override {
    TransferTest::SetUp();
    std::filesystem::create_directories(host->dir() / "projects");
    writeProject();
  }
  void writeProject() const { hostsim::writeAtomically(project_, kProject); }
  std::string project() const { return textOf(project_.string()); }

  static constexpr const char* kProject =
      "project PAY|101|Payroll\n"
      "group DEV|MYLIB|DEV|ABC|TEST|D1||Development\n"
      "part DEV|TXT|PARTED|TXT|ALICE|DEV|231114|101500|MYLIB|QTXTSRC|Parted\n"
      "part DEV|TXT|ELSEWHERE|TXT|BOB|DEV|231114|101500|MYLIB|QTXTSRC|Elsewhere\n";
  const std::filesystem::path project_ = host->dir() / "projects/PAYROLL";
};

TEST_F(PartTest, APartResolvesToItsMemberReadOnlyWhenCheckedOutElsewhere) {
  const struct {
    const char* part;
    const char* member;
    int readOnly;
  } cases[] = {{kPart, kMember, 0},
               {"PRJ(PAYROLL) GRP(DEV) TYPE(TXT) PART(ELSEWHERE)", "MYLIB/QTXTSRC(ELSEWHERE)", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.part);
    char member[DocumentInfo::kMemberField] = {};
    char info[kPartInfoSize] = {};
    int readOnly = 0;
    EXPECT_EQ(getPjmPart(MemberHost::kServer, c.part, member, info, &readOnly), 0);
    EXPECT_STREQ(member, c.member);
    EXPECT_EQ(readOnly, c.readOnly);
  }
  EXPECT_EQ(project(), kProject) << "nothing checked out or changed";
}

TEST_F(PartTest, UploadOfAPartChangesItsInformationOnlyAfterThePut) {
  std::unique_ptr<DocumentInfo> record(download(kMember));
  ASSERT_EQ(record->transferRc, 0);
  record->setFlag(DocumentInfo::kPart, true);
  record->part = kPart;
  editor_.current()->fileData = record.get();
  std::ofstream(record->localPath, std::ios::trunc) << "PART TEXT\n";
  EXPECT_EQ(call("H"), 0);
  EXPECT_TRUE(boxes_.empty()) << boxes_.front();
  EXPECT_EQ(project().find("|PARTED|TXT|ALICE|DEV|231114|101500|"), std::string::npos)
      << "the part's date moved on: " << project();
  EXPECT_NE(project().find("|PARTED|TXT|ALICE|DEV|"), std::string::npos) << project();

  // Changed by another job meanwhile: the put fails, and the part stays as it was.
  writeProject();
  ASSERT_EQ(host->changeAsAnotherJob(kMember, {"OTHER"}), 0);
  EXPECT_EQ(call("H"), 286);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_NE(boxes_[0].find("RC = 286"), std::string::npos) << boxes_[0];
  EXPECT_EQ(project(), kProject);
  editor_.current()->fileData = nullptr;
}

TEST_F(TransferTest, CloseWhileTheServerIsBusySaysSoAndClosesAllTheSame) {
  DocumentInfo* record =
      download("MYLIB/QTXTSRC(HELLO)", MemberHost::kServer, 0x8000 | DocumentInfo::kTransferAlways);
  ASSERT_EQ(record->transferRc, 0);
  record->setFlag(DocumentInfo::kBrowse, true);  // no unlock to wait for the server
  const std::string copy = record->localPath;
  editor_.current()->fileData = record;
  // Another client holds the server's channel meanwhile.
  std::promise<std::uint16_t> opened;
  std::promise<void> release;
  std::thread holder([&] {
    IpcChannel* channel = nullptr;
    opened.set_value(AdeAcquireSession(MemberHost::kServer, 0, &channel));
    release.get_future().wait();
    if (channel != nullptr) IpcClose(channel);
  });
  const std::uint16_t acquired = opened.get_future().get();
  const int rc = acquired == 0 ? call("C") : -1;
  release.set_value();
  holder.join();
  ASSERT_EQ(acquired, 0);
  EXPECT_EQ(rc, 0);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_NE(boxes_[0].find("RC = 32753"), std::string::npos) << boxes_[0];
  EXPECT_EQ(editor_.current()->fileData, nullptr);
  EXPECT_FALSE(std::filesystem::exists(copy));
}

// A document whose host job has ended closes without a word of a busy server: a server that is
// not active is not busy. The host comes back for the tests after this one.
TEST_F(TransferTest, CloseAfterTheHostJobEndedSaysNothingOfABusyServer) {
  DocumentInfo* record = download("MYLIB/QTXTSRC(HELLO)");
  ASSERT_EQ(record->transferRc, 0);
  const std::string copy = record->localPath;
  editor_.current()->fileData = record;
  ASSERT_NE(host->relay().signalHost(SIGKILL), -1);
  ASSERT_TRUE(merl::testing::waitUntil([] { return SMSDLGactive(MemberHost::kServer) == nullptr; },
                                       merl::testing::kWaitBound));
  EXPECT_EQ(call("C"), 0);
  EXPECT_TRUE(boxes_.empty()) << ::testing::PrintToString(boxes_);
  EXPECT_EQ(editor_.current()->fileData, nullptr);
  EXPECT_FALSE(std::filesystem::exists(copy));
  ASSERT_TRUE(host->relay().restartHost()) << host->failure();
  EXPECT_TRUE(request::testing::waitForActiveServer(MemberHost::kServer));
}

}  // namespace
}  // namespace merl::extension
