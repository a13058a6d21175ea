// Window messages between real processes.

#include "platform/window_message/message_window.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <latch>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/named/named_mutex.h"
#include "platform/named/named_object_dir.h"
#include "platform/testing/child_process.h"
#include "platform/testing/other_user.h"
#include "platform/testing/process_use.h"
#include "platform/testing/scoped_env.h"
#include "platform/testing/wait_until.h"
#include "platform/window_message/window_message_wire.h"

namespace {

using namespace std::chrono_literals;
using merl::MessageWindow;
using merl::postWindowMessage;
using merl::sendWindowMessage;
using merl::WindowMessage;
using merl::testing::ChildProcess;
using merl::testing::kWaitBound;
using merl::testing::SignalPipe;

constexpr std::uint32_t kQuit = 5007;

// Runs on the calling thread the loop of a window with `handler` until it receives kQuit;
// `beforePublishing` runs once the window is made, and then its handle goes to `handles`. The
// exit status of a child process: 0, or 1 when the window could not be made.
int runReceiver(const SignalPipe& handles,
                const std::function<std::int64_t(const WindowMessage&)>& handler,
                const std::function<void()>& beforePublishing = {}) {
  std::error_code ec;
  std::unique_ptr<MessageWindow> window;
  window = MessageWindow::create(
      [&](const WindowMessage& m) -> std::int64_t {
        if (m.message == kQuit) {
          window->quit();
          return 0;
        }
        return handler(m);
      },
      ec);
  if (ec) return 1;
  if (beforePublishing) beforePublishing();
  handles.sendU32(window->handle());
  window->run();
  return 0;
}

// A child process that owns a window with `handler` (runReceiver).
std::unique_ptr<ChildProcess> startReceiver(
    const SignalPipe& handles, std::function<std::int64_t(const WindowMessage&)> handler) {
  return std::make_unique<ChildProcess>(
      [&handles, handler] { return runReceiver(handles, handler); });
}

// A handler that answers a message with its param1 + 1.
std::int64_t nextOfParam1(const WindowMessage& m) {
  return static_cast<std::int64_t>(m.param1) + 1;
}

// Where the socket of the window `handle` lies in this process's folder of named objects.
std::filesystem::path socketPath(std::uint32_t handle) {
  std::error_code ec;
  return merl::named::objectDirectory(ec) / merl::windowSocketName(handle);
}

std::uint32_t receiveHandle(const SignalPipe& handles) {
  long long handle = handles.receiveU32();
  EXPECT_GT(handle, 0);
  return static_cast<std::uint32_t>(handle);
}

TEST(WindowMessages, SendReturnsTheResultOfTheHandlerAfterItRan) {
  SignalPipe handles, entered, release;
  auto receiver = startReceiver(handles, [&](const WindowMessage& m) -> std::int64_t {
    entered.send();
    // The result depends on a byte that the sender's process writes only after the handler has
    // started: the send cannot have returned before the handler ended.
    int byte = release.receive();
    return static_cast<std::int64_t>(m.param1) * 1000 + byte;
  });
  std::uint32_t handle = receiveHandle(handles);

  std::int64_t result = 0;
  std::error_code ec;
  std::atomic<bool> returned{false};
  std::thread sender([&] {
    ec = sendWindowMessage(handle, {5009, 7, 0}, result, 20s);
    returned = true;
  });
  ASSERT_EQ(entered.receive(), 1);
  EXPECT_FALSE(returned);
  release.send(42);
  sender.join();
  EXPECT_FALSE(ec) << ec.message();
  EXPECT_EQ(result, 7042);

  EXPECT_FALSE(postWindowMessage(handle, {kQuit, 0, 0}));
  EXPECT_EQ(receiver->wait(), 0);
}

TEST(WindowMessages, PostReturnsWithoutWaitingForTheHandler) {
  SignalPipe handles, release, outcome;
  auto receiver = startReceiver(handles, [&](const WindowMessage&) -> std::int64_t {
    // 'R' when released by the poster's process, 'T' when the poster never got that far.
    outcome.send(release.receive(kWaitBound) == 9 ? 'R' : 'T');
    return 0;
  });
  std::uint32_t handle = receiveHandle(handles);
  EXPECT_FALSE(postWindowMessage(handle, {1, 0, 0}));
  release.send(9);
  EXPECT_EQ(outcome.receive(), 'R');
  EXPECT_FALSE(postWindowMessage(handle, {kQuit, 0, 0}));
  EXPECT_EQ(receiver->wait(), 0);
}

TEST(WindowMessages, MessagesOfOneSenderAreHandledInOrder) {
  SignalPipe handles;
  std::vector<std::uint64_t> seen;  // the child's copy
  auto receiver = startReceiver(handles, [&](const WindowMessage& m) -> std::int64_t {
    if (m.message == 1) {
      seen.push_back(m.param1);
      return 0;
    }
    for (std::size_t i = 0; i < seen.size(); ++i) {
      if (seen[i] != i) return -1;
    }
    return static_cast<std::int64_t>(seen.size());
  });
  std::uint32_t handle = receiveHandle(handles);
  for (std::uint64_t i = 0; i < 200; ++i) ASSERT_FALSE(postWindowMessage(handle, {1, i, 0}));
  std::int64_t count = 0;
  EXPECT_FALSE(sendWindowMessage(handle, {2, 0, 0}, count, 20s));
  EXPECT_EQ(count, 200);
  EXPECT_FALSE(postWindowMessage(handle, {kQuit, 0, 0}));
  EXPECT_EQ(receiver->wait(), 0);
}

// The sockets this process holds: descriptor by socket inode.
std::map<std::string, int> openSockets() {
  std::map<std::string, int> sockets;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    const std::string target = std::filesystem::read_symlink(entry.path(), ec).string();
    if (!ec && target.starts_with("socket:")) {
      sockets[target] = std::stoi(entry.path().filename().string());
    }
  }
  return sockets;
}

