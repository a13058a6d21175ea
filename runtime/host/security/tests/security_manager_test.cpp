#include "runtime/host/security/security_manager.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "platform/base/merl_home.h"
#include "platform/resource/resource_library.h"
#include "platform/testing/child_process.h"
#include "platform/testing/wait_until.h"
#include "platform/ui/testing/driver.h"
#include "platform/ui/testing/scripted_logon_prompt.h"
#include "platform/ui/testing/scripted_user.h"
#include "platform/ui/user_resources.h"
#include "runtime/host/frame/ddm_global.h"
#include "runtime/host/frame/wvcc_exceptions.h"
#include "runtime/testing/definition_file_saves.h"
#include "runtime/testing/error_log_file.h"
#include "runtime/testing/text_files.h"

namespace {

namespace fs = std::filesystem;
using merl::ui::ScopedLogonPrompt;
using merl::ui::ScriptedLogonPrompt;
using wvcc::testing::kAnyInsert;
using wvcc::testing::messageLogCount;

fs::path logonPath() { return merl::nvkcomDir() / "GWQCSEC.TXT"; }

void writeLogonFile(const std::string& content) {
  wvcc::testing::writeTextFile(logonPath(), content);
}

std::string logonFileContent() { return wvcc::testing::textFileContent(logonPath()); }

class SecurityManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::remove_all(merl::nvkcomDir());
    SecurityManager::setTempUid("");
    SecurityManager::setTempPwd("");
  }
  std::shared_ptr<ScriptedLogonPrompt> prompt_ = std::make_shared<ScriptedLogonPrompt>();
  ScopedLogonPrompt scoped_{prompt_};
};

TEST_F(SecurityManagerTest, ReadsEntriesAsTheFileHasThem) {
  writeLogonFile(
      "// saved logons\r\n"
      "DEFINE_USER  REMOTE_USER_NAME(JOE)\r\n"
      "             REMOTE_LOGON_PASSWORD(Gw_,wZK)\r\n"
      "             REMOTE_LOCATION_NAME(SYS1)\r\n"
      "             TEXT(Order   host)\r\n"
      "DEFINE_USER REMOTE_USER_NAME(ANN) REMOTE_LOGON_PASSWORD() REMOTE_LOCATION_NAME(SYS2)\n"
      "DEFINE_USER REMOTE_USER_NAME(BOB) REMOTE_LOCATION_NAME(SYS3)\n"
      "DEFINE_USER REMOTE_USER_NAME(LOST) TEXT(no location)\n"
      "DEFINE_USER REMOTE_USER_NAME(TWICE) REMOTE_LOCATION_NAME(SYS1)\n"
      // Recognition is "contains", in the order user, password, location, text.
      "DEFINE_SERVER xREMOTE_USER_NAMEx(SUE) TEXT_REMOTE_LOCATION_NAME(SYS4)\n");
  const int before107 = messageLogCount(107);
  const int before194 = messageLogCount(194, "SYS1");
  SecurityManager manager;
  EXPECT_FALSE(!manager);
  const std::vector<SMelement> expected = {
      {"SYS1", "JOE", "Secret1", "Order host", 0},
      {"SYS2", "ANN", " ", "", 1},
      {"SYS3", "BOB", "", "", 1},
      {"SYS4", "SUE", "", "", 1},
  };
  EXPECT_EQ(manager.requestSetofEntries(), expected);
  EXPECT_EQ(messageLogCount(107), before107 + 1);
  EXPECT_EQ(messageLogCount(194, "SYS1"), before194 + 1);
  EXPECT_EQ(manager.getUsrId("SYS1"), "JOE");
  EXPECT_EQ(manager.getUsrId("sys1"), "0");
  EXPECT_EQ(manager.getUsrId("NOWHERE"), "0");
}

