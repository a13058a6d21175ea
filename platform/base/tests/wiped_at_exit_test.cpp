#include "platform/base/wiped_at_exit.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Recorded ranges, their wipe one at a time, and the full record: wipeAllRecordedBytes ends the
// recording for good, so all of it runs in one process of its own.
TEST(WipedAtExit, RangesAreWipedOnceAndReleasedOnlyByTheWipeOfAll) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    static std::vector<void*> released;
    const auto release = [](void* address) { released.push_back(address); };
    char first[] = "FIRSTPW", second[] = "SECONDPW", later[] = "LATERPW";
    int failures = 0;
    const auto check = [&failures](bool holds) { failures += holds ? 0 : 1; };
    check(merl::recordWipedBytes(first, 5, release));
    check(merl::recordWipedBytes(second, 8, release));
    // One range is wiped and taken out; the other stays as it was.
    check(merl::wipeRecordedBytes(first));
    check(std::string(first, 7) == std::string("\0\0\0\0\0PW", 7));
    check(std::string(second) == "SECONDPW");
    check(!merl::wipeRecordedBytes(first));
    // The record is full at 256 ranges: one more is refused.
    static std::array<char, 256> bytes{};
    int recorded = 1;  // `second`
    for (char& byte : bytes) recorded += merl::recordWipedBytes(&byte, 1) ? 1 : 0;
    check(recorded == 256);
    // The wipe of all releases what it wipes; bytes written after it are wiped at once.
    merl::wipeAllRecordedBytes();
    check(std::string(second, 8) == std::string(8, '\0'));
    check(released == std::vector<void*>{second});
    merl::wipedBytesWritten(later, 7);
    check(std::string(later, 7) == std::string(7, '\0'));
    ::_exit(failures);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "checks that failed";
}

// Memory shared with a child, as a named block is shared with other processes.
struct Shared {
  char secret[9];
  char later[9];             // a secret written after the signal was handled
  char seenByHandler[9];     // the secret as the program's handler found it
  char seenAfter[9];         // `later` as the process found it once written
  bool blockedInHandler[2];  // whether SIGUSR1 and the signal itself were blocked in the handler
};

Shared* shared = nullptr;

class WipedAtExitSignals : public ::testing::Test {
 protected:
  void SetUp() override {
    void* page =
        ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(page, MAP_FAILED);
    shared = static_cast<Shared*>(page);
    reset();
  }
  void TearDown() override { ::munmap(shared, sizeof(Shared)); }

  static void reset() {
    std::memcpy(shared->secret, "PASSWORD", 9);
    std::memcpy(shared->later, "LATERPWD", 9);
    std::memset(shared->seenByHandler, 'X', 9);
    std::memset(shared->seenAfter, 'X', 9);
    shared->blockedInHandler[0] = shared->blockedInHandler[1] = false;
  }

  // Runs `body` in a child of its own and returns its wait status.
  template <typename Body>
  static int inChild(Body body) {
    const pid_t child = ::fork();
    if (child == 0) {
      body();
      ::_exit(99);
    }
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    return status;
  }
};

const std::string kWiped(9, '\0');

bool endedBy(int status, int signal) { return WIFSIGNALED(status) && WTERMSIG(status) == signal; }
bool exitedWith(int status, int code) { return WIFEXITED(status) && WEXITSTATUS(status) == code; }

// A signal that had no handler wipes the recorded bytes, then ends the process as it did before.
TEST_F(WipedAtExitSignals, TheDefaultEndsTheProcessAfterTheWipe) {
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(sigabbrev_np(signal));
    reset();
    const int status = inChild([signal] {
      merl::recordWipedBytes(shared->secret, 9);
      ::raise(signal);
    });
    EXPECT_TRUE(endedBy(status, signal)) << status;
    EXPECT_EQ(std::string(shared->secret, 9), kWiped);
  }
}

// A handler of the program's own that returns lets the process go on with its secrets: the
// handler sees them, a secret written later stays, and the normal end wipes them all. A handler
// that puts the default back and raises the signal ends the process, and the bytes are wiped.
TEST_F(WipedAtExitSignals, AHandledSignalWipesOnlyWhenItEndsTheProcess) {
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    for (const bool toTheDefault : {false, true}) {
      SCOPED_TRACE(std::string(sigabbrev_np(signal)) + (toTheDefault ? " to the default" : ""));
      reset();
      const int status = inChild([signal, toTheDefault] {
        if (toTheDefault) {
          ::signal(signal, [](int caught) {
            ::signal(caught, SIG_DFL);
            ::raise(caught);
          });
        } else {
          ::signal(signal, [](int) { std::memcpy(shared->seenByHandler, shared->secret, 9); });
        }
        merl::recordWipedBytes(shared->secret, 9);
        ::raise(signal);
        std::memcpy(shared->later, "NEWPASSW", 9);
        merl::recordWipedBytes(shared->later, 9);
        merl::wipedBytesWritten(shared->later, 9);
        std::memcpy(shared->seenAfter, shared->later, 9);
        std::exit(7);
      });
      EXPECT_EQ(std::string(shared->secret, 9), kWiped);
      if (toTheDefault) {
        EXPECT_TRUE(endedBy(status, signal)) << status;
        continue;
      }
      EXPECT_TRUE(exitedWith(status, 7)) << status;
      EXPECT_EQ(std::string(shared->seenByHandler), "PASSWORD");
      EXPECT_EQ(std::string(shared->seenAfter), "NEWPASSW");
      EXPECT_EQ(std::string(shared->later, 9), kWiped);
    }
  }
}