// The sockets of `now` that `before` did not hold.
std::map<std::string, int> newSockets(const std::map<std::string, int>& before,
                                      const std::map<std::string, int>& now) {
  std::map<std::string, int> added;
  for (const auto& [inode, fd] : now) {
    if (!before.count(inode)) added[inode] = fd;
  }
  return added;
}

// A receiver whose message 1 records param1 and whose message 2 answers how many were recorded,
// or -1 when they did not come in the order 0, 1, 2, ...
std::unique_ptr<ChildProcess> startCounter(const SignalPipe& handles) {
  auto seen = std::make_shared<std::vector<std::uint64_t>>();  // the child's copy
  return startReceiver(handles, [seen](const WindowMessage& m) -> std::int64_t {
    if (m.message == 1) {
      seen->push_back(m.param1);
      return 0;
    }
    for (std::size_t i = 0; i < seen->size(); ++i) {
      if ((*seen)[i] != i) return -1;
    }
    return static_cast<std::int64_t>(seen->size());
  });
}

TEST(WindowMessages, AThreadSendsAllItsMessagesOnOneConnection) {
  SignalPipe handles;
  auto receiver = startCounter(handles);
  const std::uint32_t handle = receiveHandle(handles);
  const auto before = openSockets();
  std::map<std::string, int> kept;
  for (std::uint64_t i = 0; i < 50; ++i) {
    ASSERT_FALSE(postWindowMessage(handle, {1, i, 0}));
    std::int64_t count = 0;
    ASSERT_FALSE(sendWindowMessage(handle, {2, 0, 0}, count, 20s));
    ASSERT_EQ(count, std::int64_t(i + 1));
    const auto added = newSockets(before, openSockets());
    ASSERT_EQ(added.size(), 1u) << "after message " << i;
    if (i == 0) kept = added;
    ASSERT_EQ(added, kept) << "after message " << i;
  }
  EXPECT_FALSE(postWindowMessage(handle, {kQuit, 0, 0}));
  EXPECT_EQ(receiver->wait(), 0);
}

// The kept connection breaks (here: shut down under the sender's feet, as a window that lets a
// connection go would leave it): the next messages go on a new one, none is lost.
TEST(WindowMessages, ADroppedKeptConnectionLosesNoMessage) {
  SignalPipe handles;
  auto receiver = startCounter(handles);
  const std::uint32_t handle = receiveHandle(handles);
  const auto before = openSockets();
  std::uint64_t next = 0;
  std::int64_t count = 0;
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 20; ++i) ASSERT_FALSE(postWindowMessage(handle, {1, next++, 0}));
    ASSERT_FALSE(sendWindowMessage(handle, {2, 0, 0}, count, 20s));
    ASSERT_EQ(count, std::int64_t(next));
    const auto kept = newSockets(before, openSockets());
    ASSERT_EQ(kept.size(), 1u);
    ASSERT_EQ(::shutdown(kept.begin()->second, SHUT_RDWR), 0);
  }
  // Dropped just before a send, too.
  ASSERT_FALSE(sendWindowMessage(handle, {2, 0, 0}, count, 20s));
  EXPECT_EQ(count, std::int64_t(next));
  EXPECT_FALSE(postWindowMessage(handle, {kQuit, 0, 0}));
  EXPECT_EQ(receiver->wait(), 0);
}