TEST_F(SecurityManagerTest, WritesTheLayoutByteForByte) {
  SecurityManager manager;
  std::vector<SMelement> entries = {
      {"SYS1", "JOE", "Secret1", "Order host", 0},
      {"SYS2", "ANN", " ", "", 1},
      {"SYS3", "BOB", "pw(x)/y", "two\nlines", 0},
  };
  manager.resetSetofEntries(entries);
  manager.saveLogonFile();
  EXPECT_EQ(logonFileContent(),
            "DEFINE_USER  REMOTE_USER_NAME(JOE)\n"
            "             REMOTE_LOGON_PASSWORD(Gw_,wZK)\n"
            "             REMOTE_LOCATION_NAME(SYS1)\n"
            "             TEXT(Order host)\n"
            "\n"
            "DEFINE_USER  REMOTE_USER_NAME(ANN)\n"
            "             REMOTE_LOCATION_NAME(SYS2)\n"
            "             TEXT()\n"
            "\n"
            "DEFINE_USER  REMOTE_USER_NAME(BOB)\n"
            "             REMOTE_LOGON_PASSWORD(\"U(1)/q)\n"
            "             REMOTE_LOCATION_NAME(SYS3)\n"
            "             TEXT(two lines)\n"
            "\n");
  struct stat status {};
  ASSERT_EQ(::stat(logonPath().c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);

  // Read back: the entries as written; a password-absent entry now has no password at all.
  SecurityManager reread;
  const std::vector<SMelement> expected = {
      {"SYS1", "JOE", "Secret1", "Order host", 0},
      {"SYS2", "ANN", "", "", 1},
      {"SYS3", "BOB", "pw(x)/y", "two lines", 0},
  };
  EXPECT_EQ(reread.requestSetofEntries(), expected);
}

TEST_F(SecurityManagerTest, APasswordThatCannotBeWrittenIsLeftOutAndAskedForLater) {
  const struct {
    std::string password;
    std::string kept;  // what reads back; empty: asked for
  } cases[] = {
      {"a(b", ""}, {"a//b", ""}, {" lead", ""}, {"tab\tx", ""}, {"eleven-long", "eleven-lon"},
      {"", " "}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.password);
    fs::remove(logonPath());
    const int before = messageLogCount(232, "SYS1");
    {
      SecurityManager manager;
      std::vector<SMelement> entries = {{"SYS1", "JOE", c.password, "", 0}};
      manager.resetSetofEntries(entries);
      manager.save();
    }
    EXPECT_EQ(messageLogCount(232, "SYS1"), before + (c.kept.empty() ? 1 : 0));
    SecurityManager reread;
    ASSERT_EQ(reread.requestSetofEntries().size(), 1u);
    EXPECT_EQ(reread.requestSetofEntries()[0].password, c.kept);
  }
}

TEST_F(SecurityManagerTest, ACrashOrAFullDiskDuringSaveLeavesTheOldFileWhole) {
  const std::string old =
      "DEFINE_USER  REMOTE_USER_NAME(JOE)\n"
      "             REMOTE_LOCATION_NAME(SYS1)\n";
  writeLogonFile(old);
  auto save = [] {
    SecurityManager manager;
    // Larger than a full disk takes.
    std::vector<SMelement> entries = {{"SYSX", "NEW", "pw", std::string(64 * 1024, 'x'), 0}};
    manager.resetSetofEntries(entries);
    manager.save();
  };
  EXPECT_TRUE(wvcc::testing::saveKilledBeforeRename(save));
  EXPECT_EQ(logonFileContent(), old);

  const int before = messageLogCount(230, logonPath().c_str(), kAnyInsert);
  EXPECT_TRUE(wvcc::testing::saveOnAFullDisk(save));
  EXPECT_EQ(messageLogCount(230, logonPath().c_str(), kAnyInsert), before + 1);
  EXPECT_EQ(logonFileContent(), old);
  SecurityManager manager;
  EXPECT_EQ(manager.getUsrId("SYS1"), "JOE");
}