// SA_SIGINFO says nothing of the disposition: an ignored signal stays ignored, and the default
// ends the process after the wipe.
TEST_F(WipedAtExitSignals, IgnoredOrDefaultWithSiginfoTakesItsEffect) {
  for (const auto disposition : {SIG_IGN, SIG_DFL}) {
    const bool ignored = disposition == SIG_IGN;
    SCOPED_TRACE(ignored ? "ignored" : "default");
    reset();
    const int status = inChild([disposition] {
      struct sigaction action {};
      action.sa_handler = disposition;
      action.sa_flags = SA_SIGINFO;
      ::sigaction(SIGINT, &action, nullptr);
      merl::recordWipedBytes(shared->secret, 9);
      ::raise(SIGINT);
      ::_exit(7);
    });
    if (ignored) {
      EXPECT_TRUE(exitedWith(status, 7)) << status;
      EXPECT_EQ(std::string(shared->secret), "PASSWORD");
    } else {
      EXPECT_TRUE(endedBy(status, SIGINT)) << status;
      EXPECT_EQ(std::string(shared->secret, 9), kWiped);
    }
  }
}

// What the program's handler finds blocked while it runs.
void noteBlocked() {
  sigset_t blocked;
  ::pthread_sigmask(SIG_BLOCK, nullptr, &blocked);
  shared->blockedInHandler[0] = sigismember(&blocked, SIGUSR1) == 1;
  shared->blockedInHandler[1] = sigismember(&blocked, SIGTERM) == 1;
}

// The program's handler runs with its own mask and flags, as the kernel would have run it: its
// mask and the signal itself (unless SA_NODEFER) are blocked, and a one-shot handler leaves the
// default behind, which wipes and ends the process at the second signal.
TEST_F(WipedAtExitSignals, TheProgramsHandlerRunsWithItsOwnMaskAndFlags) {
  const struct {
    const char* name;
    unsigned flags;
    bool usr1Blocked, itselfBlocked, secondEnds;
  } cases[] = {{"mask and one-shot", SA_RESETHAND, true, true, true},
               {"not deferred", SA_NODEFER, false, false, false},
               {"with siginfo", SA_SIGINFO, false, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    const int status = inChild([&c] {
      struct sigaction action {};
      sigemptyset(&action.sa_mask);
      if (c.usr1Blocked) sigaddset(&action.sa_mask, SIGUSR1);
      action.sa_flags = static_cast<int>(c.flags);
      if ((c.flags & SA_SIGINFO) != 0) {
        action.sa_sigaction = [](int, siginfo_t*, void*) { noteBlocked(); };
      } else {
        action.sa_handler = [](int) { noteBlocked(); };
      }
      ::sigaction(SIGTERM, &action, nullptr);
      merl::recordWipedBytes(shared->secret, 9);
      ::raise(SIGTERM);
      std::memcpy(shared->seenAfter, shared->secret, 9);
      ::raise(SIGTERM);
      ::_exit(7);
    });
    EXPECT_EQ(shared->blockedInHandler[0], c.usr1Blocked);
    EXPECT_EQ(shared->blockedInHandler[1], c.itselfBlocked);
    EXPECT_EQ(std::string(shared->seenAfter), "PASSWORD");
    if (c.secondEnds) {
      EXPECT_TRUE(endedBy(status, SIGTERM)) << status;
      EXPECT_EQ(std::string(shared->secret, 9), kWiped);
    } else {
      EXPECT_TRUE(exitedWith(status, 7)) << status;
    }
  }
}

// A forked child shares its parent's bytes but owns only what it records itself: however it
// ends, the parent's stay, its own are wiped, and the parent's end wipes the parent's.
TEST_F(WipedAtExitSignals, AForkedChildWipesOnlyWhatItRecorded) {
  for (const bool killed : {false, true}) {
    SCOPED_TRACE(killed ? "SIGTERM" : "normal end");
    reset();
    const int status = inChild([killed] {
      merl::recordWipedBytes(shared->secret, 9);
      const pid_t child = ::fork();
      if (child == 0) {
        merl::recordWipedBytes(shared->later, 9);
        if (killed) ::raise(SIGTERM);
        std::exit(0);
      }
      int childStatus = 0;
      if (::waitpid(child, &childStatus, 0) != child) ::_exit(98);
      std::memcpy(shared->seenAfter, shared->secret, 9);
      std::exit(killed ? (endedBy(childStatus, SIGTERM) ? 7 : 97)
                       : (exitedWith(childStatus, 0) ? 7 : 96));
    });
    EXPECT_TRUE(exitedWith(status, 7)) << status;
    EXPECT_EQ(std::string(shared->seenAfter), "PASSWORD");
    EXPECT_EQ(std::string(shared->later, 9), kWiped);
    EXPECT_EQ(std::string(shared->secret, 9), kWiped);
  }
}

}  // namespace
