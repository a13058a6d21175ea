// The load's host check, download and opening in this process against the simulated host behind
// a running daemon: the values as the load's front half leaves them go through the member check
// and the opening, and the editor's documents, the records and the host's members show the
// outcome.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "editor/document/autosave_entry.h"
#include "editor/document/document_info.h"
#include "editor/extension_state.h"
#include "editor/host/member_check.h"
#include "editor/l4merl.h"
#include "editor/load/open_document.h"
#include "editor/messages/settings_messages.h"
#include "editor/tests/extension_fixture.h"
#include "outside/KTXOPEN/bsur_new_dialog.h"
#include "platform/ui/frame_window.h"
#include "request/testing/member_host.h"
#include "utility/settings/merl_profile.h"

namespace merl::extension {
namespace {

namespace fs = std::filesystem;
using request::testing::MemberHost;
using testing::issued;

MemberHost* host = nullptr;

// Adds a source file with its settings to the host's data directory.
void sourceFile(const std::string& file, const std::string& settings) {
  fs::create_directories(host->dir() / "libraries/MYLIB" / file);
  std::ofstream(host->dir() / "libraries/MYLIB" / file / "source.conf") << settings;
}

class LoadHostEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    host = new MemberHost();
    const std::vector<hostsim::SourceRecord> payroll = {
        {100, 230101, MemberHost::text("PAYROLL LINE ONE")},
        {200, 230102, MemberHost::text("PAYROLL LINE TWO")}};
    for (const char* member : {"PAYROLL", "LOCKED", "FAILS", "ASKED", "PAYCALC"})
      host->seed(std::string("MYLIB/QRPGSRC(") + member + ")", payroll, "RPG");
    std::ofstream(host->dir() / "libraries/MYLIB/QRPGSRC/source.conf") << "readonly LOCKED\n";
    sourceFile("QSHARED", "readers ALICE\nnoseq\n");
    host->seed("MYLIB/QSHARED(COMMON)", {{0, 0, MemberHost::text("SHARED")}}, "TXT");
    host->seed("MYLIB/QTXTSRC(WIDE)", {{0, 0, MemberHost::text("WIDE")}}, "TXT");
    sourceFile("QLONG", "rcdlen 2500\n");
    host->seed("MYLIB/QLONG(LONG)", {{0, 0, MemberHost::text("LONG")}});
    sourceFile("QFITS", "rcdlen 2499\n");
    host->seed("MYLIB/QFITS(FITS)", {{0, 0, MemberHost::text("FITS")}});
    fs::create_directories(host->dir() / "projects");
    std::ofstream(host->dir() / "projects/PAYROLL")
        << "project PAY|101|Payroll\n"
           "group DEV|MYLIB|DEV|ABC|TEST|D1||Development\n"
           "part DEV|RPG|PAYCALC|RPGLE|ALICE|DEV|231114|101500|MYLIB|QRPGSRC|Pay calculation\n";
    // Members that command R takes documents from and to.
    for (const char* member :
         {"RORIGIN", "RHELD", "RTOLOCAL", "RTARGET", "RSAME", "RBROWSED", "RNOCOPY", "RLEAVES"})
      host->seed(std::string("MYLIB/QRPGSRC(") + member + ")", payroll, "RPG");
    sourceFile("QNOSEQ", "noseq\n");
    host->seed("MYLIB/QNOSEQ(PLAIN)", {{0, 0, MemberHost::text("PLAIN")}}, "TXT");
    ASSERT_TRUE(host->start()) << host->failure();
    ASSERT_EQ(host->lockAsAnotherJob("MYLIB/QRPGSRC(RHELD)"), 0);
  }
  void TearDown() override {
    delete host;
    host = nullptr;
  }
};
const auto* const environment = ::testing::AddGlobalTestEnvironment(new LoadHostEnvironment);