// A send that timed out leaves its answer, when it comes, on a connection of its own: the next
// send gets its own answer.
TEST(WindowMessages, ALateAnswerIsNotTakenForTheNextOne) {
  SignalPipe handles, release;
  auto receiver = startReceiver(handles, [&](const WindowMessage& m) -> std::int64_t {
    if (m.param2 == 1) release.receive(20s);
    return static_cast<std::int64_t>(m.param1);
  });
  const std::uint32_t handle = receiveHandle(handles);
  std::int64_t result = 0;
  EXPECT_FALSE(sendWindowMessage(handle, {3, 10, 0}, result, 20s));
  EXPECT_EQ(result, 10);
  EXPECT_EQ(sendWindowMessage(handle, {3, 11, 1}, result, 200ms), std::errc::timed_out);
  release.send();
  EXPECT_FALSE(sendWindowMessage(handle, {3, 12, 0}, result, 20s));
  EXPECT_EQ(result, 12);
  EXPECT_FALSE(sendWindowMessage(handle, {3, 13, 0}, result, 20s));
  EXPECT_EQ(result, 13);
  EXPECT_FALSE(postWindowMessage(handle, {kQuit, 0, 0}));
  EXPECT_EQ(receiver->wait(), 0);
}

// A child forked by a thread that keeps a connection makes its own: the two never share one, and
// the parent's connection outlives the child.
TEST(WindowMessages, AForkedChildDoesNotUseItsParentsConnection) {
  SignalPipe handles;
  auto receiver = startCounter(handles);
  const std::uint32_t handle = receiveHandle(handles);
  const auto before = openSockets();
  ASSERT_FALSE(postWindowMessage(handle, {1, 0, 0}));
  const auto parents = newSockets(before, openSockets());
  ASSERT_EQ(parents.size(), 1u);

  ChildProcess child([&] {
    const auto inherited = openSockets();
    if (!inherited.count(parents.begin()->first)) return 2;
    if (postWindowMessage(handle, {1, 1, 0})) return 3;
    std::int64_t count = 0;
    if (sendWindowMessage(handle, {2, 0, 0}, count, 20s) || count != 2) return 4;
    const auto own = newSockets(inherited, openSockets());
    // Its own connection, and the inherited descriptor closed.
    if (own.size() != 1 || openSockets().count(parents.begin()->first)) return 5;
    return 0;
  });
  EXPECT_EQ(child.wait(), 0);

  std::int64_t count = 0;
  EXPECT_FALSE(sendWindowMessage(handle, {2, 0, 0}, count, 20s));
  EXPECT_EQ(count, 2);
  EXPECT_EQ(newSockets(before, openSockets()), parents);
  EXPECT_FALSE(postWindowMessage(handle, {kQuit, 0, 0}));
  EXPECT_EQ(receiver->wait(), 0);
}

// The scheduling state of a thread of this process ('R' running, 'S' asleep, ...).
char threadState(pid_t tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const auto end = text.rfind(')');
  return end == std::string::npos || end + 2 >= text.size() ? '?' : text[end + 2];
}

// While the window is busy, its queue fills: a post then waits for room instead of failing, and
// goes on once the window reads again. More posts than a window takes connections waiting.
TEST(WindowMessages, PostsWaitForRoomWhileTheWindowIsBusy) {
  SignalPipe handles, release;
  auto seen = std::make_shared<std::vector<std::uint64_t>>();
  auto receiver = startReceiver(handles, [&, seen](const WindowMessage& m) -> std::int64_t {
    if (m.message == 1) {
      if (seen->empty()) release.receive(60s);
      seen->push_back(m.param1);
      return 0;
    }
    for (std::size_t i = 0; i < seen->size(); ++i) {
      if ((*seen)[i] != i) return -1;
    }
    return static_cast<std::int64_t>(seen->size());
  });
  const std::uint32_t handle = receiveHandle(handles);

  constexpr std::uint64_t kPosts = 5000;  // above the kernel's usual queue of connections
  std::atomic<pid_t> posterId{0};
  std::atomic<std::uint64_t> posted{0};
  std::atomic<bool> done{false};
  std::error_code failure;
  std::int64_t count = 0;
  std::thread poster([&] {
    posterId = static_cast<pid_t>(::syscall(SYS_gettid));
    for (std::uint64_t i = 0; i < kPosts && !failure; ++i) {
      failure = postWindowMessage(handle, {1, i, 0});
      if (!failure) ++posted;
    }
    done = true;
    // From the same thread, so that it comes after the posts.
    if (!failure) failure = sendWindowMessage(handle, {2, 0, 0}, count, 60s);
  });
  // Release the window once the poster waits (or has given up).
  while (!done && !(posted > 0 && posterId != 0 && threadState(posterId) == 'S')) {
    std::this_thread::sleep_for(1ms);
  }
  release.send();
  poster.join();
  EXPECT_FALSE(failure) << "after " << posted << " posts: " << failure.message();
  EXPECT_EQ(count, std::int64_t(kPosts));
  EXPECT_FALSE(postWindowMessage(handle, {kQuit, 0, 0}));
  EXPECT_EQ(receiver->wait(), 0);
}