TEST_F(SecurityManagerTest, AFileThatCouldNotBeReadIsNotOverwritten) {
  // A directory in the file's place opens but fails to read.
  fs::create_directories(logonPath() / "inside");
  const int before105 = messageLogCount(105);
  SecurityManager manager;
  EXPECT_EQ(!manager, 1);
  EXPECT_EQ(messageLogCount(105), before105 + 1);
  std::vector<SMelement> entries = {{"SYS2", "ANN", "pw", "", 0}};
  manager.resetSetofEntries(entries);
  const int before233 = messageLogCount(233, logonPath().c_str());
  manager.save();
  EXPECT_EQ(messageLogCount(233, logonPath().c_str()), before233 + 1);
  EXPECT_TRUE(fs::is_directory(logonPath() / "inside"));

  // A file that is there but cannot be opened gives no entries: saving would lose them all.
  fs::remove_all(logonPath());
  const std::string content = "DEFINE_USER REMOTE_USER_NAME(JOE) REMOTE_LOCATION_NAME(SYS1)\n";
  writeLogonFile(content);
  ::chmod(logonPath().c_str(), 0200);
  const int exitStatus = wvcc::testing::runBoundByFilePermissions([&] {
    SecurityManager locked;
    if (!locked.requestSetofEntries().empty()) return 1;  // it could be read after all
    std::vector<SMelement> entries = {{"SYS2", "ANN", "pw", "", 0}};
    locked.resetSetofEntries(entries);
    locked.save();
    return 0;
  });
  ::chmod(logonPath().c_str(), 0600);
  EXPECT_EQ(exitStatus, 0);
  EXPECT_EQ(logonFileContent(), content);
  EXPECT_EQ(messageLogCount(233, logonPath().c_str()), before233 + 2);
}

TEST_F(SecurityManagerTest, PromptsAndTheLastCredentials) {
  writeLogonFile(
      "DEFINE_USER REMOTE_USER_NAME(JOE) REMOTE_LOGON_PASSWORD(Gw_,wZK) "
      "REMOTE_LOCATION_NAME(SYS1)\n"
      "DEFINE_USER REMOTE_USER_NAME(ANN) REMOTE_LOGON_PASSWORD() REMOTE_LOCATION_NAME(SYS2)\n"
      "DEFINE_USER REMOTE_USER_NAME(BOB) REMOTE_LOCATION_NAME(SYS3) TEXT(kept)\n");
  SecurityManager manager;
  std::string user, password;

  // An unknown location is asked for once; the second request takes the last credentials.
  prompt_->answerOk("NEWUSER", "newpw");
  manager.RequestUidPwd("SYS9", user, password);
  manager.RequestUidPwd("SYS9", user, password);
  EXPECT_EQ(user, "NEWUSER");
  EXPECT_EQ(password, "newpw");
  ASSERT_EQ(prompt_->logons().size(), 1u);
  EXPECT_EQ(prompt_->logons()[0].location, "SYS9");
  EXPECT_EQ(prompt_->logons()[0].userId, "");
  EXPECT_TRUE(prompt_->logons()[0].focusOnUserId);
  EXPECT_EQ(manager.getUsrId("SYS9"), "NEWUSER");
  EXPECT_EQ(SecurityManager::rmtLoc(), "SYS9");

  // Another location is answered from its entry without a prompt.
  manager.RequestUidPwd("SYS1", user, password);
  EXPECT_EQ(user, "JOE");
  EXPECT_EQ(password, "Secret1");
  EXPECT_EQ(SecurityManager::tempUid(), "JOE");
  EXPECT_EQ(SecurityManager::rmtLoc(), "SYS1");
  // An empty password value is one blank and not asked for.
  manager.RequestUidPwd("SYS2", user, password);
  EXPECT_EQ(password, " ");
  EXPECT_EQ(prompt_->logons().size(), 1u);

  // No password field: asked for with the user id filled in, focus on the password.
  prompt_->answerOk("BOB", "bobpw");
  manager.RequestUidPwd("SYS3", user, password);
  EXPECT_EQ(password, "bobpw");
  ASSERT_EQ(prompt_->logons().size(), 2u);
  EXPECT_EQ(prompt_->logons()[1].userId, "BOB");
  EXPECT_EQ(prompt_->logons()[1].text, "kept");
  EXPECT_FALSE(prompt_->logons()[1].focusOnUserId);

  // The prompted credentials stay in memory only.
  EXPECT_EQ(manager.requestSetofEntries().size(), 3u);
  EXPECT_EQ(manager.getUsrId("SYS9"), "NEWUSER");
}

