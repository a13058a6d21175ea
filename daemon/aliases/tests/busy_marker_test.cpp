// The busy marker between two processes: this process as the daemon, which makes and frees an
// alias's marker, and a forked requester that waits for the alias's work (awaitAliasWork).

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>

#include "common/daemon_blocks.h"
#include "daemon/aliases/alias_threads.h"
#include "platform/ktxcglob/testing/empty_shared_data.h"
#include "platform/testing/child_process.h"
#include "platform/testing/wait_until.h"
#include "registry/ktxccdlg.h"
#include "request/ktxcreq.h"
#include "request/services/daemon/daemon_transport.h"
#include "request/services/daemon/named_shared_mem.h"

namespace {

namespace blocks = merl::daemonblocks;
using merl::daemon::DaemonBusyMarker;
using merl::request::AliasWork;
using merl::request::BlockMaker;
using namespace std::chrono_literals;

constexpr char kAlias[] = "MARKED";
constexpr std::uint32_t kToken = 100'000'555;
constexpr auto kBound = 1500ms;

// The daemon that takes the requesters' work: this process, by its handle block.
BlockMaker theDaemon;

std::chrono::milliseconds cpuTime() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const auto ms = [](const timeval& t) {
    return std::chrono::milliseconds(t.tv_sec * 1000 + t.tv_usec / 1000);
  };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// What a requester's wait came to, as the child measured it.
struct Waited {
  int result = -1;  // the AliasWork, -1 when the child did not end
  std::chrono::milliseconds wall{};
  std::chrono::milliseconds cpu{};
};

class BusyMarkerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(merl::testing::emptySharedData());
    XCB xcb{};
    std::memcpy(xcb.alias, kAlias, sizeof kAlias - 1);
    xcb.daemonConnected = 1;
    xcb.aliasThread = kToken;
    ASSERT_EQ(SMSDLGregister(kAlias, "600", &xcb), 0);
    // The daemon's handle: the requester sees a daemon that runs for as long as this process.
    handle_ = VDEAllocNamedSharedMem(blocks::kDaemonHandleBlock, 16);
    ASSERT_NE(handle_, nullptr);
    std::memcpy(handle_, "4711", 5);
    theDaemon = merl::request::namedSharedMemMaker(handle_);
  }
  void TearDown() override { VDEFreeNamedSharedMem(handle_); }

  // A requester in a process of its own, waiting with the bound kBound.
  static Waited request() {
    merl::testing::SignalPipe measured;
    merl::testing::ChildProcess child([&] {
      merl::request::setDaemonWaitBound(kBound);
      const auto cpu = cpuTime();
      const auto start = std::chrono::steady_clock::now();
      const AliasWork work = merl::request::awaitAliasWork(kAlias, theDaemon);
      measured.sendU32(
          static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now() - start)
                                         .count()));
      measured.sendU32(static_cast<std::uint32_t>((cpuTime() - cpu).count()));
      return static_cast<int>(work);
    });
    Waited waited;
    waited.result = child.wait(kBound + merl::testing::kWaitBound);
    if (waited.result >= 0) {
      waited.wall = std::chrono::milliseconds(measured.receiveU32());
      waited.cpu = std::chrono::milliseconds(measured.receiveU32());
    }
    return waited;
  }

 private:
  void* handle_ = nullptr;
};

// A marker freed while another requester's view kept its block, and made again for the next
// work: a requester that comes now sleeps on it until its bound; once it is freed, a requester
// is done.
TEST_F(BusyMarkerTest, AMarkerMadeAgainOverAKeptBlockMarksWork) {
  const std::string name = blocks::busyMarkerName(kToken);
  DaemonBusyMarker first = DaemonBusyMarker::make(kToken);
  ASSERT_TRUE(first.exists());
  void* kept = VDEGetNamedSharedMem(name.c_str());  // another requester's view
  ASSERT_NE(kept, nullptr);
  first.free();
  const std::uint32_t freed = __atomic_load_n(static_cast<std::uint32_t*>(kept), __ATOMIC_ACQUIRE);
  EXPECT_EQ(freed % 2, 1u) << "a freed marker's word is odd";

  DaemonBusyMarker again = DaemonBusyMarker::make(kToken);
  ASSERT_TRUE(again.exists());
  EXPECT_EQ(__atomic_load_n(static_cast<std::uint32_t*>(kept), __ATOMIC_ACQUIRE), freed + 1)
      << "the kept block was taken over";

  // The work goes on past the requester's bound: it gives up by then, asleep meanwhile.
  const Waited waited = request();
  EXPECT_EQ(waited.result, static_cast<int>(AliasWork::kBusy));
  EXPECT_GE(waited.wall, kBound);
  EXPECT_LT(waited.wall, kBound + merl::testing::kWaitBound);
  EXPECT_LT(waited.cpu, waited.wall / 4) << "the requester spun while it waited";

  VDEFreeNamedSharedMem(kept);
  again.free();
  EXPECT_EQ(request().result, static_cast<int>(AliasWork::kDone));
}