// Lets this process open at least `descriptors` descriptors (its soft limit raised within its
// hard one) for as long as it lives; false when the hard limit is lower.
bool allowDescriptors(rlim_t descriptors) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_max < descriptors) return false;
  limit.rlim_cur = std::max(limit.rlim_cur, descriptors);
  return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

// More senders than the window's process may open descriptors, each sending once and staying
// alive with its connection: the window keeps a bounded number of connections, letting the
// oldest go, and answers every message without spinning. The senders whose connections it let go
// send their next messages on new ones, none lost, none handled twice.
TEST(WindowMessages, SendersThatStayAliveDoNotUseUpTheWindowsDescriptors) {
  constexpr std::size_t kSenders = 1200;
  constexpr rlim_t kWindowDescriptors = 1024;
  constexpr std::int64_t kPosts = 3;  // the second round's posts of each sender, before its send
  // This process holds a connection of every sender besides its own descriptors.
  if (!allowDescriptors(kSenders + 256)) GTEST_SKIP() << "the hard descriptor limit is too low";
  SignalPipe handles;
  ChildProcess receiver([&] {
    const rlimit few{kWindowDescriptors, kWindowDescriptors};
    if (::setrlimit(RLIMIT_NOFILE, &few) != 0) return 2;
    std::vector<std::int64_t> had(kSenders);  // messages handled, by sender
    return runReceiver(handles, [&](const WindowMessage& m) -> std::int64_t {
      return m.param1 < kSenders ? ++had[m.param1] : -1;
    });
  });
  const std::uint32_t handle = receiveHandle(handles);
  const std::size_t idle = merl::testing::openDescriptors(receiver.pid());
  const auto spentBefore = merl::testing::processorTime(receiver.pid());

  std::vector<std::error_code> failures(kSenders);
  std::vector<std::int64_t> first(kSenders), second(kSenders);
  std::latch firstAnswered(kSenders), secondRound(1), secondAnswered(kSenders), end(1);
  std::vector<std::thread> senders;
  for (std::size_t i = 0; i < kSenders; ++i) {
    senders.emplace_back([&, i] {
      failures[i] = sendWindowMessage(handle, {1, i, 0}, first[i], kWaitBound);
      firstAnswered.count_down();
      secondRound.wait();
      for (std::int64_t post = 0; post < kPosts && !failures[i]; ++post)
        failures[i] = postWindowMessage(handle, {1, i, 0});
      if (!failures[i]) failures[i] = sendWindowMessage(handle, {1, i, 0}, second[i], kWaitBound);
      secondAnswered.count_down();
      end.wait();
    });
  }
  firstAnswered.wait();
  const std::size_t afterFirst = merl::testing::openDescriptors(receiver.pid());
  secondRound.count_down();
  secondAnswered.wait();
  const std::size_t afterSecond = merl::testing::openDescriptors(receiver.pid());
  const auto spent = merl::testing::processorTime(receiver.pid()) - spentBefore;
  end.count_down();
  for (auto& sender : senders) sender.join();

  std::size_t failed = 0, wrong = 0;
  for (std::size_t i = 0; i < kSenders; ++i) {
    failed += failures[i] ? 1 : 0;
    wrong += !failures[i] && (first[i] != 1 || second[i] != 2 + kPosts) ? 1 : 0;
  }
  EXPECT_EQ(failed, 0u) << "messages not answered";
  EXPECT_EQ(wrong, 0u) << "senders whose messages were lost or handled twice";
  // Between messages the window holds its own descriptors and the connections it keeps.
  EXPECT_LE(afterFirst, idle + merl::kWindowConnectionsKept + 1);
  EXPECT_LE(afterSecond, idle + merl::kWindowConnectionsKept + 1);
  // A window that spins burns a processor while the senders wait; this one works for its
  // messages only.
  EXPECT_LT(spent, 3s) << "the window spent " << spent.count() << " ms";
  EXPECT_FALSE(postWindowMessage(handle, {kQuit, 0, 0}));
  EXPECT_EQ(receiver.wait(), 0);
}

