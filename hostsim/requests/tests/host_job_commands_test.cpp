// Host commands run by a host server job, answered byte for byte; the same through KTXDSPCH; and
// SBMJOB of the STRMERL job.

#include "hostsim/requests/host_job_commands.h"

#include <gtest/gtest.h>

#include "hostsim/requests/host_job_answers.h"
#include "hostsim/requests/host_job_requests.h"
#include "hostsim/testing/program_call_fixture.h"

namespace merl::hostsim::testing {
namespace {

Bytes replyHead(std::uint16_t fn, std::uint16_t rc) {
  return u16(2) + u16(fn) + Bytes{0, 0, 0, 0} + u16(rc);
}
Bytes command(std::uint16_t fn, std::uint32_t flags, const std::string& text,
              const std::string& second = {}) {
  Bytes r = u16(2) + u16(fn) + u32(flags) + llText(text);
  return fn == 3 ? r + llText(second) : r;
}
const Bytes kSixBytes = ebcdic("01    ");  // a completion message's type and four blanks

class HostJobCommandsTest : public ProgramCallFixture {
 protected:
  HostJobCommandsTest() {
    addJobCommands(programs);
    addCompileCommand(programs);
    model.createLibrary("LIBA");
  }
  std::vector<AnswerRecord> ask(const Bytes& request) {
    return HostJobRequests(model, job, &programs).answer(request);
  }
};

TEST_F(HostJobCommandsTest, ACommandAnswersItsEchoThenOneRecordPerMessage) {
  const auto answer = ask(command(2, 0x40000000, "crtlib lib(newlib)"));
  ASSERT_EQ(answer.size(), 3u);
  EXPECT_EQ(answer[0], replyHead(2, 0) + llText("crtlib lib(newlib)"));
  EXPECT_EQ(answer[1], llText("Library NEWLIB created.") + kSixBytes);
  EXPECT_TRUE(answer[2].empty());
  EXPECT_TRUE(model.libraryExists("NEWLIB"));
}

TEST_F(HostJobCommandsTest, MessageRecordsHoldTheItemsTheFlagsChoose) {
  const std::string text = "Library LIBA added to library list.";
  const struct {
    std::uint32_t flags;
    Bytes record;
  } cases[] = {
      {0, llText(text) + kSixBytes},
      {0x10000000, llText("CPC2196") + llText(text) + kSixBytes},
      {0x90000000, llText("CPC2196") + u32(0)},
      {0xD0000000, llText("CPC2196") + u32(0) + llText(text) + kSixBytes},
      {0x20000000, llText("Message CPC2196: " + text)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    job.userLibraries.clear();
    const auto answer = ask(command(2, c.flags, "ADDLIBLE LIBA"));
    ASSERT_EQ(answer.size(), 3u);
    EXPECT_EQ(answer[1], c.record);
  }
}

TEST_F(HostJobCommandsTest, FunctionThreeAnswersValueIndicatorAndBothTexts) {
  const auto answer = ask(command(3, 0, "CHGCURLIB LIBA", "MEMBER"));
  ASSERT_EQ(answer.size(), 3u);
  EXPECT_EQ(answer[0], replyHead(3, 0) + u32(1) + Bytes{0} +
                           ll(ebcdic("CHGCURLIB LIBA") + Bytes{0} + ebcdic("MEMBER")));
}

TEST_F(HostJobCommandsTest, ACommandSetsTheCodeOfItsFailure) {
  // No source file: the compile fails with 291, the echo alone follows.
  const std::string compile = "SIMCOMPILE SRCMBR(LIBA/QSRC(X)) PGM(LIBA/X) OPTION(*EVENTF)";
  const auto answer = ask(command(3, 0, compile, "LIBA/X"));
  ASSERT_EQ(answer.size(), 1u);
  EXPECT_EQ(answer[0], replyHead(3, 291) + llText(compile));
}

TEST_F(HostJobCommandsTest, ASyntaxCheckAnswersTheFirstErrorThenOneRecordPerFurtherError) {
  auto check = [](const std::string& text) {
    return u16(2) + u16(4) + u32(0x100) + Bytes{1} + llText(text);
  };
  auto answer = ask(check("CRTLIB LIB(X)\nNOSUCH\n\n  \nCRTLIB\r\nCRTLIB LIB(Y)"));
  ASSERT_EQ(answer.size(), 3u);
  EXPECT_EQ(answer[0], replyHead(4, 577) + llText("Command NOSUCH in library *LIBL not found."));
  EXPECT_EQ(answer[1], llText("Parameter LIB required."));
  EXPECT_TRUE(answer[2].empty());
  // Checked, not run.
  EXPECT_FALSE(model.libraryExists("X"));

  answer = ask(check("CRTLIB LIB(X)"));
  ASSERT_EQ(answer.size(), 2u);
  EXPECT_EQ(answer[0], replyHead(4, 0) + llText("NO ERRORS"));
  EXPECT_TRUE(answer[1].empty());
}

TEST_F(HostJobCommandsTest, CommandsRunInTheServingJob) {
  HostJobRequests requests(model, job, &programs);
  requests.answer(command(2, 0, "CHGCURLIB LIBA"));
  EXPECT_EQ(requests.job().currentLibrary, "LIBA");
  // A program of the job's host: the standard ones stand in without a host.
  HostJobRequests standalone(model, job);
  standalone.answer(command(2, 0, "CHGCURLIB LIBA"));
  EXPECT_EQ(standalone.job().currentLibrary, "LIBA");
}

TEST_F(HostJobCommandsTest, AFailedCommandAnswersItsMessagesWithTheCodeToHeedThem) {
  // The escape message tells what went wrong: the client shows it to the user.
  EXPECT_EQ(ask(command(2, 0x10000000, "CRTLIB LIB(LIBA)")),
            (std::vector<AnswerRecord>{
                replyHead(2, kRcHeedMessages) + llText("CRTLIB LIB(LIBA)"),
                llText("CPF2111") + llText("Library LIBA already exists.") + ebcdic("15    "),
                {}}));
}

TEST_F(HostJobCommandsTest, FailuresWithASecondTextAnswerTheirCodeWithTheEchoAlone) {
  EXPECT_EQ(ask(command(3, 0, "NOSUCH", "X")),
            std::vector<AnswerRecord>{replyHead(3, kRcCommandFailed) + llText("NOSUCH")});

  HostJobRequests requests(model, job, &programs);
  requests.failNextAnswer(AnswerFault::kNoSession);
  EXPECT_EQ(requests.answer(command(2, 0, "CRTLIB LIB(NEWLIB)")),
            std::vector<AnswerRecord>{replyHead(2, kRcNoSession)});
  EXPECT_FALSE(model.libraryExists("NEWLIB"));
  // A request that is cut short fails as any unparsable request does.
  Bytes cut = command(2, 0, "CRTLIB LIB(NEWLIB)");
  cut.resize(cut.size() - 3);
  const std::vector<AnswerRecord> failed{u16(2) + u16(2) + Bytes{7, 0, 0, 0} + u16(0)};
  EXPECT_EQ(ask(cut), failed);
}

TEST_F(HostJobCommandsTest, TheDispatcherLeavesTheAnswerInTheUserSpaceAsRecords) {
  for (const char* program : {"VDEEXECUTE", "VSNDEXCREQ"}) {
    SCOPED_TRACE(program);
    const Bytes data = command(2, 0, "ADDLIBLE LIBA");
    job.userLibraries = {"QGPL", "QMERL"};  // the dispatcher's and the request programs'
    std::vector<ProgramParameter> p = {
        {3, data},
        {3, ProgramCallFixture::u32(static_cast<std::uint32_t>(data.size()))},
        {3, ebcdic("QGPL", 10)},
        {3, ebcdic(program, 10)},
        {3, ProgramCallFixture::u32(0)},
        {3, ebcdic("*YES", 10)},
        {3, ebcdic("ALIAS1", 9)},
    };
    ASSERT_TRUE(call("*LIBL", "KTXDSPCH", p)) << (messages.empty() ? "" : messages.back().text);
    const Bytes reply = replyHead(2, 0) + llText("ADDLIBLE LIBA");
    const Bytes message = llText("Library LIBA added to library list.") + kSixBytes;
    const Bytes space = ll(reply) + ll(message) + hex("0002 ffff 0000");
    EXPECT_EQ(spaces.get("QGPL", program), space);
    EXPECT_EQ(p[4].data, ProgramCallFixture::u32(static_cast<std::uint32_t>(space.size())));
    EXPECT_EQ(job.userLibraries, (std::vector<std::string>{"LIBA", "QGPL", "QMERL"}));
  }
}

TEST_F(HostJobCommandsTest, SubmittedStrmerlStartsItsJobOrIsRefused) {
  std::vector<std::string> started;
  bool daemonKnown = true;
  addSubmitJobCommand(programs, [&](const std::string& server, const std::string& user) {
    started.push_back(server + " " + user);
    return daemonKnown;
  });
  auto run = [&](const std::string& text) {
    messages.clear();
    HostCall c{model, job, programs, messages};
    return programs.runCommand(c, text);
  };
  const std::string tail =
      " JOBQ(QGPL/QINTER) JOBD(*USRPRF) CURLIB(*USRPRF) INLLIBL(*JOBD) "
      "CCSID(*USRPRF)";
  EXPECT_TRUE(run("SBMJOB CMD(STRMERL SERVER(prod) RMTLOCNAME(*PRV))" + tail));
  EXPECT_EQ(started, std::vector<std::string>{"PROD ALICE"});
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back().id, "CPC1221");

  for (const std::string cmd :
       {"CMD(DSPLIB QGPL)", "CMD(STRMERL SERVER(TOOLONGNAME))", "CMD(STRMERL)"}) {
    SCOPED_TRACE(cmd);
    EXPECT_FALSE(run("SBMJOB " + cmd + tail));
    EXPECT_EQ(messages.back().id, "CPF1338");
  }
  EXPECT_EQ(started.size(), 1u);
  daemonKnown = false;
  EXPECT_FALSE(run("SBMJOB CMD(STRMERL SERVER(PROD) RMTLOCNAME(*PRV))" + tail));
  EXPECT_EQ(messages.back().id, "CPF1338");
}

}  // namespace
}  // namespace merl::hostsim::testing
