// QUSCHGUS and DLTUSRSPC on the simulated host's user spaces.

#include <gtest/gtest.h>

#include "hostsim/testing/program_call_fixture.h"

namespace merl::hostsim::testing {
namespace {

class ChangeUserSpaceTest : public ProgramCallFixture {
 protected:
  ChangeUserSpaceTest() { spaces.put("QGPL", "SPACE", Bytes(8, 0)); }

  // The parameters of a change of `data` at `start`, with an error code of `provided` bytes
  // provided (and room for them).
  static std::vector<ProgramParameter> parameters(const std::string& qualifiedName,
                                                  std::uint32_t start, const Bytes& data,
                                                  std::uint32_t provided = 64,
                                                  const std::string& force = "1") {
    Bytes errorCode = u32(provided);
    errorCode.resize(std::max<std::size_t>(provided, 8), 0xFF);
    return {{3, ebcdic(qualifiedName, 20)},
            {3, u32(start)},
            {3, u32(static_cast<std::uint32_t>(data.size()))},
            {3, data},
            {3, ebcdic(force)},
            {3, errorCode}};
  }

  static std::uint32_t available(const std::vector<ProgramParameter>& p) {
    return getU32BE(p[5].data.data() + 4);
  }
  static Bytes errorId(const std::vector<ProgramParameter>& p) {
    return Bytes(p[5].data.begin() + 8, p[5].data.begin() + 15);
  }
};

TEST_F(ChangeUserSpaceTest, WritesIntoTheSpaceFoundForTheJob) {
  for (const char* name : {"SPACE     QGPL", "SPACE     *LIBL", "SPACE     *CURLIB"}) {
    auto p = parameters(name, 3, hex("aabb"));
    ASSERT_TRUE(call("*LIBL", "QUSCHGUS", p)) << name;
    EXPECT_EQ(available(p), 0u);
  }
  EXPECT_EQ(spaces.get("QGPL", "SPACE"), hex("0000aabb00000000"));
  auto last = parameters("SPACE     QGPL", 7, hex("cc dd"));
  ASSERT_TRUE(call("QSYS", "QUSCHGUS", last));
  EXPECT_EQ(spaces.get("QGPL", "SPACE"), hex("0000aabb0000ccdd"));
}

TEST_F(ChangeUserSpaceTest, ASharedSpaceStaysAsItWasWhenTheSpaceChanges) {
  // A put reads its upload from the shared bytes while the space may be written anew.
  const auto shared = spaces.share("QGPL", "SPACE");
  auto p = parameters("SPACE     QGPL", 1, hex("aabb"));
  ASSERT_TRUE(call("*LIBL", "QUSCHGUS", p));
  ASSERT_TRUE(spaces.resize("QGPL", "SPACE", 2));
  EXPECT_EQ(*shared, Bytes(8, 0));
  EXPECT_EQ(spaces.get("QGPL", "SPACE"), hex("aabb"));
  EXPECT_EQ(*spaces.share("QGPL", "SPACE"), hex("aabb"));
  EXPECT_EQ(spaces.share("QGPL", "NONE"), nullptr);
}

TEST_F(ChangeUserSpaceTest, ErrorsGoToTheErrorCodeWhenItHasRoom) {
  struct Case {
    std::vector<ProgramParameter> p;
    const char* id;
  } cases[] = {
      {parameters("NOSPACE   QGPL", 1, hex("00")), "CPF9801"},
      {parameters("SPACE     QTEMP", 1, hex("00")), "CPF9801"},
      {parameters("SPACE     QGPL", 0, hex("00")), "CPF3C12"},
      {parameters("SPACE     QGPL", 8, hex("0000")), "CPF3C12"},
      {parameters("SPACE     QGPL", 1, hex("00"), 64, "9"), "CPF3C3C"},
  };
  for (auto& c : cases) {
    ASSERT_TRUE(call("*LIBL", "QUSCHGUS", c.p)) << c.id;
    EXPECT_GE(available(c.p), 16u) << c.id;
    EXPECT_EQ(errorId(c.p), ebcdic(c.id)) << c.id;
  }
  EXPECT_EQ(spaces.get("QGPL", "SPACE"), Bytes(8, 0));

  // Only the bytes provided are written; bytes available tells how many there were.
  auto tight = parameters("NOSPACE   QGPL", 1, hex("00"), 12);
  ASSERT_TRUE(call("*LIBL", "QUSCHGUS", tight));
  EXPECT_EQ(available(tight), 36u);
  EXPECT_EQ(Bytes(tight[5].data.begin() + 8, tight[5].data.end()), ebcdic("CPF9"));
}

TEST_F(ChangeUserSpaceTest, AWriteTheFaultPlanFailsReportsAnErrorAndChangesNothing) {
  faults.add("program=QUSCHGUS start=5 times=1");
  auto first = parameters("SPACE     QGPL", 1, hex("aa"));
  ASSERT_TRUE(call("*LIBL", "QUSCHGUS", first));
  EXPECT_EQ(available(first), 0u);
  auto failed = parameters("SPACE     QGPL", 5, hex("bb"));
  ASSERT_TRUE(call("*LIBL", "QUSCHGUS", failed));
  EXPECT_EQ(errorId(failed), ebcdic("CPF9898"));
  EXPECT_EQ(spaces.get("QGPL", "SPACE"), hex("aa00000000000000"));
  auto again = parameters("SPACE     QGPL", 5, hex("bb"));
  ASSERT_TRUE(call("*LIBL", "QUSCHGUS", again));
  EXPECT_EQ(available(again), 0u);
  EXPECT_EQ(spaces.get("QGPL", "SPACE"), hex("aa000000bb000000"));
}

TEST_F(ChangeUserSpaceTest, WithoutRoomForErrorsTheCallFails) {
  auto escape = parameters("NOSPACE   QGPL", 1, hex("00"), 0);
  EXPECT_FALSE(call("*LIBL", "QUSCHGUS", escape));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].id, "CPF9801");

