// Named mappings, mutexes and events between real processes.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/named/named_event.h"
#include "platform/named/named_file_mapping.h"
#include "platform/named/named_mutex.h"
#include "platform/testing/child_process.h"
#include "platform/testing/object_folder_files.h"
#include "platform/testing/other_user.h"
#include "platform/testing/wait_until.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using merl::named::MappedView;
using merl::named::NamedEvent;
using merl::named::NamedFileMapping;
using merl::named::NamedMutex;
using merl::named::UnheldMapping;
using merl::named::WaitResult;
using merl::testing::ChildProcess;
using merl::testing::kWaitBound;
using merl::testing::SignalPipe;

// Each test gets an object directory of its own, so that it can look at exactly what is left.
class NamedObjects : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = getenv("MERL_SHM_DIR");
    dir_ = fs::path(base_) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    setenv("MERL_SHM_DIR", dir_.c_str(), 1);
  }
  void TearDown() override { setenv("MERL_SHM_DIR", base_.c_str(), 1); }

  std::vector<std::string> files() const {
    std::vector<std::string> names;
    if (fs::exists(dir_)) {
      for (const auto& entry : fs::directory_iterator(dir_)) {
        names.push_back(entry.path().filename());
      }
    }
    return names;
  }

  std::string base_;
  fs::path dir_;
};

std::string text(const MappedView& view, std::size_t offset, std::size_t length) {
  return std::string(reinterpret_cast<const char*>(view.data()) + offset, length);
}

void put(const MappedView& view, std::size_t offset, const std::string& value) {
  std::memcpy(view.data() + offset, value.data(), value.size());
}

TEST_F(NamedObjects, TwoProcessesShareOneMapping) {
  std::error_code ec;
  auto mapping = NamedFileMapping::create("/SHAREMEM/shared", 100, ec);
  ASSERT_FALSE(ec) << ec.message();
  EXPECT_FALSE(mapping.alreadyExisted());
  EXPECT_EQ(mapping.size(), 100u);
  MappedView view = mapping.mapView(ec);
  ASSERT_FALSE(ec);
  put(view, 0, "hello");

  ChildProcess child([] {
    std::error_code ec;
    // Create of an existing name opens it, with the creator's size and bytes.
    auto again = NamedFileMapping::create("/SHAREMEM/shared", 10, ec);
    if (ec || !again.alreadyExisted() || again.size() != 100) return 1;
    MappedView view = again.mapView(ec);
    if (ec || view.size() != 100 || text(view, 0, 5) != "hello") return 2;
    for (std::size_t i = 5; i < 100; ++i) {
      if (view.data()[i] != std::byte{0}) return 3;
    }
    put(view, 50, "world");
    return 0;
  });
  ASSERT_EQ(child.wait(), 0);
  EXPECT_EQ(text(view, 50, 5), "world");
}

TEST_F(NamedObjects, LastReferenceInAnyProcessRemovesTheObject) {
  std::error_code ec;
  auto mapping = NamedFileMapping::create("m", 8, ec);
  ASSERT_FALSE(ec);
  SignalPipe ready, go;
  ChildProcess child([&] {
    std::error_code ec;
    auto held = NamedFileMapping::open("m", ec);
    if (ec) return 1;
    ready.send();
    return go.receive() < 0 ? 2 : 0;  // held closes on return
  });
  ASSERT_EQ(ready.receive(), 1);
  mapping.close();
  // The child's handle keeps it.
  auto reopened = NamedFileMapping::open("m", ec);
  EXPECT_FALSE(ec);
  reopened.close();
  EXPECT_EQ(files().size(), 1u);

  go.send();
  ASSERT_EQ(child.wait(), 0);
  NamedFileMapping::open("m", ec);
  EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
  // The forked child also held the parent's first reference until it ended, so the file may
  // have outlived the last close; the failed open above has cleared it away.
  EXPECT_TRUE(files().empty());
}