// A window whose process has no descriptor to spare for a connection: it makes room by letting
// its oldest kept connections go, and where there is none to let go, it leaves the waiting
// connection alone for a moment instead of waking again and again, and takes it once its process
// has closed a descriptor. Every sender (each sending once and staying alive) is answered, and
// the window does not spin meanwhile.
TEST(WindowMessages, AWindowOutOfDescriptorsMakesRoomOrWaitsWithoutSpinning) {
  struct Case {
    const char* what;
    int spare;            // descriptors left free in the window's process
    std::size_t senders;  // each sends once and stays alive
    bool freedLater;      // the process frees its descriptors only after a while
  } cases[] = {
      {"none spare, none kept", 0, 1, true},
      {"kept connections make room", 3, 12, false},
  };
  for (const auto& c : cases) {
    SignalPipe handles, release;
    ChildProcess receiver([&] {
      const rlimit few{64, 64};
      if (::setrlimit(RLIMIT_NOFILE, &few) != 0) return 2;
      std::vector<int> taken;
      std::latch filled(1);
      std::thread holder;
      const int status = runReceiver(handles, nextOfParam1, [&] {
        // Other work of the process takes every descriptor but the spare ones, until released.
        holder = std::thread([&] {  // started first: a thread's start may need a descriptor
          filled.wait();
          release.receive(kWaitBound);
          for (const int fd : taken) ::close(fd);
        });
        for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) taken.push_back(fd);
        for (int i = 0; i < c.spare; ++i, taken.pop_back()) ::close(taken.back());
        filled.count_down();
      });
      if (holder.joinable()) holder.join();
      return status;
    });
    const std::uint32_t handle = receiveHandle(handles);
    const auto spentBefore = merl::testing::processorTime(receiver.pid());
    std::vector<std::error_code> failures(c.senders);
    std::vector<std::int64_t> results(c.senders);
    std::latch answered(c.senders), end(1);
    std::vector<std::thread> senders;
    for (std::size_t i = 0; i < c.senders; ++i) {
      senders.emplace_back([&, i] {
        failures[i] = sendWindowMessage(handle, {1, i, 0}, results[i], kWaitBound);
        answered.count_down();
        end.wait();
      });
    }
    if (c.freedLater) {
      // Long enough that a loop that wakes again and again shows, however loaded the machine.
      std::this_thread::sleep_for(3s);
      EXPECT_LT(merl::testing::processorTime(receiver.pid()) - spentBefore, 250ms) << c.what;
      release.send();
    }
    answered.wait();
    const auto spent = merl::testing::processorTime(receiver.pid()) - spentBefore;
    end.count_down();
    for (auto& sender : senders) sender.join();
    for (std::size_t i = 0; i < c.senders; ++i) {
      EXPECT_FALSE(failures[i]) << c.what << ", sender " << i << ": " << failures[i].message();
      EXPECT_EQ(results[i], std::int64_t(i) + 1) << c.what << ", sender " << i;
    }
    EXPECT_LT(spent, 1s) << c.what;
    release.send();
    EXPECT_FALSE(postWindowMessage(handle, {kQuit, 0, 0})) << c.what;
    EXPECT_EQ(receiver.wait(), 0) << c.what;
  }
}

TEST(WindowMessages, ADeadReceiverIsAnErrorNotAHang) {
  struct Case {
    const char* what;
    bool killFirst;                     // the receiver's process is gone before the message is sent
    bool dieInHandler;                  // the receiver's process ends while handling the message
    bool neverHandles;                  // the receiver lives but never runs its loop
    std::chrono::milliseconds timeout;  // long where the error must come before it
    std::errc expected;
  } cases[] = {
      {"killed", true, false, false, 20s, std::errc::connection_refused},
      {"died in handler", false, true, false, 20s, std::errc::connection_reset},
      {"never handles", false, false, true, 300ms, std::errc::timed_out},
  };
  for (const auto& c : cases) {
    SignalPipe handles;
    auto receiver = std::make_unique<ChildProcess>([&] {
      std::error_code ec;
      auto window =
          MessageWindow::create([](const WindowMessage&) -> std::int64_t { ::_exit(3); }, ec);
      if (ec) return 1;
      handles.sendU32(window->handle());
      if (c.neverHandles) {
        SignalPipe().receive(30s);
        return 0;
      }
      window->run();
      return 0;
    });
    std::uint32_t handle = receiveHandle(handles);
    if (c.killFirst) receiver->kill();
    std::int64_t result = 0;
    // An error other than the timeout's proves that the sender did not wait for its bound.
    std::error_code ec = sendWindowMessage(handle, {5010, 1, 0}, result, c.timeout);
    EXPECT_EQ(ec, c.expected) << c.what << ": " << ec.message();
    if (c.dieInHandler) {
      EXPECT_EQ(receiver->wait(), 3);
    }
    if (c.killFirst) {
      EXPECT_TRUE(postWindowMessage(handle, {kQuit, 0, 0})) << c.what;
    }
  }
}

