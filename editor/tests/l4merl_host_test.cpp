// The extension in this process against the simulated host behind a running daemon: the host
// check of command S, the system lists after an alias went and one came, and the source type and
// description of a host member.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "editor/document_info.h"
#include "editor/menus.h"
#include "editor/settings_messages.h"
#include "editor/tests/extension_fixture.h"
#include "platform/testing/wait_until.h"
#include "platform/ui/frame_window.h"
#include "registry/ktxccdlg.h"
#include "request/testing/member_host.h"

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
    host->seed("MYLIB/QTXTSRC(LOCKED)", {{100, 230101, MemberHost::text("KEEP")}}, "TXT");
    std::ofstream(host->dir() / "libraries/MYLIB/QTXTSRC/source.conf", std::ios::app)
        << "readonly LOCKED\n";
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

TEST_F(ExtensionHostTest, SaveIsRefusedForAMemberThatCanOnlyBeRead) {
  record_.member = "MYLIB/QTXTSRC(LOCKED)";
  EXPECT_EQ(call("S"), -6);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_NE(boxes_[0].find("RC = 298"), std::string::npos) << boxes_[0];
  EXPECT_NE(boxes_[0].find("QTXTSRC"), std::string::npos) << boxes_[0];
  EXPECT_TRUE(saves_.empty());
  EXPECT_TRUE(state().firstCall) << "a refused save does not complete";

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

}  // namespace
}  // namespace merl::extension