TEST_F(NamedObjects, ViewKeepsTheMappingAfterItsHandleIsClosed) {
  std::error_code ec;
  auto mapping = NamedFileMapping::create("block", 16, ec);
  MappedView view = mapping.mapView(ec);
  ASSERT_FALSE(ec);
  mapping.close();
  put(view, 0, "kept");

  ChildProcess child([] {
    std::error_code ec;
    auto other = NamedFileMapping::open("block", ec);
    if (ec) return 1;
    MappedView view = other.mapView(ec);
    return !ec && text(view, 0, 4) == "kept" ? 0 : 2;
  });
  EXPECT_EQ(child.wait(), 0);
  view.close();
  NamedFileMapping::open("block", ec);
  EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
  EXPECT_TRUE(files().empty());
}

// A mapping that does not hold its block: the block goes with its holder in another process,
// the bytes stay readable here, and the name, made anew, names another block.
TEST_F(NamedObjects, AnUnheldMappingLeavesTheBlockToItsHolders) {
  std::error_code ec;
  UnheldMapping::map("absent", ec);
  EXPECT_EQ(ec, std::errc::no_such_file_or_directory);

  SignalPipe ready, go, wrote;
  ChildProcess holder([&] {
    std::error_code ec;
    auto mapping = NamedFileMapping::create("request", 16, ec);
    MappedView view = mapping.mapView(ec);
    if (ec) return 1;
    put(view, 0, "first");
    ready.send();
    if (go.receive() < 0) return 2;
    put(view, 0, "again");
    wrote.send();
    return go.receive() < 0 ? 3 : 0;  // the block goes with the process
  });
  ASSERT_EQ(ready.receive(), 1);
  UnheldMapping unheld = UnheldMapping::map("request", ec);
  ASSERT_FALSE(ec) << ec.message();
  ASSERT_EQ(unheld.bytes().size(), 16u);
  const auto seen = [&] {
    return std::string(reinterpret_cast<const char*>(unheld.bytes().data()), 5);
  };
  EXPECT_EQ(seen(), "first");
  EXPECT_TRUE(unheld.named());
  go.send();
  ASSERT_EQ(wrote.receive(), 1);
  EXPECT_EQ(seen(), "again") << "the holder's writes show";
  go.send();
  ASSERT_EQ(holder.wait(), 0);

  // The holder was the last: the name is gone (or goes at the next look), the bytes stay here.
  NamedFileMapping::open("request", ec);
  EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
  EXPECT_TRUE(files().empty());
  EXPECT_FALSE(unheld.named());
  EXPECT_EQ(seen(), "again");
  auto fresh = NamedFileMapping::create("request", 16, ec);
  ASSERT_FALSE(ec);
  EXPECT_FALSE(fresh.alreadyExisted());
  EXPECT_FALSE(unheld.named()) << "the name names another block";
  UnheldMapping again = UnheldMapping::map("request", ec);
  ASSERT_FALSE(ec);
  EXPECT_TRUE(again.named());
  fresh.close();
  EXPECT_TRUE(files().empty()) << "an unheld mapping does not keep its block";
}

TEST_F(NamedObjects, KilledHolderLeavesNoStaleObject) {
  SignalPipe ready;
  ChildProcess child([&] {
    std::error_code ec;
    auto mapping = NamedFileMapping::create("crash", 32, ec);
    MappedView view = mapping.mapView(ec);
    if (ec) return 1;
    put(view, 0, "old");
    ready.send();
    SignalPipe().receive(std::chrono::seconds(30));  // wait to be killed
    return 0;
  });
  ASSERT_EQ(ready.receive(), 1);
  child.kill();
  // The file is still there, but nobody holds it: it counts as absent, and is cleared away.
  EXPECT_EQ(files().size(), 1u);
  std::error_code ec;
  NamedFileMapping::open("crash", ec);
  EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
  EXPECT_TRUE(files().empty());

  auto fresh = NamedFileMapping::create("crash", 32, ec);
  ASSERT_FALSE(ec);
  EXPECT_FALSE(fresh.alreadyExisted());
  MappedView view = fresh.mapView(ec);
  EXPECT_EQ(text(view, 0, 3), std::string(3, '\0'));
}

