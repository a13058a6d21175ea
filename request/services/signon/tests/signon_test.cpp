// Sign-on and the current library: credentials shared with other processes of the request
// library through the server's XCB and logon block, the marker that serialises sign-ons, and the
// current library asked of the simulated host.

#include "request/services/signon/signon.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "platform/named/named_file_mapping.h"
#include "platform/resource/user_resource_library.h"
#include "platform/testing/wait_until.h"
#include "request/ktxcreq.h"
#include "request/streams/transport/adecb.h"
#include "request/testing/block_fixture.h"
#include "request/testing/remote_server.h"
#include "runtime/host/security/security_manager.h"
#include "utility/settings/merl_profile.h"

namespace {

using merl::request::kSignonMarker;
using merl::request::testing::ask;
using merl::testing::CommandProcess;

// A server in the active-server table whose address no credentials are known for yet.
class RegisteredServer {
 public:
  RegisteredServer(const char* name, const char* address) : name_(name) {
    XCB xcb{};
    std::memcpy(xcb.alias, name, std::strlen(name));
    std::strncpy(xcb.address, address, sizeof xcb.address - 1);
    xcb.busy = 1;
    EXPECT_EQ(SMSDLGregister(name, "600", &xcb), 0);
  }
  ~RegisteredServer() { VDEExitProc(name_); }
  XCB& xcb() { return SMSDLGactive(name_)->xcb; }

 private:
  const char* name_;
};

// Credentials this process was last given for `location` (other processes do not see them).
void lastLogon(const std::string& location, const std::string& user, const std::string& password) {
  SecurityManager::setTempLogon(user, password, location);
}

std::string comm(const char* key) {
  MERLProfile profile("Application settings", "KTXCMERL.INI", 0);
  return profile.containsKey(key, "COMM") ? profile.textWithKey(key, "COMM") : std::string{};
}

std::string password(const char* address) {
  const char* block = static_cast<const char*>(
      VDEGetNamedSharedMem(merl::request::serverLogonBlockName(address).c_str()));
  if (block == nullptr) return "<no block>";
  std::string text(block, strnlen(block, 11));
  VDEFreeNamedSharedMem(const_cast<char*>(block));
  return text;
}

TEST(SignonTest, CredentialsAreKeptForOtherProcesses) {
  RegisteredServer server("SGN1", "SGNLOC1");
  lastLogon("SGNLOC1", "ALICE", "SECRET");
  EXPECT_EQ(signon("SGN1"), 0);
  EXPECT_EQ(std::string(server.xcb().hostSerial), "ALICE");
  EXPECT_EQ(password("SGNLOC1"), "SECRET");
  EXPECT_EQ(server.xcb().setupState, 0u);
  EXPECT_EQ(comm("SGN1"), std::to_string(::getpid()));

  // Another process has no credentials of its own (its prompt cancels): it signs on with those
  // the first one kept, and records itself in front.
  CommandProcess other("vde_client");
  const std::string otherPid = ask(other, "pid");
  EXPECT_EQ(ask(other, "signon SGN1"), "0");
  EXPECT_EQ(comm("SGN1"), otherPid + " " + std::to_string(::getpid()));
  EXPECT_EQ(comm("serverList"), " SGN1");
  // Once signed on, a process is not asked again, not even with the credentials gone.
  server.xcb().hostSerial[0] = '\0';
  EXPECT_EQ(ask(other, "signon SGN1"), "0");
  EXPECT_EQ(signon("SGN1"), 0);
}

// Whether some file of the named-object directory holds the bytes.
bool objectFileHolds(const std::string& bytes) {
  const char* dir = std::getenv("MERL_SHM_DIR");
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::ifstream file(entry.path(), std::ios::binary);
    const std::string content{std::istreambuf_iterator<char>(file), {}};
    if (content.find(bytes) != std::string::npos) return true;
  }
  return false;
}