TEST_F(SecurityManagerTest, CancelThrowsAndTheNextRequestAsksAgain) {
  SecurityManager manager;
  std::string user, password;
  const int before = messageLogCount(129);
  prompt_->answerCancel();
  try {
    manager.RequestUidPwd("SYS1", user, password);
    FAIL() << "no exception";
  } catch (const DdmSmgrLogonCancel& cancel) {
    EXPECT_EQ(cancel.errorId(), 129u);
  }
  EXPECT_EQ(messageLogCount(129), before + 1);
  EXPECT_EQ(manager.getUsrId("SYS1"), "0");
  prompt_->answerOk("JOE", "pw");
  manager.RequestUidPwd("SYS1", user, password);
  EXPECT_EQ(user, "JOE");
  EXPECT_EQ(prompt_->logons().size(), 2u);
  // With nothing scripted the prompt cancels.
  EXPECT_THROW(manager.RequestUidPwd("SYS2", user, password), DdmSmgrLogonCancel);
}

TEST_F(SecurityManagerTest, RetryDropsTheRefusedEntryAndAsksAgain) {
  writeLogonFile(
      "DEFINE_USER REMOTE_USER_NAME(JOE) REMOTE_LOGON_PASSWORD(Gw_,wZK) "
      "REMOTE_LOCATION_NAME(SYS1) TEXT(main host)\n");
  SecurityManager manager;
  std::string user, password;
  manager.RequestUidPwd("SYS1", user, password);

  prompt_->answerOk();  // the message box
  prompt_->answerOk("JOE", "better");
  manager.retryRequestUidPwd("SYS1", user, password);
  EXPECT_EQ(password, "better");
  const auto shown = prompt_->shown();
  ASSERT_EQ(shown.size(), 2u);
  const auto& box = std::get<merl::ui::MessageBox>(shown[0]);
  EXPECT_EQ(box.titleId, 0x1615u);
  EXPECT_EQ(box.textId, 0x1616u);
  EXPECT_FALSE(box.title.empty()) << "the texts come from the connection texts' library";
  EXPECT_FALSE(box.text.empty());
  const auto& logon = std::get<merl::ui::LogonBox>(shown[1]);
  EXPECT_EQ(logon.userId, "JOE");
  EXPECT_EQ(logon.password, "");
  EXPECT_FALSE(logon.focusOnUserId);
  EXPECT_EQ(logon.text, "main host");
  manager.RequestUidPwd("SYS1", user, password);
  EXPECT_EQ(password, "better");
  EXPECT_EQ(prompt_->shown().size(), 2u);

  // A cancelled retry leaves no credentials behind: the next request asks.
  const int before182 = messageLogCount(182);
  prompt_->answerOk();
  prompt_->answerCancel();
  EXPECT_THROW(manager.retryRequestUidPwd("SYS1", user, password), DdmSmgrLogonCancel);
  EXPECT_EQ(manager.getUsrId("SYS1"), "0");
  EXPECT_EQ(SecurityManager::tempPwd(), "");
  prompt_->answerOk();
  prompt_->answerOk("JOE", "third");
  manager.retryRequestUidPwd("SYS1", user, password);
  EXPECT_EQ(messageLogCount(182), before182 + 1);
  EXPECT_EQ(password, "third");
}

TEST_F(SecurityManagerTest, SetUserPwdAddsOrReplaces) {
  writeLogonFile("DEFINE_USER REMOTE_USER_NAME(BOB) REMOTE_LOCATION_NAME(SYS3) TEXT(kept)\n");
  SecurityManager manager;
  std::string user, password;
  manager.setUserPwd("SYS3", "ANN", "annpw");
  manager.setUserPwd("SYS4", "SUE", "suepw");
  manager.RequestUidPwd("SYS3", user, password);
  EXPECT_EQ(user, "ANN");
  EXPECT_EQ(password, "annpw");
  manager.RequestUidPwd("SYS4", user, password);
  EXPECT_EQ(user, "SUE");
  EXPECT_TRUE(prompt_->shown().empty());
  // Nothing reaches the saved entries or the file.
  EXPECT_EQ(manager.requestSetofEntries(),
            (std::vector<SMelement>{{"SYS3", "BOB", "", "kept", 1}}));
}

