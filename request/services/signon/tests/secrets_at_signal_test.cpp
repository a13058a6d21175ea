// Secrets that two libraries of one process record, the server registry's exit handler installed
// before, between or after them: SIGTERM wipes every one. The libraries are this program (its own
// copy of the platform code records a secret of its own) and the request library, whose sign-on
// keeps the password in a logon block that other processes read.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/wiped_at_exit.h"
#include "platform/testing/child_process.h"
#include "platform/testing/object_folder_files.h"
#include "registry/ktxccdlg.h"
#include "request/ktxcreq.h"
#include "runtime/host/security/security_manager.h"

namespace {

constexpr char kOwnSecret[] = "OWNSECRT";
constexpr char kSignonSecret[] = "SGNSECRT";

// The program's own secret, in memory shared with the test.
char* ownSecret = nullptr;

bool recordOwnSecret() { return merl::recordWipedBytes(ownSecret, sizeof kOwnSecret); }

// The registry installs its exit handler.
bool registerServer() {
  XCB xcb{};
  std::memcpy(xcb.alias, "WIPESRV", 7);
  std::strcpy(xcb.address, "WIPELOC");
  xcb.busy = 1;
  return SMSDLGregister("WIPESRV", "600", &xcb) == 0;
}

// The request library signs on, keeping the password in its logon block.
bool signOn() {
  SecurityManager::setTempLogon("ALICE", kSignonSecret, "WIPELOC");
  return signon("WIPESRV") == 0;
}

TEST(SecretsAtSignal, SigtermWipesTheSecretsOfEveryLibraryWhateverTheOrderOfTheHandlers) {
  ownSecret = static_cast<char*>(::mmap(nullptr, sizeof kOwnSecret, PROT_READ | PROT_WRITE,
                                        MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(ownSecret, MAP_FAILED);
  const struct {
    const char* order;
    std::vector<std::function<bool()>> steps;
  } cases[] = {{"own secret, registry, sign-on", {recordOwnSecret, registerServer, signOn}},
               {"registry, own secret, sign-on", {registerServer, recordOwnSecret, signOn}},
               {"registry, sign-on, own secret", {registerServer, signOn, recordOwnSecret}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.order);
    std::memcpy(ownSecret, kOwnSecret, sizeof kOwnSecret);
    merl::testing::SignalPipe ready;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (const auto& step : c.steps) {
        if (!step()) {
          ready.send(2);
          ::_exit(2);
        }
      }
      ready.send(1);
      // Ended by the test's SIGTERM, which the registry's handler passes on from a thread of its
      // own.
      for (;;) ::pause();
    }
    const bool readied = ready.receive() == 1;
    if (readied) ::kill(child, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(readied) << status;
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_EQ(std::string(ownSecret, sizeof kOwnSecret), std::string(sizeof kOwnSecret, '\0'));
    EXPECT_EQ(merl::testing::objectFilesHolding({kSignonSecret}), std::vector<std::string>{});
  }
  ::munmap(ownSecret, sizeof kOwnSecret);
}

}  // namespace