class LoadHostTest : public testing::ExtensionTest {
 protected:
  void SetUp() override {
    ExtensionTest::SetUp();
    ASSERT_NE(host, nullptr);
    state().firstCall = false;
    ui::setModalUser([this](ui::FrameWindow& window) {
      if (const ui::MessageBox* box = window.messageBox()) {
        boxes_.push_back(box->title + "|" + box->text);
        const bool question = box->buttons == ui::MessageBox::Buttons::kYesNo;
        window.dismiss(
            static_cast<int>(question && questionAnswer_ ? *questionAnswer_ : box->defaultAnswer));
      } else if (dialog_) {
        dialog_(window);
      }
    });
  }
  void TearDown() override {
    ui::setModalUser(nullptr);
    resetEditor();
    editor_.setExtension(nullptr);
    ExtensionTest::TearDown();
  }
  // Closes the documents as the editor does, the extension releasing each.
  void resetEditor() {
    editor_.setExtension(LScompCall);
    editor_.closeAll();
  }

  // The values of a load of a host member or part as the load's front half leaves them, taken
  // through the member check (not for a part) and the opening; the load's result.
  int load(const std::string& name, void (*options)(LoadValues&) = nullptr, bool part = false) {
    editor_.setExtension(LScompCall);  // the editor's reset forgets it
    values_ = LoadValues{};
    values_.system = MemberHost::kServer;
    values_.host = values_.seqNum = true;
    values_.part = part;
    values_.workingName = name;
    if (options) options(values_);
    values_.browse = values_.options.browse;
    if (!part) {
      if (const auto ended = checkHostMember(handle(), values_)) return *ended;
    }
    values_.documentName = "<" + values_.system + (part ? "/PJM>" : ">") + values_.workingName;
    return openLoadedDocument(handle(), values_, state());
  }
  static void browse(LoadValues& values) { values.options.browse = true; }
  static void prompt(LoadValues& values) { values.options.prompt = "Y"; }

  const DocumentInfo* record() { return currentDocumentInfo(handle()); }
  std::vector<std::string> lines() {
    std::vector<std::string> texts;
    for (const auto& line : editor_.current()->lines) texts.push_back(line.text);
    return texts;
  }
  static bool stampSet(const MemberStamp& stamp) {
    return std::any_of(std::begin(stamp.bytes), std::end(stamp.bytes),
                       [](std::uint8_t b) { return b != 0; });
  }
  static bool contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
  }

  LoadValues values_;
  std::vector<std::string> boxes_;
  // The answer to a Yes/No box; none: its default.
  std::optional<ui::BoxAnswer> questionAnswer_;
  std::function<void(ui::FrameWindow&)> dialog_;
};

TEST_F(LoadHostTest, AMemberOpensForEditingWithItsPrefixColumnsAndTextLimit) {
  ASSERT_EQ(load("MYLIB/QRPGSRC(PAYROLL)"), 0);
  EXPECT_TRUE(boxes_.empty()) << boxes_.front();
  EXPECT_EQ(editor_.current()->name, "<MERLHOST>MYLIB/QRPGSRC(PAYROLL)");
  EXPECT_EQ(lines(), (std::vector<std::string>{"000100230101PAYROLL LINE ONE",
                                               "000200230102PAYROLL LINE TWO"}));
  const DocumentInfo* info = record();
  ASSERT_NE(info, nullptr);
  EXPECT_TRUE(info->host() && info->seqNum());
  EXPECT_FALSE(info->browse());
  EXPECT_EQ(info->recordLength, 92);
  EXPECT_EQ(info->member, "MYLIB/QRPGSRC(PAYROLL)");
  EXPECT_EQ(info->sourceType, "RPG");
  EXPECT_TRUE(stampSet(info->transferStamp)) << "the download locked the member";
  EXPECT_TRUE(fs::exists(info->localPath));
  const std::vector<std::string> issuedNow = commands();
  EXPECT_TRUE(contains(issuedNow, issued("SET TEXTLIMIT", "80")));
  EXPECT_TRUE(contains(issuedNow, issued("SET PREFIXDISPLAYFORMAT", "999999 XX/XX/XX")));
  EXPECT_TRUE(
      contains(issuedNow, issued("SET RECENTFILECMD", "MERL L <MERLHOST>MYLIB/QRPGSRC(PAYROLL) ")));
  EXPECT_TRUE(contains(
      issuedNow, issued("SUBMIT NONE SYNCH", "\"Receiving the member from the host...\" MERL V")));
  MERLProfile settings(kApplicationSettings, kProfileFile, 0);
  const AutoNameEntry entry = autoNameKey("<MERLHOST>MYLIB/QRPGSRC(PAYROLL)");
  EXPECT_TRUE(settings.containsKey(entry.key.c_str(), entry.application.c_str()));
}

