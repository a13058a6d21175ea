// The daemon's code-page converter, run once without the national-language library HLKNL (the
// daemon's fallback tables) and once with it (MERL_LIBPATH names its directory).

#include "daemon/text/code_page_converter.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/scoped_env.h"

namespace {

using merl::daemon::CvtConvert;
using merl::daemon::CvtCreate;
using merl::daemon::feedbackConverter;
using merl::testing::ScopedEnv;

bool hlknlInstalled() {
  const char* path = getenv("MERL_LIBPATH");
  return path && *path;
}

using Bytes = std::vector<unsigned char>;

// A new converter; converters live as long as the process.
CcsidConverter* create(std::int32_t pcCodePage, std::int32_t hostCcsid,
                       std::int32_t* rc = nullptr) {
  static auto* const kept = new std::vector<CcsidConverter*>;
  kept->push_back(CvtCreate(pcCodePage, hostCcsid, rc));
  return kept->back();
}

// Converts into a target of twice the length, filled with 'x' beforehand; the result holds the
// converted bytes and the target beyond them.
struct Converted {
  int rc;
  int length;
  Bytes target;
};

Converted convert(CcsidConverter* converter, const Bytes& source, int toHost,
                  std::optional<int> length = std::nullopt) {
  Converted c{0, length.value_or(static_cast<int>(source.size())),
              Bytes(2 * source.size() + 1, 'x')};
  c.rc = CvtConvert(converter, source.data(), c.target.data(), &c.length, toHost);
  return c;
}

class WithoutHlknl : public ::testing::Test {
 protected:
  void SetUp() override {
    if (hlknlInstalled()) GTEST_SKIP() << "the fallback tables serve only without HLKNL";
  }
};

class WithHlknl : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!hlknlInstalled()) GTEST_SKIP() << "needs HLKNL on MERL_LIBPATH";
  }
};

TEST_F(WithoutHlknl, TablesKeepThePassedCodePageAndSwapTwoEntries) {
  std::int32_t rc = -1;
  CcsidConverter* converter = create(273, 273, &rc);
  ASSERT_NE(converter, nullptr);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(converter->tableMode, 1u);
  EXPECT_EQ(converter->workstationCp, 273u);
  EXPECT_EQ(converter->hostCcsid, 273u);

  // Host to PC and back: letters as in CCSID 37; 0x43 and 0x9F the other way round than in the
  // daemon's own pair.
  const Bytes host = {0xC1, 0x43, 0x9F, 0x81, 0xF0};
  const Bytes pc = {'A', 0xFE, 0x80, 'a', '0'};
  const Converted in = convert(converter, host, 0);
  EXPECT_EQ(in.rc, 1);
  EXPECT_EQ(in.length, 5);
  EXPECT_EQ(Bytes(in.target.begin(), in.target.begin() + 5), pc);
  const Converted out = convert(converter, pc, 1);
  EXPECT_EQ(out.rc, 1);
  EXPECT_EQ(Bytes(out.target.begin(), out.target.begin() + 5), host);

  // In place, as the record buffer is converted.
  Bytes buffer = host;
  int length = 5;
  EXPECT_EQ(CvtConvert(converter, buffer.data(), buffer.data(), &length, 0), 1);
  EXPECT_EQ(buffer, pc);
}

TEST_F(WithoutHlknl, LengthsAreCutOrRefusedAndNullFails) {
  CcsidConverter* converter = create(37, 37);
  ASSERT_NE(converter, nullptr);
  const Converted big = convert(converter, Bytes(40000, 0xC1), 0);
  EXPECT_EQ(big.rc, 1);
  EXPECT_EQ(big.length, 32768);
  EXPECT_EQ(big.target[32767], 'A');
  EXPECT_EQ(big.target[32768], 'x');

  for (int length : {0, -5}) {
    const Converted none = convert(converter, Bytes{0xC1}, 0, length);
    EXPECT_EQ(none.rc, 1);
    EXPECT_EQ(none.length, length);
    EXPECT_EQ(none.target, Bytes(3, 'x'));
  }
  int length = 1;
  unsigned char byte = 0xC1;
  EXPECT_EQ(CvtConvert(nullptr, &byte, &byte, &length, 0), 0);
}

TEST_F(WithHlknl, TheLibraryConvertsWithItsAnsiCodePage) {
  ScopedEnv ansi("MERL_ANSI_CODEPAGE", "932");
  CcsidConverter* converter = create(37, 37);
  ASSERT_NE(converter, nullptr);
  EXPECT_EQ(converter->tableMode, 0u);
  EXPECT_EQ(converter->workstationCp, 932u);
  EXPECT_EQ(converter->ansiCp, 932u);
  EXPECT_EQ(converter->hostCp, 37u);
  EXPECT_EQ(converter->dbcs, 1u);  // by the ANSI code page alone
  const Converted in = convert(converter, {0xC1, 0xC2}, 0);
  EXPECT_EQ(in.rc, 1);
  EXPECT_EQ(in.length, 2);
  EXPECT_EQ(in.target[0], 'A');
}

TEST_F(WithHlknl, UnknownCcsidIsHostCodePage37AndUnknownAnsiPageIs1252) {
  ScopedEnv ansi("MERL_ANSI_CODEPAGE", "not a number");
  CcsidConverter* converter = create(4242, 4242);
  ASSERT_NE(converter, nullptr);
  EXPECT_EQ(converter->tableMode, 0u);
  EXPECT_EQ(converter->workstationCp, 1252u);
  EXPECT_EQ(converter->hostCp, 37u);
  EXPECT_EQ(converter->hostCcsid, 4242u);
  EXPECT_EQ(converter->dbcs, 0u);
  const Converted in = convert(converter, {0xC1, 0x4A}, 0);
  EXPECT_EQ(in.rc, 1);
  EXPECT_EQ(in.target[0], 'A');
  EXPECT_EQ(in.target[1], 0xA2);  // the cent sign of CCSID 37 in code page 1252
}

TEST_F(WithHlknl, PairTheLibraryCannotConvertFallsBackToTheTables) {
  // 874 is a double-byte workstation page the library cannot convert.
  ScopedEnv ansi("MERL_ANSI_CODEPAGE", "874");
  CcsidConverter* converter = create(37, 37);
  ASSERT_NE(converter, nullptr);
  EXPECT_EQ(converter->tableMode, 1u);
  EXPECT_EQ(converter->workstationCp, 874u);
  EXPECT_EQ(convert(converter, {0x43}, 0).target[0], 0xFE);
}

TEST(FeedbackConverter, EachHostCcsidHasItsOwnMadeOnceUnderThreads) {
  std::vector<CcsidConverter*> seen(16);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i)
    threads.emplace_back([&, i] { seen[i] = feedbackConverter(i % 2 ? 500 : 273); });
  for (auto& t : threads) t.join();
  ASSERT_NE(seen[0], nullptr);
  ASSERT_NE(seen[1], nullptr);
  EXPECT_NE(seen[0], seen[1]);
  for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], seen[i % 2]) << i;
  EXPECT_EQ(seen[0]->hostCcsid, 273u);
  EXPECT_EQ(seen[1]->hostCcsid, 500u);
  // A CCSID of 65535 comes as -1, and is handed on as such.
  EXPECT_EQ(feedbackConverter(-1)->hostCcsid, 0xFFFFFFFFu);
}

}  // namespace
