// The IPC channel between real processes: clients taking turns, crashes of either end, the busy
// probe, and named objects that go with the last end.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstring>
#include <filesystem>
#include <future>
#include <random>

#include "platform/ktxcglob/ipc_control_block.h"
#include "platform/ktxcglob/tests/served_channel.h"
#include "platform/testing/command_process.h"
#include "platform/testing/wait_until.h"

namespace merl::ipc::testing {
namespace {

using merl::testing::CommandProcess;
using namespace std::chrono_literals;

// Each test meets its helpers in an object directory of its own, so that it sees exactly what its
// channel leaves.
class IpcChannelProcesses : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = getenv("MERL_SHM_DIR");
    std::string dir = base_ + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    ::mkdir(dir.c_str(), 0700);  // closed to others, as a folder of named objects must be
    setenv("MERL_SHM_DIR", dir.c_str(), 1);
  }
  void TearDown() override { setenv("MERL_SHM_DIR", base_.c_str(), 1); }

 private:
  std::string base_;
};

std::unique_ptr<CommandProcess> helper() {
  return std::make_unique<CommandProcess>("ipc_channel_helper");
}

// A helper serving the channel `name`.
std::unique_ptr<CommandProcess> server(const std::string& name) {
  auto process = helper();
  EXPECT_EQ(process->ask("serve " + name), "opened 0");
  return process;
}

std::unique_ptr<CommandProcess> client(const std::string& name) {
  auto process = helper();
  EXPECT_EQ(process->ask("open " + name), "0");
  return process;
}

std::string objectFiles() {
  std::string names;
  for (const auto& entry : std::filesystem::directory_iterator(getenv("MERL_SHM_DIR")))
    names += entry.path().filename().string() + " ";
  return names;
}

int openError(const std::string& name) {
  int error = -1;
  IpcChannel* channel = IpcOpen(name.c_str(), kIpcClient, &error);
  if (channel != nullptr) IpcClose(channel);
  return error;
}

// Writes a record and reads it back through the helper's echo.
void echo(IpcChannel* channel, const std::string& text) {
  int length = static_cast<int>(text.size()), flag = 2;
  ASSERT_EQ(IpcWrite(channel, text.data(), &length, &flag), 0);
  std::string buffer(100, '\0');
  int reply = 0;
  length = 100;
  ASSERT_EQ(IpcRead(channel, buffer.data(), &length, &reply), 0);
  EXPECT_EQ(reply, static_cast<int>(kIpcReplyDone));
  EXPECT_EQ(buffer.substr(0, static_cast<std::size_t>(length)), text);
}

TEST_F(IpcChannelProcesses, SecondClientWaitsUntilTheFirstCloses) {
  auto serving = server("TURNS");
  auto first = client("TURNS");
  EXPECT_EQ(first->ask("write hello"), "0");
  EXPECT_EQ(first->ask("read"), "0 261 hello");

  auto second = helper();
  second->send("open TURNS");
  EXPECT_EQ(second->readLine(300ms), std::nullopt);  // still waiting for the channel
  int busy = -1;
  EXPECT_EQ(IpcServerBusy("TURNS", &busy), 0);
  EXPECT_EQ(busy, 1);

  EXPECT_EQ(first->ask("close"), "0");
  EXPECT_EQ(second->readLine(), "0");
  EXPECT_EQ(second->ask("write again"), "0");
  EXPECT_EQ(second->ask("read"), "0 261 again");
  EXPECT_EQ(second->ask("close"), "0");

  // The serving process ends its loop when asked, and the channel goes with it.
  Client last("TURNS");
  ASSERT_EQ(last.error(), 0);
  EXPECT_EQ(IpcShutdown(last.get()), 0);
  EXPECT_EQ(serving->readLine(), "served 0");
  last.close();
  EXPECT_EQ(objectFiles(), "");
}

TEST_F(IpcChannelProcesses, KilledClientLeavesTheChannelToTheNextOpen) {
  auto serving = server("KILLC");
  auto holder = client("KILLC");
  holder->signal(SIGKILL);
  ASSERT_NE(holder->wait(), -1);
  Client next("KILLC");
  ASSERT_EQ(next.error(), 0);
  echo(next.get(), "after the crash");
}

TEST_F(IpcChannelProcesses, ClientKilledInATransactionLeavesTheNextOneInStep) {
  // The helper's handler keeps what is written until a Read: a client killed while its server
  // still handles its request must not leave its data to the next client.
  auto serving = server("KILLT");
  auto holder = client("KILLT");
  EXPECT_EQ(holder->ask("write left"), "0");
  holder->send("write slow");
  EXPECT_EQ(serving->readLine(), "handling slow");
  holder->signal(SIGKILL);
  ASSERT_NE(holder->wait(), -1);
  EXPECT_EQ(serving->ask("go"), "dropped leftslow");
  Client next("KILLT");
  ASSERT_EQ(next.error(), 0);
  echo(next.get(), "fresh");
}

