// The extension in this process against the simulated host behind a running daemon: the host
// check of command S, the system lists after an alias went and one came, and the source type and
// description of a host member.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "editor/document_helpers.h"
#include "editor/document_info.h"
#include "editor/menus.h"
#include "editor/settings_messages.h"
#include "editor/tests/extension_fixture.h"
#include "hostsim/data_files.h"
#include "platform/ktxcglob/ipc_channel.h"
#include "platform/testing/wait_until.h"
#include "platform/ui/frame_window.h"
#include "registry/ktxccdlg.h"
#include "request/testing/member_host.h"
#include "utility/merl_profile.h"

namespace merl::extension {
namespace {

using request::testing::MemberHost;
using testing::issued;

// One host for the whole program: its daemon and jobs take a while to start.
MemberHost* host = nullptr;

class ExtensionHostEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    host = new MemberHost();
    host->seed("MYLIB/QTXTSRC(HELLO)", {{100, 230101, MemberHost::text("HELLO")}}, "TXT");
    host->seed("MYLIB/QTXTSRC(EDITED)", {{100, 230101, MemberHost::text("OLD")}}, "TXT");
    host->seed("MYLIB/QTXTSRC(CHANGED)", {{100, 230101, MemberHost::text("OLD")}}, "TXT");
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
    state().saveDocument = [this](EditorHandle, const char* text) {
      saves_.push_back(text);
      return 0;
    };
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

  DocumentInfo record_;
  std::vector<std::string> boxes_;
  std::vector<std::string> saves_;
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
    EXPECT_TRUE(saves_.empty());
    EXPECT_TRUE(state().firstCall) << "a refused save does not complete";
  }

  // A name after S saves elsewhere: no check.
  EXPECT_EQ(call("S /tmp/copy.txt"), 0);
  EXPECT_EQ(saves_, std::vector<std::string>{"S /tmp/copy.txt"});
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
  EXPECT_TRUE(saves_.empty());
}

TEST_F(ExtensionHostTest, SaveRunsForAnEditableOrDeletedMember) {
  for (const char* member : {"MYLIB/QTXTSRC(HELLO)", "MYLIB/QTXTSRC(GONE)"}) {
    record_.member = member;
    saves_.clear();
    EXPECT_EQ(call("S  "), 0) << member;
    EXPECT_EQ(saves_, std::vector<std::string>{"S  "}) << member;
  }
  EXPECT_TRUE(boxes_.empty()) << boxes_.front();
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

// The download callback V, run as the editor runs it inside a submission.
class TransferTest : public ExtensionHostTest {
 protected:
  void SetUp() override {
    ExtensionHostTest::SetUp();
    state().firstCall = false;
  }
  // Downloads the member (for editing unless other flags are given) into a new local copy, as
  // the load's submission does.
  DocumentInfo* download(const std::string& member,
                         std::uint32_t flags = DocumentInfo::kTransferForEditing |
                                               DocumentInfo::kTransferAlways) {
    state().pendingTransfer = std::make_unique<DocumentInfo>();
    DocumentInfo& request = *state().pendingTransfer;
    request.system = MemberHost::kServer;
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
    apps.setText(autosave.key.c_str(), "x", autosave.application.c_str());
  }
  editor_.current()->fileData = record;
  EXPECT_EQ(call("C"), 0);
  EXPECT_EQ(editor_.current()->fileData, nullptr) << "the freed record is detached";
  EXPECT_FALSE(std::filesystem::exists(copy));
  MERLProfile files(kFileSettings, kProfileFile, 0);
  EXPECT_FALSE(files.containsApplication(copy.c_str()));
  EXPECT_FALSE(files.containsApplication(editorAutosave.c_str()));
  MERLProfile apps(kApplicationSettings, kProfileFile, 0);
  EXPECT_FALSE(apps.containsKey(autosave.key.c_str(), autosave.application.c_str()));
  EXPECT_EQ(call("C"), 0) << "no record: nothing to do";
  EXPECT_EQ(call("W"), 0);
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
  std::unique_ptr<DocumentInfo> record(download(member, 0x8000 | DocumentInfo::kTransferAlways));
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
  DocumentInfo* record = download("MYLIB/QTXTSRC(HELLO)", 0x8000 | DocumentInfo::kTransferAlways);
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

}  // namespace
}  // namespace merl::extension
