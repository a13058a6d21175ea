// A process that ends with a DDM conversation through the local redirector: the conversation is
// ended at exit, and its credential mapping goes with the process; a client ended by a signal
// leaves no password in the folder of named objects.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/merl_home.h"
#include "platform/named/named_file_mapping.h"
#include "platform/net/hosts_file.h"
#include "platform/testing/child_process.h"
#include "platform/testing/command_process.h"
#include "platform/testing/object_folder_files.h"
#include "runtime/host/api/host_server_exports.h"
#include "runtime/host/api/network_exports.h"
#include "runtime/host/ddm/ddm_conversation_pool.h"
#include "runtime/host/ddm/tests/ddm_test_host.h"
#include "runtime/host/frame/ddm_global.h"
#include "runtime/testing/host_server_fixture.h"

namespace {

using wvcc::testing::awaitLogLines;

TEST(DdmConversationExit, TheConversationEndsAndItsCredentialMappingGoesWithTheProcess) {
  constexpr const char* kSystem = "DDMEXIT";
  // The child is made before any thread of this process: it connects through the redirector,
  // says so, and leaves through the ordinary exit path when told.
  merl::testing::SignalPipe toChild;
  merl::testing::SignalPipe toParent;
  merl::testing::ChildProcess child([&] {
    const long long portOffset = toChild.receiveU32();
    if (portOffset < 0) return 2;
    WVCC_Set_Network_Type(kSystem, "*TCP");
    merl::net::writeHostsEntry(kSystem, "127.0.0.1", static_cast<long>(portOffset));
    if (WVCC_Set_UserID_and_Password(kSystem, "ALICE", "SECRET") != 0) return 3;
    DdmGlobal::ddmConversationPool()->conversationFor(kSystem);
    toParent.send();
    if (toChild.receive(std::chrono::seconds(60)) < 0) return 4;
    std::exit(0);
  });

  const auto logFile = merl::merlHome() / "ddm-exit.log";
  auto host = ddm_test::startDdmHost(logFile);
  host->model().setVersion(0x00030700);
  toChild.sendU32(static_cast<std::uint32_t>(host->portOffset()));
  ASSERT_EQ(toParent.receive(std::chrono::seconds(60)), 1);
  {
    std::error_code ec;
    auto mapping = merl::named::NamedFileMapping::open(kSystem, ec);
    ASSERT_FALSE(ec) << ec.message();
    auto view = mapping.mapView(ec);
    ASSERT_FALSE(ec) << ec.message();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(view.data()), view.size()),
              std::string("ALICE     SECRET    \0", 21));
  }
  toChild.send();
  EXPECT_EQ(child.wait(), 0);
  // The redirector saw the conversation end and ended its own with the host.
  EXPECT_EQ(awaitLogLines(logFile, "ddm closed by the client", 1), 1);
  std::error_code ec;
  merl::named::NamedFileMapping::open(kSystem, ec);
  EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
}

// A client application in C, through libGWQCWVC9.so, holds a keyed file of an older host open (its
// conversation through the redirector, and the credential mapping with it) until the signal ends
// it.
class DdmConversationSignal : public ::testing::TestWithParam<int> {};

TEST_P(DdmConversationSignal, AClientEndedByTheSignalLeavesNoPassword) {
  using namespace std::chrono_literals;
  const std::string system = std::string("DDM") + sigabbrev_np(GetParam());
  auto host = ddm_test::startDdmHost(merl::merlHome() / (system + ".log"));
  host->model().setVersion(0x00030700);
  host->model().createLibrary("RECLIB");
  host->model().createRecordFile("RECLIB", "ITEMS", {20, merl::hostsim::KeyDefinition{0, 5, true}});
  merl::net::writeHostsEntry(system, "127.0.0.1", host->portOffset());

  merl::testing::CommandProcess client("record_c_client", {system, "ALICE", "SECRET", "hold"});
  ASSERT_EQ(client.readLine(60s), "open");
  ASSERT_EQ(merl::testing::objectFilesHolding({"SECRET"}), std::vector<std::string>{system})
      << "the credential mapping does not hold the password";
  client.signal(GetParam());
  ASSERT_TRUE(merl::testing::processEnded(client.pid(), 30s));
  EXPECT_EQ(merl::testing::objectFilesHolding({"SECRET"}), std::vector<std::string>{});
  const int status = client.wait();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == GetParam()) << status;
}

INSTANTIATE_TEST_SUITE_P(Signals, DdmConversationSignal, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

}  // namespace