// Objects that only a killed process held go when the next process first uses the directory,
// whatever name it asks for; objects still held stay.
TEST_F(NamedObjects, AKilledProcessesObjectsGoAtTheNextProcessesFirstUse) {
  SignalPipe ready;
  ChildProcess holder([&] {
    std::error_code ec;
    auto held = NamedFileMapping::create("held", 32, ec);
    ready.send();
    SignalPipe().receive(std::chrono::seconds(30));
    return 0;
  });
  ASSERT_EQ(ready.receive(), 1);
  ChildProcess killed([&] {
    std::error_code ec;
    auto first = NamedFileMapping::create("secret one", 32, ec);
    auto second = NamedFileMapping::create("secret two", 32, ec);
    if (ec) return 1;
    ready.send();
    SignalPipe().receive(std::chrono::seconds(30));
    return 0;
  });
  ASSERT_EQ(ready.receive(), 1);
  killed.kill();
  EXPECT_EQ(files().size(), 3u);
  std::error_code ec;
  NamedFileMapping::open("another name", ec);
  EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
  EXPECT_EQ(files().size(), 1u);
  holder.kill();
}

// The clean-up removes objects that nobody holds, and nothing else: not the user's files, not
// files that only start like an object, not another user's object.
TEST_F(NamedObjects, TheCleanUpRemovesOnlyStaleObjectsOfTheUsersOwn) {
  fs::create_directories(dir_);
  fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::replace);
  std::vector<fs::path> kept = merl::testing::putFilesOfOthers(dir_);
  // The header of an unknown kind, and one cut short.
  merl::testing::writeStaleObject(dir_ / "unknown-kind");
  {
    std::fstream file(dir_ / "unknown-kind", std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(4);
    file.put('\x09');
  }
  merl::testing::writeStaleObject(dir_ / "short");
  fs::resize_file(dir_ / "short", 16);
  kept.insert(kept.end(), {dir_ / "unknown-kind", dir_ / "short"});
  merl::testing::writeStaleObject(dir_ / merl::testing::kStaleObjectFile);

  std::error_code ec;
  NamedFileMapping::open("another name", ec);  // this process's first use of the directory
  EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
  EXPECT_EQ(merl::testing::missingFiles(kept), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(dir_ / merl::testing::kStaleObjectFile));

  // A file that is not an object, found under an object's name, is refused and left as it is.
  NamedFileMapping::open("notes.txt", ec);
  EXPECT_EQ(ec, std::errc::bad_message);
  NamedMutex::create("psm_4f2a", ec);
  EXPECT_EQ(ec, std::errc::bad_message);
  EXPECT_EQ(merl::testing::missingFiles(kept), std::vector<std::string>{});
}

