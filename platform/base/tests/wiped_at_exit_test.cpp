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
  char seenByHandler[9];
};

Shared* sharedPage() {
  void* page =
      ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  return page == MAP_FAILED ? nullptr : static_cast<Shared*>(page);
}

Shared* shared = nullptr;

// A signal that had no handler wipes the recorded bytes, then ends the process as it did before;
// a handler of the program's own runs after the wipe, and the process goes on.
TEST(WipedAtExit, SignalsWipeAndThenTakeTheirPreviousEffect) {
  shared = sharedPage();
  ASSERT_NE(shared, nullptr);
  for (const bool ownHandler : {false, true}) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
      SCOPED_TRACE(std::to_string(signal) + (ownHandler ? " with a handler" : ""));
      std::memcpy(shared->secret, "PASSWORD", 9);
      std::memset(shared->seenByHandler, 'X', sizeof shared->seenByHandler);
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        if (ownHandler)
          ::signal(signal, [](int) { std::memcpy(shared->seenByHandler, shared->secret, 9); });
        merl::recordWipedBytes(shared->secret, 8);
        ::raise(signal);
        ::_exit(7);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      EXPECT_EQ(std::string(shared->secret, 9), std::string(9, '\0'));
      if (ownHandler) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7) << status;
        EXPECT_EQ(std::string(shared->seenByHandler, 9), std::string(9, '\0'));
      } else {
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
      }
    }
  }
  ::munmap(shared, sizeof(Shared));
}

}  // namespace