TEST_F(LoadHostTest, TheHostsAnswerDecidesHowAMemberOpens) {
  struct Case {
    const char* what;
    const char* name;
    bool browseAsked;
    int result;
    const char* box;  // the box's code and name; null: none
    const char* document;
    bool browse, seqNum, downloaded;
  } cases[] = {
      {"browsing: no lock", "MYLIB/QRPGSRC(PAYROLL)", true, 0, nullptr,
       "<MERLHOST>MYLIB/QRPGSRC(PAYROLL)", true, true, true},
      {"the library list", "*LIBL/QRPGSRC(PAYROLL)", false, 0, nullptr,
       "<MERLHOST>MYLIB/QRPGSRC(PAYROLL)", false, true, true},
      {"a reader browses silently", "MYLIB/QSHARED(COMMON)", false, 0, nullptr,
       "<MERLHOST>MYLIB/QSHARED(COMMON)", true, false, true},
      {"the host allows reading only", "MYLIB/QRPGSRC(LOCKED)", false, 0, nullptr,
       "<MERLHOST>MYLIB/QRPGSRC(LOCKED)", true, true, true},
      {"a member to be created", "MYLIB/QRPGSRC(NEWONE)", false, 0, nullptr,
       "<MERLHOST>MYLIB/QRPGSRC(NEWONE)", false, true, false},
      {"a missing member cannot be browsed", "MYLIB/QRPGSRC(NEWONE)", true, -6, "295|QRPGSRC",
       nullptr, false, false, false},
      {"a reader cannot create", "MYLIB/QSHARED(NEWONE)", false, -6, "292|MYLIB", nullptr, false,
       false, false},
      {"no such library", "NOLIB/QRPGSRC(PAYROLL)", false, -6, "288|NOLIB", nullptr, false, false,
       false},
      {"not a member name", "MYLIB/QRPGSRC", false, -6, "257|MYLIB/QRPGSRC", nullptr, false, false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    resetEditor();
    boxes_.clear();
    commands();
    const int result = load(c.name, c.browseAsked ? &LoadHostTest::browse : nullptr);
    EXPECT_EQ(result, c.result);
    if (c.box) {
      ASSERT_EQ(boxes_.size(), 1u);
      const std::string box(c.box);
      const std::string code = box.substr(0, box.find('|'));
      EXPECT_NE(boxes_[0].find("RC = " + code), std::string::npos) << boxes_[0];
      EXPECT_NE(boxes_[0].find(box.substr(box.find('|') + 1)), std::string::npos) << boxes_[0];
    } else {
      EXPECT_TRUE(boxes_.empty()) << boxes_.front();
    }
    if (!c.document) {
      EXPECT_TRUE(editor_.documents().empty());
      EXPECT_EQ(host->lockHolder(c.name), "") << "a refused open leaves no lock";
      continue;
    }
    ASSERT_EQ(editor_.documents().size(), 1u);
    EXPECT_EQ(editor_.current()->name, c.document);
    const DocumentInfo* info = record();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->browse(), c.browse);
    EXPECT_EQ(info->seqNum(), c.seqNum);
    EXPECT_EQ(stampSet(info->transferStamp), c.downloaded && !c.browse)
        << "only a download for editing locks";
    EXPECT_EQ(host->lockHolder(info->member), c.downloaded && !c.browse ? MemberHost::kServer : "");
    const std::vector<std::string> issuedNow = commands();
    EXPECT_EQ(std::any_of(issuedNow.begin(), issuedNow.end(),
                          [](const std::string& each) {
                            return each.find("SUBMIT NONE SYNCH") != std::string::npos;
                          }),
              c.downloaded);
    if (!c.downloaded) {
      EXPECT_EQ(lines(), std::vector<std::string>{""});
    }
    EXPECT_EQ(contains(issuedNow, issued("SET BROWSE", "ON")), c.browse);
    // Browsed documents register no auto-save name.
    MERLProfile settings(kApplicationSettings, kProfileFile, 0);
    const AutoNameEntry entry = autoNameKey(c.document);
    EXPECT_EQ(settings.containsKey(entry.key.c_str(), entry.application.c_str()), !c.browse);
    if (settings.containsKey(entry.key.c_str(), entry.application.c_str()))
      settings.removeKey(entry.key.c_str(), entry.application.c_str());
  }
}