TEST(WindowMessages, DestroyedWindowIsGoneForEverybody) {
  std::error_code ec;
  auto first = MessageWindow::create([](const WindowMessage&) -> std::int64_t { return 0; }, ec);
  ASSERT_FALSE(ec);
  auto second = MessageWindow::create([](const WindowMessage&) -> std::int64_t { return 0; }, ec);
  ASSERT_FALSE(ec);
  std::uint32_t handle = first->handle();
  EXPECT_NE(handle, 0u);
  EXPECT_NE(handle, second->handle());
  EXPECT_LT(handle, 0x80000000u);
  std::filesystem::path socket = socketPath(handle);
  EXPECT_TRUE(std::filesystem::exists(socket));

  first.reset();
  EXPECT_FALSE(std::filesystem::exists(socket));
  EXPECT_EQ(postWindowMessage(handle, {1, 0, 0}), std::errc::no_such_file_or_directory);
  std::int64_t result = 0;
  EXPECT_EQ(sendWindowMessage(handle, {1, 0, 0}, result, 1s), std::errc::no_such_file_or_directory);
}

// A window whose process is killed leaves its socket file; the clean-up of named objects that the
// next process runs in the directory removes it with the claim the window held. The socket of a
// live window stays.
TEST(WindowMessages, TheSocketOfAKilledWindowGoesWithTheNextProcessesCleanUp) {
  // A directory that this process has not used yet, so that its own clean-up is still to come.
  merl::testing::ScopedEnv shm("MERL_SHM_DIR",
                               (std::string(getenv("MERL_SHM_DIR")) + "/killed-window").c_str());
  SignalPipe handles;
  std::unique_ptr<ChildProcess> live =
      startReceiver(handles, [](const WindowMessage&) { return 0; });
  const std::uint32_t liveHandle = receiveHandle(handles);
  std::unique_ptr<ChildProcess> killed =
      startReceiver(handles, [](const WindowMessage&) { return 0; });
  const std::uint32_t killedHandle = receiveHandle(handles);
  killed->kill();
  std::error_code ec;
  const std::filesystem::path liveSocket = socketPath(liveHandle);
  const std::filesystem::path killedSocket = socketPath(killedHandle);
  ASSERT_TRUE(std::filesystem::exists(killedSocket)) << "the killed window left its socket";

  merl::named::NamedMutex::open("nothing", ec);  // this process's first use of the directory
  EXPECT_FALSE(std::filesystem::exists(killedSocket));
  EXPECT_TRUE(std::filesystem::exists(liveSocket));
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry :
       std::filesystem::directory_iterator(killedSocket.parent_path()))
    ++files;
  EXPECT_EQ(files, 2u) << "the live window's socket and claim";
  EXPECT_FALSE(postWindowMessage(liveHandle, {kQuit, 0, 0}));
  EXPECT_EQ(live->wait(), 0);
}

// A window that answers with nextOfParam1, in a child process that runs as `uid` with the folder
// of named objects `folder`.
std::unique_ptr<ChildProcess> startWindowOf(uid_t uid, const std::filesystem::path& folder,
                                            const SignalPipe& handles) {
  return std::make_unique<ChildProcess>([&handles, uid, folder] {
    if (!merl::testing::becomeUser(uid)) return 2;
    setenv("MERL_SHM_DIR", folder.c_str(), 1);
    return runReceiver(handles, nextOfParam1);
  });
}

