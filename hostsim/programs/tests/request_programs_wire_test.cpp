// The daemon's road on a running host, over the remote-command server: the product library in
// the job's list, a request through KTXDSPCH and a user-space write that the fault plan fails.

#include <gtest/gtest.h>

#include <algorithm>

#include "hostsim/testing/host_fixture.h"
#include "platform/base/byte_order.h"

namespace merl::hostsim::testing {
namespace {

// The output parameters of a program-call reply (after its code and count), in order.
std::vector<Bytes> outputsOf(const Bytes& reply) {
  EXPECT_EQ(getU16BE(reply.data() + 18), 0x8003);
  EXPECT_EQ(getU16BE(reply.data() + 20), 0);
  std::vector<Bytes> out;
  for (std::size_t at = 24; at + 12 <= reply.size();) {
    const std::size_t ll = getU32BE(reply.data() + at);
    out.emplace_back(reply.begin() + static_cast<std::ptrdiff_t>(at + 12),
                     reply.begin() + static_cast<std::ptrdiff_t>(at + ll));
    at += ll;
  }
  return out;
}

class RequestProgramsWireTest : public HostFixture {
 protected:
  // The user part of ALICE's library list as the host's list of active jobs shows it.
  std::vector<std::string> aliceLibraries() const {
    for (const Job& job : host->model().activeJobs())
      if (job.user == "ALICE") return job.userLibraries;
    ADD_FAILURE() << "no job of ALICE";
    return {};
  }
  static Bytes command(const std::string& text) { return hex("0002 0002 00000000") + llText(text); }
};

TEST_F(RequestProgramsWireTest, ARequestReachesItsProgramWhileTheProductLibraryIsListed) {
  auto c = commandSession();
  const Bytes request = command("CRTLIB LIB(NEWLIB)");
  auto dispatch = [&] {
    return c->exchange(callProgramRequest("KTXDSPCH", "*LIBL",
                                          {{3, request},
                                           {3, u32(static_cast<std::uint32_t>(request.size()))},
                                           {3, ebcdic("*CURLIB", 10)},
                                           {3, ebcdic("VSNDEXCREQ", 10)},
                                           {3, u32(0)},
                                           {3, ebcdic("*NO", 10)},
                                           {3, ebcdic("ALIAS1", 9)}}));
  };
  // Without QMERL the request is echoed, not run.
  outputsOf(dispatch());
  EXPECT_FALSE(host->model().libraryExists("NEWLIB"));

  EXPECT_EQ(getU16BE(c->exchange(runCommandRequest("ADDLIBLE QMERL")).data() + 20), 0);
  EXPECT_EQ(aliceLibraries(), (std::vector<std::string>{"QMERL", "QGPL", "QTEMP"}));
  const std::vector<Bytes> outputs = outputsOf(dispatch());
  EXPECT_TRUE(host->model().libraryExists("NEWLIB"));
  const auto space = host->userSpaces().get("QGPL", "VSNDEXCREQ");
  ASSERT_TRUE(space);
  EXPECT_EQ(Bytes(space->begin() + 2, space->begin() + 12), hex("0002 0002 00 000000 0000"));
  EXPECT_EQ(Bytes(space->end() - 6, space->end()), hex("0002 ffff 0000"));
  ASSERT_EQ(outputs.size(), 7u);
  EXPECT_EQ(outputs[4], u32(static_cast<std::uint32_t>(space->size())));

  EXPECT_EQ(getU16BE(c->exchange(runCommandRequest("RMVLIBLE QMERL")).data() + 20), 0);
  EXPECT_EQ(aliceLibraries(), (std::vector<std::string>{"QGPL", "QTEMP"}));
}

TEST_F(RequestProgramsWireTest, TheFaultPlanFailsTheUserSpaceWriteItNames) {
  host->userSpaces().put("QGPL", "VDEPUTFILE", Bytes(2 * 28672 + 1, 0));
  host->faults().add("program=QUSCHGUS start=28673 times=1");
  auto c = commandSession();
  auto write = [&](std::uint32_t start) {
    Bytes errorCode = u32(116);
    errorCode.resize(116, 0);
    const std::vector<Bytes> outputs = outputsOf(
        c->exchange(callProgramRequest("QUSCHGUS", "*LIBL",
                                       {{1, ebcdic("VDEPUTFILE", 10) + ebcdic("*CURLIB", 10)},
                                        {1, u32(start)},
                                        {1, u32(28672)},
                                        {1, Bytes(28672, 0xAB)},
                                        {1, ebcdic("2")},
                                        {3, errorCode}})));
    EXPECT_EQ(outputs.size(), 1u);
    return outputs.empty() ? Bytes{} : Bytes(outputs[0].begin() + 8, outputs[0].begin() + 15);
  };
  EXPECT_EQ(write(1), Bytes(7, 0));
  EXPECT_EQ(write(28673), ebcdic("CPF9898"));
  const auto space = host->userSpaces().get("QGPL", "VDEPUTFILE");
  ASSERT_TRUE(space);
  EXPECT_EQ(std::count(space->begin(), space->end(), 0xAB), 28672);
  EXPECT_EQ(write(28673), Bytes(7, 0));  // the rule was for one write
}

}  // namespace
}  // namespace merl::hostsim::testing