// A requester keeps its view of the marker from one wait to the next; once the marker's maker has
// ended, what the kept block marks will never end, and the next wait looks the marker up anew.
TEST_F(BusyMarkerTest, AKeptMarkerOfAnEndedMakerIsLookedUpAnew) {
  merl::testing::SignalPipe made;
  merl::testing::ChildProcess maker([&] {
    void* marker =
        VDEAllocNamedSharedMem(blocks::busyMarkerName(kToken).c_str(), blocks::kBusyMarkerSize);
    if (marker == nullptr) return 1;
    blocks::markBusyMarkerWork(marker);
    made.send();
    merl::testing::SignalPipe().receive(std::chrono::seconds(30));  // until it is killed
    return 0;
  });
  ASSERT_EQ(made.receive(), 1);
  merl::request::setDaemonWaitBound(200ms);
  EXPECT_EQ(merl::request::awaitAliasWork(kAlias, theDaemon), AliasWork::kBusy);
  maker.kill();
  // A wait on the old block would last the bound, long again from here.
  merl::request::setDaemonWaitBound(std::chrono::minutes(10));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(merl::request::awaitAliasWork(kAlias, theDaemon), AliasWork::kDone);
  EXPECT_LT(std::chrono::steady_clock::now() - start, merl::testing::kWaitBound)
      << "it waited on the old block";
}

// A maker of the marker in a process of its own, which marks work until it is told to end; it
// then ends without being reaped, so that its process id still names a process (as one reused
// would).
class MarkerMaker {
 public:
  MarkerMaker()
      : process_([this] {
          void* marker = VDEAllocNamedSharedMem(blocks::busyMarkerName(kToken).c_str(),
                                                blocks::kBusyMarkerSize);
          if (marker == nullptr) return 1;
          blocks::markBusyMarkerWork(marker);
          made_.send();
          return end_.receive(std::chrono::seconds(30)) == 1 ? 0 : 2;
        }) {}
  bool made() const { return made_.receive() == 1; }
  // Tells it to end and waits until it has (bounded), leaving it unreaped.
  bool end() const {
    end_.send();
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, process_.pid(), 0));
    pollfd ended{pidfd, POLLIN, 0};
    const auto bound = std::chrono::milliseconds(merl::testing::kWaitBound).count();
    const bool done = pidfd >= 0 && ::poll(&ended, 1, static_cast<int>(bound)) == 1;
    if (pidfd >= 0) ::close(pidfd);
    return done;
  }

 private:
  merl::testing::SignalPipe made_, end_;
  merl::testing::ChildProcess process_;
};

// A requester's kept view follows the marker's maker: a process that takes the block over as its
// marker keeps the work marked after the first maker has ended, and the work ends with the last
// maker, even while its process id still names a process.
TEST_F(BusyMarkerTest, AKeptMarkerFollowsItsMakerToItsEnd) {
  const MarkerMaker first;
  ASSERT_TRUE(first.made());
  merl::request::setDaemonWaitBound(200ms);
  EXPECT_EQ(merl::request::awaitAliasWork(kAlias, theDaemon), AliasWork::kBusy);

  const MarkerMaker next;  // takes the block over, which the kept view holds
  ASSERT_TRUE(next.made());
  ASSERT_TRUE(first.end());
  EXPECT_EQ(merl::request::awaitAliasWork(kAlias, theDaemon), AliasWork::kBusy)
      << "the next maker runs";

  // Another requester's view holds the block past the next maker's end.
  void* other = VDEGetNamedSharedMem(blocks::busyMarkerName(kToken).c_str());
  ASSERT_NE(other, nullptr);
  ASSERT_TRUE(next.end());
  // A wait on an ended maker would last the bound, long again from here.
  merl::request::setDaemonWaitBound(std::chrono::minutes(10));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(merl::request::awaitAliasWork(kAlias, theDaemon), AliasWork::kDone);
  EXPECT_LT(std::chrono::steady_clock::now() - start, merl::testing::kWaitBound)
      << "it waited on an ended maker";
  VDEFreeNamedSharedMem(other);
}

}  // namespace