TEST_F(SecurityManagerTest, ThreadsAskingForOneLocationPromptOnce) {
  SecurityManager manager;
  prompt_->answerOk("JOE", "pw");
  std::vector<std::thread> threads;
  std::vector<std::string> users(4), passwords(4);
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&, i] { manager.RequestUidPwd("SYS1", users[i], passwords[i]); });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(prompt_->logons().size(), 1u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(users[i] + "/" + passwords[i], "JOE/pw");
}

// A prompt whose logon dialogs stay up until released.
class HeldLogonPrompt : public ScriptedLogonPrompt {
 public:
  merl::ui::BoxAnswer logon(merl::ui::LogonBox& box) override {
    up_.set_value();
    release_.get_future().wait();
    return ScriptedLogonPrompt::logon(box);
  }
  void waitUntilUp() { upFuture_.wait(); }
  void release() { release_.set_value(); }

 private:
  std::promise<void> up_;
  std::future<void> upFuture_ = up_.get_future();
  std::promise<void> release_;
};

TEST_F(SecurityManagerTest, APromptForOneLocationHoldsUpNoRequestThatNeedsNone) {
  writeLogonFile(
      "DEFINE_USER REMOTE_USER_NAME(JOE) REMOTE_LOGON_PASSWORD(Gw_,wZK) "
      "REMOTE_LOCATION_NAME(SYS1)\n");
  SecurityManager manager;
  auto held = std::make_shared<HeldLogonPrompt>();
  ScopedLogonPrompt scoped(held);
  held->answerOk("ANN", "annpw");
  std::string user, password;
  std::thread asking([&] { manager.RequestUidPwd("SYS9", user, password); });
  held->waitUntilUp();
  auto fromFile = std::async(std::launch::async, [&] {
    std::string fileUser, filePassword;
    manager.RequestUidPwd("SYS1", fileUser, filePassword);
    return fileUser + "/" + filePassword;
  });
  // Held behind the other prompt, it would wait until the release below.
  const bool answered = fromFile.wait_for(merl::testing::kWaitBound) == std::future_status::ready;
  held->release();
  asking.join();
  EXPECT_TRUE(answered) << "the logon file's entry waited for another location's prompt";
  EXPECT_EQ(fromFile.get(), "JOE/Secret1");
  EXPECT_EQ(user + "/" + password, "ANN/annpw");
  EXPECT_EQ(held->logons().size(), 1u);
}

TEST_F(SecurityManagerTest, EntriesSavedByTwoProcessesAtOnceAreAllKept) {
  writeLogonFile("DEFINE_USER REMOTE_USER_NAME(JOE) REMOTE_LOCATION_NAME(SHARED) TEXT(kept)\n");
  constexpr int kSaves = 25;
  merl::testing::SignalPipe go;
  auto saver = [&go](char process) {
    return [&go, process] {
      if (go.receive() < 0) return 2;
      for (int i = 0; i < kSaves; ++i)
        wvcc::saveLogonEntry(process + std::to_string(i), "USER",
                                        "PW" + std::string(1, process) + std::to_string(i));
      wvcc::saveLogonEntry("SHARED", "ANN", std::string(1, process));
      return 0;
    };
  };
  merl::testing::ChildProcess first(saver('A'));
  merl::testing::ChildProcess second(saver('B'));
  go.send();
  go.send();
  EXPECT_EQ(first.wait(std::chrono::seconds(60)), 0);
  EXPECT_EQ(second.wait(std::chrono::seconds(60)), 0);

  const std::vector<SMelement> saved = SecurityManager().requestSetofEntries();
  EXPECT_EQ(saved.size(), 2u * kSaves + 1);
  for (char process : {'A', 'B'})
    for (int i = 0; i < kSaves; ++i) {
      const std::string location = process + std::to_string(i);
      auto it = std::find_if(saved.begin(), saved.end(),
                             [&](const SMelement& e) { return e.location == location; });
      ASSERT_NE(it, saved.end()) << location;
      EXPECT_EQ(it->password, "PW" + location);
    }
  auto shared = std::find_if(saved.begin(), saved.end(),
                             [](const SMelement& e) { return e.location == "SHARED"; });
  ASSERT_NE(shared, saved.end());
  EXPECT_EQ(shared->userId + " " + shared->text, "ANN kept");
}