// A process that signed on keeps the password in the logon block for its life only: neither its
// end nor its death leaves the password in a file, as text or in the host's CCSID (037), once
// the next process has started.
TEST(SignonTest, NoPasswordOutlivesTheProcessThatSignedOn) {
  RegisteredServer server("SGN5", "SGNLOC5");
  {
    // The logon file gives every process the credentials without a prompt.
    SecurityManager logonFile;
    std::vector<SMelement> entries{{"SGNLOC5", "CAROL", "ZQ7PASS", "", 0}};
    logonFile.resetSetofEntries(entries);
    logonFile.save();
  }
  const std::string text = "ZQ7PASS";
  const std::string host = "\xE9\xD8\xF7\xD7\xC1\xE2\xE2";
  for (const bool killed : {false, true}) {
    SCOPED_TRACE(killed ? "killed" : "ended");
    CommandProcess maker("vde_client");
    ASSERT_EQ(ask(maker, "signon SGN5"), "0");
    EXPECT_EQ(password("SGNLOC5"), text);
    if (killed) {
      maker.signal(SIGKILL);
      maker.wait();
      // The next process to use named objects clears away what the dead one held.
      CommandProcess next("vde_client");
      EXPECT_EQ(ask(next, "get 0 /SHAREMEM/SGNOTHER"), "null");
    } else {
      maker.closeInput();
      maker.wait();
    }
    EXPECT_FALSE(objectFileHolds(text));
    EXPECT_FALSE(objectFileHolds(host));
  }
}

// A child forked by a process that signed on shares its logon block but never wipes it: whether
// the child, signed on to a server of its own, ends normally or by SIGTERM, the parent's block
// keeps the password, and another process signs on with it without a prompt.
TEST(SignonTest, AForkedChildLeavesItsParentsLogonBlock) {
  RegisteredServer parentServer("SGN6", "SGNLOC6");
  RegisteredServer childServer("SGN7", "SGNLOC7");
  lastLogon("SGNLOC6", "DAVE", "DAVEPW");
  ASSERT_EQ(signon("SGN6"), 0);
  ASSERT_EQ(password("SGNLOC6"), "DAVEPW");
  for (const bool killed : {false, true}) {
    SCOPED_TRACE(killed ? "SIGTERM" : "normal end");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      lastLogon("SGNLOC7", "ERIN", "ERINPW");
      const int signedOn = signon("SGN7");
      if (killed) ::raise(SIGTERM);
      std::exit(signedOn);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    if (killed) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    EXPECT_EQ(password("SGNLOC6"), "DAVEPW");
    CommandProcess other("vde_client");
    EXPECT_EQ(ask(other, "signon SGN6"), "0");
  }
}

// A program with a SIGINT handler of its own goes on after the handler returns: the passwords of
// its sign-ons before and after stay for other processes, and its end wipes them.
TEST(SignonTest, AHandledSigintKeepsTheLogonBlocksUntilTheEnd) {
  RegisteredServer before("SGN8", "SGNLOC8");
  RegisteredServer after("SGN9", "SGNLOC9");
  {
    SecurityManager logonFile;
    std::vector<SMelement> entries{{"SGNLOC8", "FRANK", "FRANKPW", "", 0},
                                   {"SGNLOC9", "GRACE", "GRACEPW", "", 0}};
    logonFile.resetSetofEntries(entries);
    logonFile.save();
  }
  CommandProcess program("vde_client");
  ASSERT_EQ(ask(program, "catch-sigint"), "ok");
  ASSERT_EQ(ask(program, "signon SGN8"), "0");
  ASSERT_EQ(ask(program, "raise-sigint"), "1");
  EXPECT_EQ(password("SGNLOC8"), "FRANKPW");
  ASSERT_EQ(ask(program, "signon SGN9"), "0");
  EXPECT_EQ(password("SGNLOC9"), "GRACEPW");
  program.closeInput();
  EXPECT_EQ(program.wait(), 0);
  EXPECT_FALSE(objectFileHolds("FRANKPW"));
  EXPECT_FALSE(objectFileHolds("GRACEPW"));
}