  auto tooSmall = parameters("SPACE     QGPL", 1, hex("00"), 4);
  EXPECT_FALSE(call("*LIBL", "QUSCHGUS", tooSmall));
  EXPECT_EQ(messages[0].id, "CPF3CF1");

  auto mismatched = parameters("SPACE     QGPL", 1, hex("00"));
  mismatched[2].data = u32(2);
  EXPECT_FALSE(call("*LIBL", "QUSCHGUS", mismatched));
  EXPECT_EQ(messages[0].id, "CPD0172");
  EXPECT_EQ(spaces.get("QGPL", "SPACE"), Bytes(8, 0));
}

TEST_F(ChangeUserSpaceTest, DeleteRemovesTheSpaceFoundForTheJob) {
  auto run = [&](const std::string& command) {
    messages.clear();
    HostCall c{model, job, programs, messages};
    return programs.runCommand(c, command);
  };
  spaces.put("QGPL", "VDEOPEN", Bytes(4, 0));
  // As a reply space is deleted: *CURLIB and the program name with its blanks.
  ASSERT_TRUE(run("DLTUSRSPC *CURLIB/VDEOPEN   "));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].id, "CPC2191");
  EXPECT_FALSE(spaces.get("QGPL", "VDEOPEN"));
  EXPECT_TRUE(spaces.get("QGPL", "SPACE"));

  struct Case {
    const char* command;
    const char* name;
    const char* library;
  } missing[] = {
      {"DLTUSRSPC *CURLIB/VDEOPEN", "VDEOPEN", "QGPL"},
      {"DLTUSRSPC USRSPC(QTEMP/SPACE)", "SPACE", "QTEMP"},
      {"DLTUSRSPC NOSPACE", "NOSPACE", "*LIBL"},
  };
  for (const auto& m : missing) {
    EXPECT_FALSE(run(m.command)) << m.command;
    ASSERT_EQ(messages.size(), 1u) << m.command;
    EXPECT_EQ(messages[0].id, "CPF2105") << m.command;
    EXPECT_NE(messages[0].text.find(m.name), std::string::npos) << messages[0].text;
    EXPECT_NE(messages[0].text.find(m.library), std::string::npos) << messages[0].text;
  }
  ASSERT_TRUE(run("DLTUSRSPC USRSPC(*LIBL/SPACE)"));
  EXPECT_FALSE(spaces.get("QGPL", "SPACE"));
}

}  // namespace
}  // namespace merl::hostsim::testing