TEST_F(SecurityManagerTest, TheSingletonFollowsTheLogonFile) {
  std::shared_ptr<SecurityManager> first = DdmGlobal::securMgr();
  ASSERT_TRUE(first);
  EXPECT_EQ(DdmGlobal::securMgr(), first) << "unchanged file, same manager";
  EXPECT_EQ(first->getUsrId("SYS1"), "0");

  writeLogonFile("DEFINE_USER REMOTE_USER_NAME(JOE) REMOTE_LOCATION_NAME(SYS1)\n");
  std::shared_ptr<SecurityManager> second = DdmGlobal::securMgr();
  EXPECT_NE(second, first);
  EXPECT_EQ(second->getUsrId("SYS1"), "JOE");
  EXPECT_EQ(first->getUsrId("SYS1"), "0") << "the old manager lives on for its holder";

  // Rewritten with the same size in the same second: still a change. (The file system's clock
  // may not have moved on between the writes: the time is set a few nanoseconds apart.)
  struct stat before {};
  ASSERT_EQ(::stat(logonPath().c_str(), &before), 0);
  writeLogonFile("DEFINE_USER REMOTE_USER_NAME(ANN) REMOTE_LOCATION_NAME(SYS1)\n");
  timespec times[2] = {before.st_atim, before.st_mtim};
  times[1].tv_nsec ^= 1;
  ASSERT_EQ(::utimensat(AT_FDCWD, logonPath().c_str(), times, 0), 0);
  std::shared_ptr<SecurityManager> third = DdmGlobal::securMgr();
  EXPECT_EQ(third->getUsrId("SYS1"), "ANN");

  fs::remove(logonPath());
  EXPECT_EQ(DdmGlobal::securMgr(), third) << "a missing file keeps the manager";
}

}  // namespace

namespace {

// The prompt as a user meets it: the window prompt's logon dialog, read from GWQCLOG9 once the
// security manager has made it the application's user resource library, answered through the
// dialog's model.
TEST(SecurityManagerWindows, TheLogonDialogComesFromGwqclog9AndAnswersTheRequest) {
  fs::remove_all(merl::nvkcomDir());
  SecurityManager::setTempUid("");
  SecurityManager::setTempPwd("");
  merl::ui::setUserResourceLibrary("");
  merl::ui::testing::ModelDriver driver;
  using P = merl::ui::WindowLogonPrompt;
  merl::ui::testing::ScriptedUser user(
      driver, {[](merl::ui::FrameWindow& w, merl::ui::testing::Driver& d) {
        EXPECT_EQ(w.title(), merl::loadResourceString("GWQCLOG9", P::kLogonDialog));
        EXPECT_EQ(d.shownText(w, P::kLocation), "SYS9");
        d.type(w, P::kUserId, "ANN");
        d.type(w, P::kPassword, "pw9");
        d.press(w, P::kLogonOk);
      }});
  std::string userId;
  std::string password;
  SecurityManager().RequestUidPwd("SYS9", userId, password);
  EXPECT_EQ(userId + "/" + password, "ANN/pw9");
  EXPECT_EQ(merl::ui::userResourceLibrary(), "GWQCLOG9");
  EXPECT_EQ(user.shown(), std::vector<unsigned long>{P::kLogonDialog});
}

}  // namespace