TEST_F(NamedObjects, AwkwardNamesRoundTripBetweenProcesses) {
  const std::vector<std::string> names = {"/SHAREMEM/MERLDaemon/Unique",
                                          "/SHAREMEM/SRV4711KTXPGM   ",
                                          "a%2Fb",
                                          "a/b",
                                          "Abc",
                                          "abc",
                                          ".",
                                          "..",
                                          std::string("nul\0byte", 8),
                                          "\xfe\xff high",
                                          "%"};
  std::vector<NamedFileMapping> mappings;
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::error_code ec;
    mappings.push_back(NamedFileMapping::create(names[i], 4, ec));
    ASSERT_FALSE(ec) << i;
    ASSERT_FALSE(mappings.back().alreadyExisted()) << i;
    MappedView view = mappings.back().mapView(ec);
    view.data()[0] = std::byte(i + 1);
  }
  EXPECT_EQ(files().size(), names.size());
  ChildProcess child([&] {
    for (std::size_t i = 0; i < names.size(); ++i) {
      std::error_code ec;
      auto mapping = NamedFileMapping::open(names[i], ec);
      MappedView view = mapping.mapView(ec);
      if (ec || view.data()[0] != std::byte(i + 1)) return static_cast<int>(i + 1);
    }
    return 0;
  });
  EXPECT_EQ(child.wait(), 0);
  for (const auto& file : files()) {
    struct stat st {};
    ASSERT_EQ(stat((dir_ / file).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << file;
  }
}

TEST_F(NamedObjects, AnotherDirectoryKeepsObjectsApart) {
  std::error_code ec;
  auto here = NamedMutex::create("lock", ec);
  ASSERT_FALSE(ec);
  setenv("MERL_SHM_DIR", (dir_ / "other").c_str(), 1);
  NamedMutex::open("lock", ec);
  EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
  auto there = NamedMutex::create("lock", ec);
  EXPECT_FALSE(ec);
  EXPECT_FALSE(there.alreadyExisted());
  // Two objects: owning one does not touch the other.
  EXPECT_EQ(here.wait(0ms), WaitResult::kSignaled);
  EXPECT_EQ(there.wait(0ms), WaitResult::kSignaled);
  EXPECT_TRUE(here.release());
  EXPECT_TRUE(there.release());
}

// The body of a child process that makes the mapping "theirs", with 42 in its first byte, says
// so on `made` and holds it until `release`: its exit status.
int holdTheirs(const SignalPipe& made, const SignalPipe& release) {
  std::error_code ec;
  auto theirs = NamedFileMapping::create("theirs", 16, ec);
  if (ec) return 2;
  theirs.mapView(ec).data()[0] = std::byte{42};
  made.send();
  release.receive();
  return 0;
}

// The folder is checked once per process; when it goes after that, the next object made in it
// makes it again, private as at its first use, and the objects that another process makes there
// are found.
TEST_F(NamedObjects, AFolderRemovedAfterItsCheckIsMadeAgain) {
  std::error_code ec;
  {
    auto first = NamedMutex::create("first", ec);
    ASSERT_FALSE(ec);
  }
  fs::remove_all(dir_);
  auto mutex = NamedMutex::create("second", ec);
  ASSERT_FALSE(ec) << ec.message();
  EXPECT_FALSE(mutex.alreadyExisted());
  struct stat st {};
  ASSERT_EQ(stat(dir_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  auto map = NamedFileMapping::create("map", 16, ec);
  EXPECT_FALSE(ec) << ec.message();

  fs::remove_all(dir_);
  SignalPipe made, release;
  ChildProcess maker([&] { return holdTheirs(made, release); });
  ASSERT_EQ(made.receive(), 1);
  auto theirs = NamedFileMapping::open("theirs", ec);
  ASSERT_FALSE(ec) << ec.message();
  EXPECT_EQ(theirs.mapView(ec).data()[0], std::byte{42});
  release.send();
  EXPECT_EQ(maker.wait(), 0);
}

// The folder goes while a process uses it (the user's rm, or the system's removal of a user's
// objects at the last log-out while the user's processes live on), and another user makes a
// folder of that name that anybody may write to. The process makes, opens and finds nothing
// there; once that folder has gone too, the process makes its own again and finds there what
// its user's other processes made.
TEST_F(NamedObjects, AFolderReplacedByAnotherUsersIsNeverUsed) {
  if (const char* reason = merl::testing::twoUsersUnavailable()) GTEST_SKIP() << reason;
  const merl::testing::SharedFolder shared;
  const fs::path folder = shared.path() / "objects";
  SignalPipe checked, replaced, outcome, remade;
  // The user's long-running process: its steps' outcomes, 0 for each one that went as it should.
  ChildProcess user([&] {
    if (!merl::testing::becomeUser(merl::testing::kOwnUser)) return 1;
    setenv("MERL_SHM_DIR", folder.c_str(), 1);
    std::error_code ec;
    auto first = NamedFileMapping::create("first", 8, ec);
    if (ec) return 2;
    checked.send();
    if (replaced.receive() != 1) return 3;
    // Held, so that what was made where it must not be stays there to be seen.
    auto second = NamedFileMapping::create("second", 8, ec);
    const bool refused = ec == std::errc::permission_denied;
    auto lock = NamedMutex::create("lock", ec);
    const bool lockRefused = ec == std::errc::permission_denied;
    NamedFileMapping::open("planted", ec);
    const bool plantedRefused = ec == std::errc::permission_denied;
    NamedFileMapping::open("first", ec);
    const bool firstRefused = ec == std::errc::permission_denied;
    outcome.send(refused && lockRefused && plantedRefused && firstRefused ? 0 : 1);
    if (remade.receive() != 1) return 4;
    auto theirs = NamedFileMapping::open("theirs", ec);
    if (ec || theirs.mapView(ec).data()[0] != std::byte{42}) return 5;
    auto third = NamedFileMapping::create("third", 8, ec);
    if (ec || third.alreadyExisted()) return 6;
    return 0;
  });
  ASSERT_EQ(checked.receive(), 1);
  ASSERT_TRUE(merl::testing::putOtherUsersFolder(folder));
  // A file of the other user's under an object's name, that anybody may read and write.
  merl::testing::writeStaleObject(folder / "planted");
  ASSERT_EQ(chmod((folder / "planted").c_str(), 0666), 0);
  ASSERT_EQ(
      chown((folder / "planted").c_str(), merl::testing::kOtherUser, merl::testing::kOtherUser), 0);
  replaced.send();
  EXPECT_EQ(outcome.receive(), 0) << "an object made or opened in the other user's folder";
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"planted"});

  fs::remove_all(folder);
  SignalPipe made, release;
  ChildProcess maker([&] {
    if (!merl::testing::becomeUser(merl::testing::kOwnUser)) return 1;
    setenv("MERL_SHM_DIR", folder.c_str(), 1);
    return holdTheirs(made, release);
  });
  ASSERT_EQ(made.receive(), 1);
  remade.send();
  EXPECT_EQ(user.wait(), 0);
  release.send();
  EXPECT_EQ(maker.wait(), 0);
  struct stat st {};
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, merl::testing::kOwnUser);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(NamedObjects, ANameBelongsToOneKindOfObject) {
  std::error_code ec;
  auto mutex = NamedMutex::create("x.sl", ec);
  ASSERT_FALSE(ec);
  NamedEvent::open("x.sl", ec);
  EXPECT_EQ(ec, std::errc::wrong_protocol_type);
  NamedFileMapping::create("x.sl", 8, ec);
  EXPECT_EQ(ec, std::errc::wrong_protocol_type);
  NamedFileMapping::create("zero", 0, ec);
  EXPECT_EQ(ec, std::errc::invalid_argument);
}

TEST_F(NamedObjects, ProcessesRacingToCreateShareOneMutexAndMapping) {
  constexpr int kChildren = 6;
  constexpr int kRounds = 300;
  // Only a child that hangs takes this long; 1,800 hand-overs of the mutex between processes take
  // tens of seconds on a busy machine.
  constexpr auto kHangBound = std::chrono::minutes(2);
  SignalPipe done, leave;
  std::vector<std::unique_ptr<ChildProcess>> children;
  for (int c = 0; c < kChildren; ++c) {
    children.push_back(std::make_unique<ChildProcess>([&] {
      std::error_code ec;
      auto mutex = NamedMutex::create("race.m", ec);
      if (ec) return 1;
      auto counter = NamedFileMapping::create("race.c", 8, ec);
      MappedView view = counter.mapView(ec);
      if (ec) return 2;
      for (int i = 0; i < kRounds; ++i) {
        if (mutex.wait(kHangBound) != WaitResult::kSignaled) return 3;
        std::uint64_t value;
        std::memcpy(&value, view.data(), sizeof value);
        std::this_thread::yield();
        ++value;
        std::memcpy(view.data(), &value, sizeof value);
        if (!mutex.release()) return 4;
      }
      // Report who made which object, then hold both until the parent has looked.
      done.send(static_cast<unsigned char>((mutex.alreadyExisted() ? 0 : 1) |
                                           (counter.alreadyExisted() ? 0 : 2)));
      return leave.receive(kHangBound) < 0 ? 5 : 0;
    }));
  }
  int madeMutex = 0, madeCounter = 0;
  for (int c = 0; c < kChildren; ++c) {
    int report = done.receive(kHangBound);
    ASSERT_GE(report, 0) << "a child did not finish";
    madeMutex += report & 1;
    madeCounter += (report >> 1) & 1;
  }
  EXPECT_EQ(madeMutex, 1);
  EXPECT_EQ(madeCounter, 1);
  std::error_code ec;
  auto counter = NamedFileMapping::open("race.c", ec);
  MappedView view = counter.mapView(ec);
  ASSERT_FALSE(ec);
  std::uint64_t value;
  std::memcpy(&value, view.data(), sizeof value);
  EXPECT_EQ(value, std::uint64_t{kChildren} * kRounds);
  for (int c = 0; c < kChildren; ++c) leave.send();
  for (auto& child : children) EXPECT_EQ(child->wait(), 0);
}

TEST_F(NamedObjects, MutexIsRecursiveAndOwnedByTheTakingThread) {
  std::error_code ec;
  auto mutex = NamedMutex::create("rec", ec);
  ASSERT_FALSE(ec);
  EXPECT_EQ(mutex.wait(), WaitResult::kSignaled);
  EXPECT_EQ(mutex.wait(0ms), WaitResult::kSignaled);

  auto fromOtherThread = [&](auto body) { std::thread(body).join(); };
  fromOtherThread([&] {
    errno = 0;
    EXPECT_FALSE(mutex.release());
    EXPECT_EQ(errno, EPERM);
    EXPECT_EQ(mutex.wait(20ms), WaitResult::kTimeout);
  });
  EXPECT_TRUE(mutex.release());
  fromOtherThread([&] { EXPECT_EQ(mutex.wait(0ms), WaitResult::kTimeout); });  // still held once
  EXPECT_TRUE(mutex.release());
  errno = 0;
  EXPECT_FALSE(mutex.release());
  EXPECT_EQ(errno, EPERM);
  fromOtherThread([&] {
    EXPECT_EQ(mutex.wait(0ms), WaitResult::kSignaled);
    EXPECT_TRUE(mutex.release());
  });
}

TEST_F(NamedObjects, ProbeThroughASecondHandleLeavesTheOwnerOwning) {
  std::error_code ec;
  auto lock = NamedMutex::create("srv.sl", ec);
  ASSERT_FALSE(ec);
  auto other = NamedMutex::create("srv.m1", ec);
  ASSERT_FALSE(ec);
  ASSERT_EQ(lock.wait(), WaitResult::kSignaled);
  ASSERT_EQ(other.wait(), WaitResult::kSignaled);
  {
    // The owner probes its own lock through a handle of its own, as a busy test does.
    auto probe = NamedMutex::open("srv.sl", ec);
    ASSERT_FALSE(ec);
    EXPECT_EQ(probe.wait(100ms), WaitResult::kSignaled);
    EXPECT_TRUE(probe.release());
  }
  std::thread([&] { EXPECT_EQ(lock.wait(0ms), WaitResult::kTimeout); }).join();
  {
    // The process's last handle to a mutex is closed while the mutex is still owned. The
    // release below walks the thread's list of owned mutexes, which runs through it.
    auto last = NamedMutex::create("srv.m2", ec);
    EXPECT_EQ(last.wait(), WaitResult::kSignaled);
  }
  EXPECT_TRUE(other.release());
  EXPECT_TRUE(lock.release());
  EXPECT_FALSE(lock.release());
}

TEST_F(NamedObjects, MutexOfAKilledOwnerIsAbandonedToTheNextWaiter) {
  std::error_code ec;
  auto mutex = NamedMutex::create("owner.sl", ec);
  ASSERT_FALSE(ec);
  SignalPipe ready;
  ChildProcess child([&] {
    std::error_code ec;
    auto held = NamedMutex::open("owner.sl", ec);
    if (ec || held.wait() != WaitResult::kSignaled || held.wait() != WaitResult::kSignaled) {
      return 1;
    }
    ready.send();
    SignalPipe().receive(std::chrono::seconds(30));
    return 0;
  });
  ASSERT_EQ(ready.receive(), 1);
  auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(mutex.wait(50ms), WaitResult::kTimeout);
  EXPECT_GE(std::chrono::steady_clock::now() - before, 50ms);

  child.kill();
  EXPECT_EQ(mutex.wait(kWaitBound), WaitResult::kAbandoned);
  // The waiter owns it, once, and it is usable again after the release.
  std::thread([&] { EXPECT_EQ(mutex.wait(0ms), WaitResult::kTimeout); }).join();
  EXPECT_TRUE(mutex.release());
  EXPECT_FALSE(mutex.release());
  std::thread([&] {
    EXPECT_EQ(mutex.wait(0ms), WaitResult::kSignaled);
    EXPECT_TRUE(mutex.release());
  }).join();
}

TEST_F(NamedObjects, MutexOfAnEndedThreadIsAbandoned) {
  std::error_code ec;
  auto mutex = NamedMutex::create("thread.m1", ec);
  ASSERT_FALSE(ec);
  std::thread([&] { EXPECT_EQ(mutex.wait(), WaitResult::kSignaled); }).join();
  EXPECT_EQ(mutex.wait(kWaitBound), WaitResult::kAbandoned);
  EXPECT_TRUE(mutex.release());
}

TEST_F(NamedObjects, EventSetInOneProcessWakesEveryWaiterInAnother) {
  std::error_code ec;
  auto event = NamedEvent::create("x.srq", ec);
  ASSERT_FALSE(ec);
  SignalPipe go;
  ChildProcess child([&] {  // forked before the waiting threads start
    std::error_code ec;
    auto other = NamedEvent::open("x.srq", ec);
    if (ec || go.receive() < 0) return 1;
    return other.set() ? 0 : 2;
  });
  EXPECT_EQ(event.wait(0ms), WaitResult::kTimeout);  // made not set
  std::atomic<int> woken{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 2; ++i) {
    waiters.emplace_back([&] { woken += event.wait(kWaitBound) == WaitResult::kSignaled; });
  }
  go.send();
  for (auto& waiter : waiters) waiter.join();
  EXPECT_EQ(woken, 2);
  EXPECT_EQ(child.wait(), 0);

  // Manual reset: it stays set until reset, also for a handle made by "create" of the name.
  auto again = NamedEvent::create("x.srq", ec);
  EXPECT_TRUE(again.alreadyExisted());
  EXPECT_EQ(again.wait(0ms), WaitResult::kSignaled);
  EXPECT_TRUE(event.reset());
  EXPECT_EQ(again.wait(20ms), WaitResult::kTimeout);
}

TEST_F(NamedObjects, EventWaiterInAChildIsWokenByTheParent) {
  std::error_code ec;
  auto event = NamedEvent::create("x.sr", ec);
  ASSERT_FALSE(ec);
  SignalPipe ready;
  ChildProcess child([&] {
    std::error_code ec;
    auto other = NamedEvent::open("x.sr", ec);
    if (ec) return 1;
    ready.send();
    return other.wait(kWaitBound) == WaitResult::kSignaled ? 0 : 2;
  });
  ASSERT_EQ(ready.receive(), 1);
  EXPECT_TRUE(event.set());
  EXPECT_EQ(child.wait(), 0);
}

}  // namespace