// The folder of named objects goes while a process uses it (the user's rm, or the system's
// removal of a user's objects at the last log-out while the user's processes live on). When the
// user's own folder takes its place, the process reaches the windows there; when another user's
// folder that anybody may write to takes it, with a socket where a window of the user's would
// be, the process neither sends to that socket nor puts a window of its own there.
TEST(WindowMessages, AFolderReplacedByAnotherUsersIsNeverUsed) {
  if (const char* reason = merl::testing::twoUsersUnavailable()) GTEST_SKIP() << reason;
  using merl::testing::kOtherUser;
  using merl::testing::kOwnUser;
  const merl::testing::SharedFolder shared;
  const std::filesystem::path folder = shared.path() / "objects";
  constexpr std::uint32_t kOthersHandle = 4660;  // the socket the other user puts there
  SignalPipe handles, step, outcome;
  // The user's long-running process, told by `step` when to go on; it sends each step's outcome,
  // 0 when it went as it should.
  ChildProcess user([&] {
    if (!merl::testing::becomeUser(kOwnUser)) return 1;
    setenv("MERL_SHM_DIR", folder.c_str(), 1);
    std::int64_t result = 0;
    // Its first look makes the folder and checks it.
    outcome.send(sendWindowMessage(kOthersHandle, {2, 0, 0}, result, kWaitBound) ==
                         std::errc::no_such_file_or_directory
                     ? 0
                     : 1);
    // The folder was removed and made again by another process of the user's, with a window.
    if (step.receive() != 1) return 2;
    const auto remade = static_cast<std::uint32_t>(handles.receiveU32());
    const bool reached = !sendWindowMessage(remade, {2, 6, 0}, result, kWaitBound) && result == 7;
    outcome.send(reached && !postWindowMessage(remade, {kQuit, 0, 0}) ? 0 : 1);
    // The folder was removed again, and another user's took its place.
    if (step.receive() != 1) return 3;
    const bool sendRefused =
        sendWindowMessage(kOthersHandle, {2, 0, 0}, result, 2s) == std::errc::permission_denied;
    const bool postRefused =
        postWindowMessage(kOthersHandle, {2, 0, 0}) == std::errc::permission_denied;
    std::error_code ec;
    // Held, so that a window made where it must not be stays there to be seen.
    const auto window = MessageWindow::create([](const WindowMessage&) { return 0; }, ec);
    const bool windowRefused = !window && ec == std::errc::permission_denied;
    outcome.send(sendRefused && postRefused && windowRefused ? 0 : 1);
    // That folder went too, and the user's own came back with a window.
    if (step.receive() != 1) return 4;
    const auto again = static_cast<std::uint32_t>(handles.receiveU32());
    return !sendWindowMessage(again, {2, 8, 0}, result, kWaitBound) && result == 9 &&
                   !postWindowMessage(again, {kQuit, 0, 0})
               ? 0
               : 5;
  });
  ASSERT_EQ(outcome.receive(), 0) << "the first look";

  std::filesystem::remove_all(folder);
  auto remade = startWindowOf(kOwnUser, folder, handles);
  step.send();
  EXPECT_EQ(outcome.receive(), 0) << "the window in the folder made again is not reached";
  EXPECT_EQ(remade->wait(), 0);

  ASSERT_TRUE(merl::testing::putOtherUsersFolder(folder));
  SignalPipe listening, look;
  ChildProcess other([&] {
    if (!merl::testing::becomeUser(kOtherUser)) return 1;
    ::umask(0);  // a socket that anybody may connect to
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = (folder / merl::windowSocketName(kOthersHandle)).string();
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 8) != 0)
      return 2;
    listening.send();
    look.receive();
    // 0 when nobody connected.
    return ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC) < 0 && errno == EAGAIN ? 0 : 3;
  });
  ASSERT_EQ(listening.receive(), 1);
  step.send();
  EXPECT_EQ(outcome.receive(), 0) << "the other user's folder was used";
  look.send();
  EXPECT_EQ(other.wait(), 0) << "the other user's socket was sent to";
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{merl::windowSocketName(kOthersHandle)});

  std::filesystem::remove_all(folder);
  auto again = startWindowOf(kOwnUser, folder, handles);
  step.send();
  EXPECT_EQ(user.wait(), 0);
  EXPECT_EQ(again->wait(), 0);
}

TEST(WindowMessages, SocketsLeftByDeadWindowsAreTakenOver) {
  // Every handle this process could choose already has a socket file whose window is gone.
  std::error_code ec;
  for (std::uint32_t n = 1; n <= 255; ++n) {
    std::uint32_t handle = (static_cast<std::uint32_t>(getpid()) << 8) | n;
    std::string path = socketPath(handle).string();
    ASSERT_LT(path.size(), sizeof(sockaddr_un::sun_path));
    int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
    close(fd);  // the file stays, nobody listens
  }
  std::unique_ptr<MessageWindow> window;
  window = MessageWindow::create(
      [&](const WindowMessage& m) -> std::int64_t {
        window->quit();
        return static_cast<std::int64_t>(m.param1) + 1;
      },
      ec);
  ASSERT_FALSE(ec) << ec.message();
  EXPECT_EQ(window->handle() >> 8, static_cast<std::uint32_t>(getpid()));
  std::int64_t result = 0;
  std::thread sender([&] {
    ec = sendWindowMessage(window->handle(), {1, 5, 0}, result, kWaitBound);
  });
  window->run();
  sender.join();
  EXPECT_FALSE(ec) << ec.message();
  EXPECT_EQ(result, 6);
}