TEST_F(IpcChannelProcesses, AClientEndHoldsTheChannelUntilItsProcessEnds) {
  // The thread that opened the end has ended: the end still holds the channel, with what it
  // wrote, as long as its process lives.
  auto serving = server("OWNER");
  auto holder = helper();
  EXPECT_EQ(holder->ask("open-on-thread OWNER"), "0");
  EXPECT_EQ(holder->ask("write left"), "0");
  EXPECT_EQ(serving->readLine(4 * kLivenessSlice), std::nullopt);
  holder->signal(SIGKILL);
  ASSERT_NE(holder->wait(), -1);
  EXPECT_EQ(serving->readLine(), "dropped left");
}

TEST_F(IpcChannelProcesses, TenThousandRecordsOfRandomSizesComeBackByteForByte) {
  // Each record is a Write-Done (a Write before it above 32,760 bytes) and a Read of the
  // helper's echo, sizes from none to the most one call takes.
  auto serving = server("RANDOM");
  Client own("RANDOM");
  ASSERT_EQ(own.error(), 0);
  std::mt19937 random(66);
  std::uniform_int_distribution<int> size(0, kIpcDataSize), byte(0, 255);
  std::string record, back(kIpcDataSize, '\0');
  for (int i = 0; i < 10000; ++i) {
    record.resize(static_cast<std::size_t>(size(random)));
    for (char& c : record) c = static_cast<char>(byte(random));
    // Records the helper would take for commands of its own are not sent.
    if (record == "block" || record.ends_with("slow")) continue;
    int length = static_cast<int>(record.size()), flag = 2;
    ASSERT_EQ(IpcWrite(own.get(), record.data(), &length, &flag), 0) << i;
    int reply = 0;
    length = kIpcDataSize;
    ASSERT_EQ(IpcRead(own.get(), back.data(), &length, &reply), 0) << i;
    ASSERT_EQ(reply, static_cast<int>(kIpcReplyDone));
    ASSERT_EQ(static_cast<std::size_t>(length), record.size()) << i;
    ASSERT_EQ(std::memcmp(back.data(), record.data(), record.size()), 0) << i;
  }
}

TEST_F(IpcChannelProcesses, KilledServerFailsTheTransactionAndTheChannelGoes) {
  auto serving = server("KILLS");
  std::promise<int> written;
  std::thread transaction([&] {
    Client own("KILLS");
    int length = 5, flag = 2;
    written.set_value(own.error() == 0 ? IpcWrite(own.get(), "block", &length, &flag) : -1);
  });
  EXPECT_EQ(serving->readLine(), "handling");
  serving->signal(SIGKILL);
  ASSERT_NE(serving->wait(), -1);
  auto result = written.get_future();
  ASSERT_EQ(result.wait_for(20s), std::future_status::ready);
  EXPECT_EQ(result.get(), kIpcMutexWaitFailed);
  transaction.join();
  // Every end is gone, one by a crash: no channel of that name exists.
  EXPECT_EQ(openError("KILLS"), kIpcClientMappingFailed);
}

TEST_F(IpcChannelProcesses, AfterEveryEndCrashedTheNameStartsAfresh) {
  auto serving = server("CRASH");
  auto holder = client("CRASH");
  holder->signal(SIGKILL);
  serving->signal(SIGKILL);
  ASSERT_NE(holder->wait(), -1);
  ASSERT_NE(serving->wait(), -1);
  EXPECT_EQ(openError("CRASH"), kIpcClientMappingFailed);
  int busy = -1;
  EXPECT_EQ(IpcServerBusy("CRASH", &busy), kIpcNoServer);
  // A new server end of the name takes none of the crashed ends' state.
  auto again = server("CRASH");
  {
    Client next("CRASH");
    ASSERT_EQ(next.error(), 0);
    echo(next.get(), "fresh");
    EXPECT_EQ(IpcShutdown(next.get()), 0);
  }
  EXPECT_EQ(again->readLine(), "served 0");
  EXPECT_EQ(objectFiles(), "");
}

TEST_F(IpcChannelProcesses, ServerBusyProbesAnotherProcessHold) {
  auto prober = helper();
  EXPECT_EQ(prober->ask("busy PROBE"), "4 0");
  auto serving = server("PROBE");
  EXPECT_EQ(prober->ask("busy PROBE"), "0 0");
  auto holder = client("PROBE");
  int busy = -1;
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(IpcServerBusy("PROBE", &busy), 0);
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(busy, 1);
  EXPECT_GE(took, 100ms);
  EXPECT_LT(took, merl::testing::kWaitBound) << "the probe waited for the holder";
  EXPECT_EQ(holder->ask("close"), "0");
  EXPECT_EQ(prober->ask("busy PROBE"), "0 0");
}

}  // namespace
}  // namespace merl::ipc::testing
