// A client application that forks (forking_c_client.c), against the simulated host in this
// process: however its child ends, the parent's host connections, its open file and its program
// calls go on as before, on the connections it signed on with.

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "hostsim/files/record_file.h"
#include "platform/base/merl_home.h"
#include "platform/testing/child_process.h"
#include "runtime/testing/host_server_fixture.h"

namespace {

class ForkedClientTest : public wvcc::testing::HostServerFixture {
 protected:
  void SetUp() override {
    HostServerFixture::SetUp();
    host->model().createLibrary("RECLIB");
    auto items = host->model().createRecordFile("RECLIB", "ITEMS",
                                                {20, merl::hostsim::KeyDefinition{0, 5, true}});
    const std::string record = "K0001 THE FIRST ONE.";
    std::uint32_t number = 0;
    items->append({reinterpret_cast<const std::uint8_t*>(record.data()), record.size()}, 0, false,
                  number);
    host->model().createLibrary("TESTLIB");
    host->programs().addProgram("TESTLIB", "NOP",
                                [](merl::hostsim::HostCall&,
                                   std::vector<merl::hostsim::ProgramParameter>&) { return true; });
  }

  // The client's exit status, its child ending as `ending` says.
  int runClient(const std::string& location, const char* ending) {
    const std::string program = (merl::programDir() / "forking_c_client").string();
    merl::testing::ChildProcess client([&] {
      ::execl(program.c_str(), program.c_str(), location.c_str(), "alice", "secret", ending,
              static_cast<char*>(nullptr));
      return 97;
    });
    return client.wait();
  }
};

// The parent signs on once to the remote-command server and once to the DDM server, and its
// child once for its own host command; neither the child's normal end nor its death ends the
// parent's sessions, which carry the parent's second round.
TEST_F(ForkedClientTest, HowEverItsChildEndsTheParentGoesOnWithItsConnections) {
  for (const char* ending : {"exit", "term", "_exit"}) {
    SCOPED_TRACE(ending);
    const int signOns = hostLogCount("sign-on of ALICE: 0/0");
    EXPECT_EQ(runClient(newSystem(), ending), 0);
    EXPECT_EQ(hostLogCount("sign-on of ALICE: 0/0") - signOns, 2) << "the parent's and the child's";
  }
}

}  // namespace