TEST_F(LoadHostTest, RecordsLongerThanTheEditorHoldsAreRefused) {
  struct Case {
    const char* name;
    int result;
  } cases[] = {{"MYLIB/QTXTSRC(WIDE)", -6}, {"MYLIB/QLONG(LONG)", -6}, {"MYLIB/QFITS(FITS)", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resetEditor();
    boxes_.clear();
    EXPECT_EQ(load(c.name), c.result);
    if (c.result == 0) {
      EXPECT_TRUE(boxes_.empty()) << boxes_.front();
      ASSERT_NE(record(), nullptr);
      EXPECT_EQ(record()->recordLength, 2499);
      continue;
    }
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_NE(boxes_[0].find("KTX1000E"), std::string::npos) << boxes_[0];
    EXPECT_NE(boxes_[0].find("above 2499 characters"), std::string::npos) << boxes_[0];
    EXPECT_TRUE(editor_.documents().empty());
    EXPECT_EQ(host->lockHolder(c.name), "");
  }
}

TEST_F(LoadHostTest, AnOpenThatFailsOrIsCancelledLeavesNoCopyBehind) {
  struct Case {
    const char* what;
    const char* name;
    bool scriptFailure;
    int result;
  } cases[] = {
      {"the editor cannot open the copy", "MYLIB/QRPGSRC(FAILS)", true, -1},
      {"the prompt cancelled", "MYLIB/QRPGSRC(ASKED)", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    resetEditor();
    if (c.scriptFailure) editor_.answerNext("LXKDIT LX", -1);
    dialog_ = [](ui::FrameWindow& window) { window.userPressed(ktxopen::BsurNewDialog::kCancel); };
    EXPECT_EQ(load(c.name, c.scriptFailure ? nullptr : &LoadHostTest::prompt), c.result);
    EXPECT_TRUE(editor_.documents().empty());
    EXPECT_FALSE(values_.localPath.empty());
    EXPECT_FALSE(fs::exists(values_.localPath)) << "the copy is gone";
    EXPECT_EQ(host->lockHolder(c.name), "") << "the download's lock is released";
    MERLProfile fileSettings(kFileSettings, kProfileFile, 0);
    EXPECT_FALSE(fileSettings.containsApplication(values_.localPath.c_str()));
    // The member may be fetched for editing again.
    ASSERT_EQ(load(c.name), 0);
    EXPECT_EQ(host->lockHolder(c.name), MemberHost::kServer);
    ASSERT_NE(record(), nullptr);
    EXPECT_TRUE(stampSet(record()->transferStamp));
  }
}

TEST_F(LoadHostTest, ThePromptOfAHostDocumentSetsTheTypeOnly) {
  bool boxEnabled = true;
  std::string fileShown;
  dialog_ = [&](ui::FrameWindow& window) {
    using D = ktxopen::BsurNewDialog;
    boxEnabled = window.control(D::kCheckBox)->enabled;
    fileShown = window.control(D::kFileName)->text;
    window.userTyped(D::kSourceType, "rpgle");
    window.userPressed(D::kOk);
  };
  ASSERT_EQ(load("MYLIB/QRPGSRC(PAYROLL)", &LoadHostTest::prompt), 0);
  EXPECT_FALSE(boxEnabled);
  EXPECT_EQ(fileShown, "<MERLHOST>MYLIB/QRPGSRC(PAYROLL)");
  ASSERT_NE(record(), nullptr);
  EXPECT_EQ(record()->sourceType, "RPGLE");
  EXPECT_TRUE(record()->seqNum());
}

TEST_F(LoadHostTest, APartOpensUnderItsMember) {
  const std::string part = "PRJ(PAYROLL) GRP(DEV) TYPE(RPG) PART(PAYCALC)";
  ASSERT_EQ(load(part, nullptr, true), 0);
  EXPECT_TRUE(boxes_.empty()) << boxes_.front();
  EXPECT_EQ(editor_.current()->name, "<MERLHOST/PJM>" + part);
  const DocumentInfo* info = record();
  ASSERT_NE(info, nullptr);
  EXPECT_TRUE(info->isPart() && info->host());
  EXPECT_EQ(info->member, "MYLIB/QRPGSRC(PAYCALC)");
  EXPECT_EQ(info->part, part);
  EXPECT_EQ(info->sourceType, "RPGLE");
  EXPECT_EQ(lines().front(), "000100230101PAYROLL LINE ONE");
}

// Command R on the documents of the host's members and of local files.
class RetargetTest : public LoadHostTest {
 protected:
  // The record's fields that command R may change, as one text.
  static std::string snapshot(const DocumentInfo& info) {
    const std::string stamp(std::begin(info.transferStamp.bytes),
                            std::end(info.transferStamp.bytes));
    return info.system + "|" + info.member + "|" + info.localPath + "|" +
           std::to_string(info.flags) + "|" + std::to_string(info.recordLength) + "|" + stamp;
  }
  // The auto-save file stored for the document name; nothing when there is none.
  static std::optional<std::string> autoSaveEntry(const std::string& name) {
    MERLProfile settings(kApplicationSettings, kProfileFile, 0);
    const std::vector<KeptText> kept = keptTexts(settings, name);
    if (kept.empty()) return std::nullopt;
    return kept.front().file;
  }
  // Loads the local file, made with one line, as the user's load does.
  void loadLocal(const fs::path& file) {
    std::ofstream(file) << "LOCAL LINE\n";
    editor_.setExtension(LScompCall);
    ASSERT_EQ(call(("L " + file.string()).c_str()), 0);
    ASSERT_NE(record(), nullptr);
    commands();
  }
  int retarget(const std::string& target) { return call(("R " + target).c_str()); }
  // The one box shown since the last look holds both texts.
  void expectBox(const std::string& code, const std::string& insert) {
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_NE(boxes_[0].find(code), std::string::npos) << boxes_[0];
    EXPECT_NE(boxes_[0].find(insert), std::string::npos) << boxes_[0];
    boxes_.clear();
  }
};

TEST_F(RetargetTest, ARefusedTargetLeavesRecordLocksEditorAndSettingsAsTheyWere) {
  openDocument("opened-by-the-editor.txt");
  commands();
  EXPECT_EQ(retarget("<MERLHOST>MYLIB/QRPGSRC(RNEW)"), 0) << "a document without record";
  EXPECT_TRUE(commands().empty());
  resetEditor();

  ASSERT_EQ(load("MYLIB/QRPGSRC(RORIGIN)"), 0);
  const std::string document = editor_.current()->name;
  const std::string before = snapshot(*record());
  const auto autoSave = autoSaveEntry(document);
  ASSERT_TRUE(autoSave.has_value());
  const fs::path existing = dir_ / "existing.txt";
  std::ofstream(existing) << "KEEP\n";
  // Longer than any path can be: there is no such folder to make.
  fs::path deep = dir_;
  while (deep.string().size() < DocumentInfo::kLocalPathField) deep /= std::string(200, 'd');
  const std::string tooLong = (deep / "new.txt").string();
  ASSERT_GE(tooLong.size(), DocumentInfo::kLocalPathField);
  questionAnswer_ = ui::BoxAnswer::kNo;
  commands();
  const struct {
    std::string target;
    int result;
    std::string code;  // of the box shown; empty: none
    std::string insert;
  } cases[] = {
      {"<MERLHOST/PJM>PRJ(PAYROLL) GRP(DEV) TYPE(RPG) PART(PAYCALC)", -2, "", ""},
      {"<merlhost>MYLIB/QRPGSRC(RNEW)", 1, "RC = 32751", "merlhost"},
      {"<NOSUCH>MYLIB/QRPGSRC(RNEW)", 1, "RC = 32751", "NOSUCH"},
      {"<MERLHOST>MYLIB/QRPGSRC", -2, "RC = 257", "MYLIB/QRPGSRC"},
      {"<MERLHOST>NOLIB/QRPGSRC(RNEW)", -2, "RC = 288", "NOLIB"},
      {"<MERLHOST>MYLIB/NOFILE(RNEW)", -2, "RC = 291", "NOFILE"},
      {"<MERLHOST>MYLIB/QSHARED(RNEW)", -2, "RC = 292", "QSHARED"},
      {"<MERLHOST>MYLIB/QRPGSRC(RHELD)", -2, "RC = 298", "QRPGSRC"},
      {"<MERLHOST>MYLIB/QRPGSRC(RTARGET)", -2, "KTX1080", "MYLIB/QRPGSRC(RTARGET) on MERLHOST"},
      {existing.string(), -2, "KTX1080", existing.string() + " on LOCAL"},
      {(dir_ / "no-folder/new.txt").string(), -2, "RC = 385", "no-folder/new.txt"},
      {(dir_ / "a*.txt").string(), -2, "RC = 385", "a*.txt"},
      {tooLong, -2, "RC = 385", "new.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    boxes_.clear();
    EXPECT_EQ(retarget(c.target), c.result);
    if (c.code.empty())
      EXPECT_TRUE(boxes_.empty()) << boxes_.front();
    else
      expectBox(c.code, c.insert);
    EXPECT_TRUE(commands().empty()) << "the editor is not touched";
    EXPECT_EQ(editor_.current()->name, document);
    ASSERT_NE(record(), nullptr);
    EXPECT_EQ(snapshot(*record()), before);
    EXPECT_EQ(host->lockHolder("MYLIB/QRPGSRC(RORIGIN)"), MemberHost::kServer);
    EXPECT_EQ(host->lockHolder("MYLIB/QRPGSRC(RTARGET)"), "");
    EXPECT_EQ(host->lockHolder("MYLIB/QRPGSRC(RHELD)"), MemberHost::kOtherServer);
    EXPECT_EQ(autoSaveEntry(document), autoSave);
    EXPECT_FALSE(autoSaveEntry("<MERLHOST>MYLIB/QRPGSRC(RNEW)").has_value());
  }
  EXPECT_EQ(fs::file_size(existing), 5u);
}

TEST_F(RetargetTest, AHostMemberBecomesTheLocalFileAsTyped) {
  ASSERT_EQ(load("MYLIB/QRPGSRC(RTOLOCAL)"), 0);
  const std::string document = editor_.current()->name;
  const std::string copy = record()->localPath;
  const auto autoSave = autoSaveEntry(document);
  ASSERT_TRUE(autoSave.has_value());
  {
    MERLProfile fileSettings(kFileSettings, kProfileFile, 0);
    fileSettings.setText(".SUBJECT", "Payroll", copy.c_str());
  }
  ASSERT_EQ(host->lockHolder("MYLIB/QRPGSRC(RTOLOCAL)"), MemberHost::kServer);
  fs::create_directories(dir_ / "sub");
  std::ofstream(dir_ / "moved.txt") << "OLD\n";
  const std::string target = (dir_ / "sub/../moved.txt").string();
  commands();

  EXPECT_EQ(retarget(target), 0);
  expectBox("KTX1080", target + " on LOCAL");  // answered Yes
  EXPECT_EQ(commands(), std::vector<std::string>{issued("LXKDIT SET NAME", target)});
  EXPECT_EQ(editor_.current()->name, target);
  const DocumentInfo* info = record();
  ASSERT_NE(info, nullptr);
  EXPECT_FALSE(info->host());
  EXPECT_EQ(info->system, "LOCAL");
  EXPECT_EQ(info->localPath, target);
  EXPECT_EQ(host->lockHolder("MYLIB/QRPGSRC(RTOLOCAL)"), "") << "the old lock is released";
  EXPECT_FALSE(fs::exists(copy));
  MERLProfile fileSettings(kFileSettings, kProfileFile, 0);
  EXPECT_FALSE(fileSettings.containsApplication(copy.c_str()));
  EXPECT_FALSE(autoSaveEntry(document).has_value());
  EXPECT_EQ(autoSaveEntry(target), autoSave);
  EXPECT_EQ(fs::file_size(dir_ / "moved.txt"), 4u) << "only the save writes the file";
}

TEST_F(RetargetTest, ALocalFileBecomesTheLockedHostMemberWithANewCopy) {
  const fs::path file = dir_ / "local.txt";
  loadLocal(file);
  const std::string document = editor_.current()->name;
  const auto autoSave = autoSaveEntry(document);
  ASSERT_TRUE(autoSave.has_value());

  EXPECT_EQ(retarget("<MERLHOST>mylib/qrpgsrc(rtarget)  "), 0) << "blanks at the end are no part";
  expectBox("KTX1080", "mylib/qrpgsrc(rtarget) on MERLHOST");
  const std::string name = "<MERLHOST>MYLIB/QRPGSRC(RTARGET)";
  EXPECT_EQ(commands(), (std::vector<std::string>{issued("SET TEXTLIMIT", "80"),
                                                  issued("LXKDIT SET NAME", name)}));
  EXPECT_EQ(editor_.current()->name, name);
  const DocumentInfo* info = record();
  ASSERT_NE(info, nullptr);
  EXPECT_TRUE(info->host());
  EXPECT_FALSE(info->seqNum());
  EXPECT_EQ(info->system, MemberHost::kServer);
  EXPECT_EQ(info->member, "MYLIB/QRPGSRC(RTARGET)");
  EXPECT_EQ(info->recordLength, 92);
  EXPECT_TRUE(stampSet(info->transferStamp));
  EXPECT_EQ(host->lockHolder("MYLIB/QRPGSRC(RTARGET)"), MemberHost::kServer);
  EXPECT_EQ(fs::path(info->localPath).parent_path(), dir_);
  EXPECT_EQ(fs::path(info->localPath).extension(), ".LCL");
  EXPECT_TRUE(fs::exists(info->localPath));
  EXPECT_TRUE(fs::exists(file)) << "the local file stays";
  EXPECT_FALSE(autoSaveEntry(document).has_value());
  EXPECT_EQ(autoSaveEntry(name), autoSave);
}

TEST_F(RetargetTest, ABrowsedDocumentBecomesEditableAndTakesTheNewFilesNumbering) {
  ASSERT_EQ(load("MYLIB/QRPGSRC(RBROWSED)", &LoadHostTest::browse), 0);
  ASSERT_TRUE(record()->browse() && record()->seqNum());
  const std::string copy = record()->localPath;
  commands();

  EXPECT_EQ(retarget("<MERLHOST>MYLIB/QNOSEQ(PLAIN)"), 0);
  const std::string name = "<MERLHOST>MYLIB/QNOSEQ(PLAIN)";
  // The limit leaves room for the prefix columns even where the new file has none.
  EXPECT_EQ(commands(), (std::vector<std::string>{
                            issued("SET TEXTLIMIT", "80"), issued("SET BROWSE", "OFF"),
                            issued("SET READONLY", "OFF"), issued("LXKDIT SET NAME", name)}));
  const DocumentInfo* info = record();
  ASSERT_NE(info, nullptr);
  EXPECT_FALSE(info->browse());
  EXPECT_FALSE(info->seqNum());
  EXPECT_EQ(info->localPath, copy) << "a host member's copy serves the new member";
  EXPECT_EQ(host->lockHolder("MYLIB/QNOSEQ(PLAIN)"), MemberHost::kServer);
  EXPECT_EQ(autoSaveEntry(name), std::nullopt) << "a browsed document had no auto-save file";
}

TEST_F(RetargetTest, AMissingMemberIsNotLockedAndTheSaveCreatesIt) {
  ASSERT_EQ(load("MYLIB/QRPGSRC(RLEAVES)"), 0);
  commands();
  EXPECT_EQ(retarget("<MERLHOST>MYLIB/QRPGSRC(RCREATED)"), 0);
  EXPECT_TRUE(boxes_.empty()) << boxes_.front();
  const DocumentInfo* info = record();
  ASSERT_NE(info, nullptr);
  EXPECT_FALSE(stampSet(info->transferStamp));
  EXPECT_EQ(host->lockHolder("MYLIB/QRPGSRC(RLEAVES)"), "") << "the old lock is released";
  EXPECT_EQ(host->lockHolder("MYLIB/QRPGSRC(RCREATED)"), "");
  EXPECT_FALSE(host->records("MYLIB/QRPGSRC(RCREATED)").has_value());

  EXPECT_EQ(call("S"), 0);
  const auto records = host->records("MYLIB/QRPGSRC(RCREATED)");
  ASSERT_TRUE(records.has_value());
  ASSERT_EQ(records->size(), 2u);
  EXPECT_EQ((*records)[0].data, MemberHost::text("PAYROLL LINE ONE"));
  ASSERT_NE(record(), nullptr);
  EXPECT_TRUE(stampSet(record()->transferStamp)) << "the put handed back the new member's stamp";
}

TEST_F(RetargetTest, AMemberGivenItsOwnNameKeepsItsLock) {
  ASSERT_EQ(load("MYLIB/QRPGSRC(RSAME)"), 0);
  EXPECT_EQ(retarget("<MERLHOST>MYLIB/QRPGSRC(RSAME)"), 0);
  expectBox("KTX1080", "MYLIB/QRPGSRC(RSAME) on MERLHOST");
  EXPECT_EQ(host->lockHolder("MYLIB/QRPGSRC(RSAME)"), MemberHost::kServer);
  ASSERT_NE(record(), nullptr);
  EXPECT_TRUE(stampSet(record()->transferStamp));
}

TEST_F(RetargetTest, NoCopyForTheNewMemberReleasesItsLockAndChangesNothing) {
  loadLocal(dir_ / "nocopy.txt");
  const std::string document = editor_.current()->name;
  const std::string before = snapshot(*record());
  const auto autoSave = autoSaveEntry(document);
  merl::testing::ScopedEnv noTemporaryFolder("MERLTMPDIR", (dir_ / "missing").c_str());
  EXPECT_EQ(retarget("<MERLHOST>MYLIB/QRPGSRC(RNOCOPY)"), 1);
  EXPECT_EQ(commands(), std::vector<std::string>{issued("MSG", "tmpFilename: open failed")});
  EXPECT_EQ(host->lockHolder("MYLIB/QRPGSRC(RNOCOPY)"), "");
  EXPECT_EQ(snapshot(*record()), before);
  EXPECT_EQ(editor_.current()->name, document);
  EXPECT_EQ(autoSaveEntry(document), autoSave);
}

}  // namespace
}  // namespace merl::extension