TEST(WindowMessages, SendToTheOwnWindowFromItsThreadRunsTheHandlerAtOnce) {
  std::error_code ec;
  std::unique_ptr<MessageWindow> window;
  window = MessageWindow::create(
      [&](const WindowMessage& m) -> std::int64_t {
        if (m.message == 2) return 41;
        // Queued, this send could never be handled: the loop is busy right here.
        std::int64_t inner = 0;
        if (sendWindowMessage(window->handle(), {2, 0, 0}, inner, 1s)) return -1;
        window->quit();
        return inner + 1;
      },
      ec);
  ASSERT_FALSE(ec);
  std::int64_t result = 0;
  std::thread sender([&] {
    ec = sendWindowMessage(window->handle(), {1, 0, 0}, result, kWaitBound);
  });
  window->run();
  sender.join();
  EXPECT_FALSE(ec) << ec.message();
  EXPECT_EQ(result, 42);
}

bool readable(int fd) {
  pollfd entry{fd, POLLIN, 0};
  return ::poll(&entry, 1, 0) == 1;
}

// The ready descriptor, as an event loop of another kind watches it: readable for a connection
// whose record comes later, for the record, and for quit(); quiet once all is handled.
TEST(WindowMessages, ReadyDescriptorTellsWhenTheLoopHasWork) {
  std::error_code ec;
  std::vector<std::uint64_t> handled;
  auto window = MessageWindow::create(
      [&](const WindowMessage& m) -> std::int64_t {
        handled.push_back(m.param1);
        return 0;
      },
      ec);
  ASSERT_FALSE(ec) << ec.message();
  const int ready = window->readyFd();
  EXPECT_FALSE(readable(ready));

  // A sender that connects and writes its record only after the loop has accepted it.
  const std::string path = socketPath(window->handle()).string();
  ASSERT_LT(path.size(), sizeof(sockaddr_un::sun_path));
  const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
  EXPECT_TRUE(readable(ready));
  EXPECT_TRUE(window->processMessages(0ms));
  EXPECT_TRUE(handled.empty());
  EXPECT_FALSE(readable(ready));
  const auto record =
      merl::window_wire::encodeRequest({merl::window_wire::Delivery::kPost, {5009, 1, 0}});
  ASSERT_EQ(::send(fd, record.data(), record.size(), MSG_NOSIGNAL), ssize_t(record.size()));
  EXPECT_TRUE(readable(ready));
  EXPECT_TRUE(window->processMessages(0ms));
  EXPECT_EQ(handled, std::vector<std::uint64_t>{1});
  ::close(fd);

  ASSERT_FALSE(postWindowMessage(window->handle(), {5009, 2, 0}));
  EXPECT_TRUE(readable(ready));
  EXPECT_TRUE(window->processMessages(0ms));
  EXPECT_EQ(handled, (std::vector<std::uint64_t>{1, 2}));
  EXPECT_FALSE(readable(ready));

  window->quit();
  EXPECT_TRUE(readable(ready));
  EXPECT_FALSE(window->processMessages(0ms));
}

TEST(WindowMessages, WindowInADirectoryWithALongPathIsReachable) {
  // Longer than a socket address can hold.
  std::string old = getenv("MERL_SHM_DIR");
  std::string deep = old + "/" + std::string(100, 'd') + "/" + std::string(100, 'e');
  setenv("MERL_SHM_DIR", deep.c_str(), 1);
  std::error_code ec;
  std::unique_ptr<MessageWindow> window;
  window = MessageWindow::create(
      [&](const WindowMessage& m) -> std::int64_t {
        window->quit();
        return static_cast<std::int64_t>(m.param2);
      },
      ec);
  ASSERT_FALSE(ec) << ec.message();
  std::int64_t result = 0;
  ChildProcess sender([&] {
    return sendWindowMessage(window->handle(), {3, 0, 77}, result, kWaitBound) || result != 77 ? 1
                                                                                               : 0;
  });
  window->run();
  EXPECT_EQ(sender.wait(), 0);
  setenv("MERL_SHM_DIR", old.c_str(), 1);
}

}  // namespace