TEST(SignonTest, WaitsForTheMarkerOfAnotherSignonUnlessSignedOnAlready) {
  RegisteredServer server("SGN4", "SGNLOC4");
  lastLogon("SGNLOC4", "BOB", "BOBPW");
  ASSERT_EQ(signon("SGN4"), 0);
  std::error_code ec;
  auto held = merl::named::NamedFileMapping::create(kSignonMarker, 1, ec);
  ASSERT_FALSE(ec);
  // This process has signed on already: its sign-on changes nothing, and waits for no marker
  // (a wait would last until the marker goes).
  auto again = std::async(std::launch::async, [] { return signon("SGN4"); });
  if (again.wait_for(merl::testing::kWaitBound) != std::future_status::ready) {
    ADD_FAILURE() << "the sign-on of a process signed on already waited for the marker";
    held.close();
  }
  EXPECT_EQ(again.get(), 0);
  if (!held.valid()) return;
  CommandProcess other("vde_client");
  other.send("signon SGN4");
  EXPECT_EQ(other.readLine(std::chrono::milliseconds(500)), std::nullopt);
  held.close();
  EXPECT_EQ(other.readLine(std::chrono::seconds(20)), "0");
}

TEST(SignonTest, CancelledPromptRefuses) {
  RegisteredServer server("SGN2", "SGNLOC2");
  EXPECT_EQ(signon("SGN2"), 5);
  EXPECT_EQ(server.xcb().setupState, 5u);
  EXPECT_EQ(server.xcb().busy, 0);
  EXPECT_EQ(comm("SGN2"), "");
  EXPECT_NE(comm("serverList").find(" SGN2"), std::string::npos);
  EXPECT_EQ(signon("NOSUCH"), 133);
}

TEST(SignonTest, UserIdOverTenCharactersIsRefused) {
  RegisteredServer server("SGN3", "SGNLOC3");
  lastLogon("SGNLOC3", "ELEVENCHARS", "PW");
  EXPECT_EQ(signon("SGN3"), 5);
  EXPECT_EQ(std::string(server.xcb().hostSerial), "");
  EXPECT_EQ(server.xcb().setupState, 5u);
  EXPECT_EQ(comm("SGN3"), "");
}

TEST(SignonTest, ProcessIdsMatchAsWholeWords) {
  EXPECT_TRUE(merl::request::hasWord("123 45", "45"));
  EXPECT_FALSE(merl::request::hasWord("123 45", "12"));
  EXPECT_FALSE(merl::request::hasWord("", "12"));
}

TEST(SignonTest, ResetResourceLibrary) {
  const struct {
    const char* name;
    const char* library;
  } cases[] = {{"KTXCREQ.DLL", "KTXCREQ"}, {"MERLSRV.EXE", "MERLSRV"}, {"libx.so", "MERLSRV"}};
  for (const auto& c : cases) {
    resetResourceLibrary(c.name);
    EXPECT_EQ(merl::userResourceLibrary(), c.library) << c.name;
  }
}

class CurrentLibraryTest : public merl::request::testing::RemoteServerFixture {};

TEST_F(CurrentLibraryTest, KeptAndRefreshed) {
  ADECB adecb{};
  merl::request::setServer(adecb, kServer);
  std::string library = "x";
  EXPECT_EQ(GetCurLib(&adecb, library, 0), 133);  // no sign-on yet

  lastLogon(location, "ALICE", "SECRET");
  ASSERT_EQ(signon(kServer), 0);
  EXPECT_EQ(GetCurLib(&adecb, library, 0), 0);
  EXPECT_EQ(library, "");

  host->model().createLibrary("ALIB");
  auto alice = *host->model().user("ALICE");
  alice.currentLibrary = "ALIB";
  host->model().setUser(alice);
  EXPECT_EQ(GetCurLib(&adecb, library, 1), 0);
  EXPECT_EQ(library, "ALIB      ");
  library.clear();
  EXPECT_EQ(GetCurLib(&adecb, library, 0), 0);
  EXPECT_EQ(library, "ALIB      ");

  alice.currentLibrary.clear();  // "*CRTDFT"
  host->model().setUser(alice);
  EXPECT_EQ(GetCurLib(&adecb, library, 1), 0);
  EXPECT_EQ(library, "");

  merl::request::setServer(adecb, "NOSUCH");
  EXPECT_EQ(GetCurLib(&adecb, library, 1), 133);
}

}  // namespace
