// Project-manager lists (AdeOpenList2, VDEOpenList2) on both variants, over a host server job of
// the simulated host behind its real IPC channel (classic) and through a daemon path answered by
// the same kind of job, with the shadow-file cache; and the project and group queries (AdeQryPrj,
// AdeQryGroup) on the classic variant. What the host received is looked at in the requests of each
// variant; part records are read as the library decodes them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/request_protocol.h"
#include "hostsim/base/data_files.h"
#include "hostsim/base/host_text.h"
#include "hostsim/model/host_model.h"
#include "hostsim/testing/seed_data.h"
#include "platform/base/byte_order.h"
#include "platform/testing/scoped_env.h"
#include "platform/testing/test_directory.h"
#include "request/ktxcreq.h"
#include "request/streams/transport/adecb.h"
#include "request/streams/transport/block_queue.h"
#include "request/testing/host_job_variants.h"

namespace merl::request {
namespace {

using namespace testing::variant_names;

constexpr std::uint32_t kNoWait = 0x01;
constexpr std::uint32_t kUseCache = 0x10;
constexpr std::uint32_t kRefresh = 0x80;
constexpr std::uint32_t kProjects = 0x800;
constexpr std::uint32_t kGroups = 0x400;
constexpr std::uint32_t kParts = 0x200;
constexpr std::uint32_t kAllFields = 0xFFFFE000;
constexpr std::uint16_t kUnknownType = 640;
constexpr std::uint16_t kNothingMatches = 302;

struct Variant {
  const char* server;
  decltype(&AdeOpenList2) open;
  decltype(&AdeRead) read;
  decltype(&AdeClose) close;
};
void PrintTo(const Variant& variant, std::ostream* out) { *out << variant.server; }
const Variant kClassicVariant{kClassic, AdeOpenList2, AdeRead, AdeClose};
const Variant kDaemonVariant{kServed, VDEOpenList2, VDERead, VDEClose};

class ProjectManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = merl::testing::freshTestDirectory("pjm-");
    fs::create_directories(dir_ / "libraries/MYLIB");
    fs::create_directories(dir_ / "projects");
    hostsim::writeAtomically(dir_ / "projects/PAYROLL",
                             "project PAY|101|Payroll   \n"
                             "group DEV|DEVLIB|DEV|ABC|TEST|D1|*|Development\n"
                             "group TEST|TESTLIB|TST||PROD|||Test\n"
                             "group QA|QALIB|QA|XYZ||Q1|X|Quality\n"
                             "part DEV|RPG|PAYCALC|RPGLE|ALICE|DEV|231114|101500|DEVLIB|QRPGSRC|"
                             "Pay calculation\n"
                             "part DEV|CL|PAYRUN|CLP||DEV|231114|101600|DEVLIB|QCLSRC|Pay run\n");
    hostsim::writeAtomically(dir_ / "projects/TESTA", "project TA|010|First test project\n");
    hostsim::writeAtomically(dir_ / "projects/TESTB", "project TB|001|Second test project\n");
    model_ = std::make_unique<hostsim::HostModel>(dir_);
    const hostsim::UserProfile alice = hostsim::testing::seedAlice(*model_);
    variants_ = std::make_unique<testing::HostJobVariants>(*model_, alice);
  }

  std::vector<Bytes> requests(const char* server) {
    return server == std::string(kServed) ? variants_->daemon().requests()
                                          : variants_->classic().requests();
  }

  // The records of a stream up to its end, which must be 260, each with its NULs shown as '|'.
  static std::vector<std::string> records(const Variant& variant, ADECB* stream) {
    std::vector<std::string> out;
    for (;;) {
      char record[512];
      std::uint16_t length = 0;
      const std::uint16_t rc = variant.read(stream, record, sizeof record, &length);
      if (rc != kAdeOk) {
        EXPECT_EQ(rc, kAdeEndOfData);
        return out;
      }
      std::string text(record, length);
      std::replace(text.begin(), text.end(), '\0', '|');
      out.push_back(text);
    }
  }

  fs::path dir_;
  std::unique_ptr<hostsim::HostModel> model_;
  std::unique_ptr<testing::HostJobVariants> variants_;
};

class ProjectListTest : public ProjectManagerTest, public ::testing::WithParamInterface<Variant> {};

TEST_P(ProjectListTest, TheOpenSendsTheHostFlagsAndTakesTheReplysWords) {
  const Variant& variant = GetParam();
  // "pjm" is "PJM"; the low byte of the flags stays on the workstation.
  const ADELIBIN in{kGroups | 0x08 | kNoWait, kAllFields, 77, "pjm", "PRJ(PAYROLL) GRP(*)"};
  ADECB* stream = nullptr;
  ASSERT_EQ(variant.open(variant.server, &in, &stream), kAdeOk);
  const Bytes sent = requests(variant.server).back();
  ASSERT_GE(sent.size(), 12u);
  EXPECT_EQ(getU16BE(sent.data()), 5);
  EXPECT_EQ(getU16BE(sent.data() + 2), 1);
  EXPECT_EQ(getU32BE(sent.data() + 4), kGroups);
  EXPECT_EQ(getU32BE(sent.data() + 8), kAllFields);
  EXPECT_EQ(hostsim::toUtf8(Bytes(sent.begin() + 14, sent.begin() + 17), 37), "pjm");
  EXPECT_EQ(stream->opcode, kOpPartList);
  EXPECT_EQ(stream->openFlags, kGroups | 0x09u);
  EXPECT_EQ(stream->partSelector, 0xC3822000u);
  EXPECT_EQ(stream->listOption, 77u);
  EXPECT_EQ(records(variant, stream),
            (std::vector<std::string>{"PAYROLL|DEV|TEST|DEV|ABC|DEVLIB|Development||",
                                      "PAYROLL|TEST|PROD|TST||TESTLIB|Test||",
                                      "PAYROLL|QA||QA|XYZ|QALIB|Quality||"}));
  EXPECT_EQ(variant.close(stream), kAdeOk);
  testing::HostJobVariants::expectSessionFree(variant.server);
}

TEST_P(ProjectListTest, PartsAreSelectedByGenericNames) {
  const Variant& variant = GetParam();
  const ADELIBIN in{kParts, 0x80000000 | 0x10000000 | 0x04000000 | 0x00004000, 0, "PJM",
                    "PRJ(PAY*) GRP(DEV) TYPE(*ALL) PART(PAYC*)"};
  ADECB* stream = nullptr;
  ASSERT_EQ(variant.open(variant.server, &in, &stream), kAdeOk);
  // Blank separators, and the NUL after the last.
  EXPECT_EQ(records(variant, stream),
            (std::vector<std::string>{"PAYROLL PAYCALC ALICE QRPGSRC |"}));
  EXPECT_EQ(variant.close(stream), kAdeOk);

  // Nothing matches: the host's 302, with the stream handed out for the caller to close.
  const ADELIBIN none{kProjects, kAllFields, 0, "PJM", "PRJ(NOSUCH)"};
  ASSERT_EQ(variant.open(variant.server, &none, &stream), kNothingMatches);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(variant.close(stream), kAdeOk);
  testing::HostJobVariants::expectSessionFree(variant.server);
}

TEST_P(ProjectListTest, ServerTypesChooseTheOpen) {
  const Variant& variant = GetParam();
  ADECB* stream = nullptr;
  // An unknown type: 640 before anything is sent, the stream handed out.
  std::size_t sent = requests(variant.server).size();
  const ADELIBIN unknown{kProjects, kAllFields, 0, "PJX", "PRJ(*)"};
  EXPECT_EQ(variant.open(variant.server, &unknown, &stream), kUnknownType);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(variant.close(stream), kAdeOk);
  EXPECT_EQ(requests(variant.server).size(), sent);

  // Another host kind's file list opens as {1,12}; its records cannot be read.
  const ADELIBIN qk{0x100 | kNoWait, 0x12345000, 0, "nfsqk", "LIB/FILE"};
  ASSERT_EQ(variant.open(variant.server, &qk, &stream), kAdeOk);
  const Bytes request = requests(variant.server).back();
  EXPECT_EQ(getU16BE(request.data()), 1);
  EXPECT_EQ(getU16BE(request.data() + 2), 12);
  EXPECT_EQ(stream->opcode, 22);
  EXPECT_EQ(stream->openFlags, 0x101u);
  EXPECT_EQ(stream->partSelector, 0x12345000u);
  char record[64];
  std::uint16_t length = 0;
  EXPECT_EQ(variant.read(stream, record, sizeof record, &length), kAdeUnknownStream);
  EXPECT_EQ(variant.close(stream), kAdeOk);

  // "NFS600" is the member list of the selection.
  const ADELIBIN nfs600{0, 0, 0, "NFS600", "MYLIB/QNOSUCH(*ALL)"};
  EXPECT_EQ(variant.open(variant.server, &nfs600, &stream), 291);
  EXPECT_EQ(stream, nullptr);
  EXPECT_EQ(getU16BE(requests(variant.server).back().data() + 2), 5);
  testing::HostJobVariants::expectSessionFree(variant.server);
}

TEST_P(ProjectListTest, ACachedListIsReadWithoutTheHost) {
  const Variant& variant = GetParam();
  const fs::path cache = merl::testing::freshTestDirectory("pjmcache-");
  merl::testing::ScopedEnv cacheDir("MERLCACHEDIR", cache.c_str());
  auto list = [&](std::uint32_t flags) {
    const ADELIBIN in{kProjects | flags, kAllFields, 0, "PJM", "PRJ(TEST*)"};
    ADECB* stream = nullptr;
    EXPECT_EQ(variant.open(variant.server, &in, &stream), kAdeOk);
    std::vector<std::string> got =
        stream != nullptr ? records(variant, stream) : std::vector<std::string>{};
    EXPECT_EQ(variant.close(stream), kAdeOk);
    return got;
  };
  const std::vector<std::string> projects{"TESTA First test project |",
                                          "TESTB Second test project |"};
  EXPECT_EQ(list(kUseCache), projects);
  const std::size_t sent = requests(variant.server).size();
  // The host changes; the cache answers as before, with nothing sent.
  hostsim::writeAtomically(dir_ / "projects/TESTA", "project TA|010|Changed\n");
  EXPECT_EQ(list(kUseCache), projects);
  EXPECT_EQ(requests(variant.server).size(), sent);
  // Another field mask is another list.
  const ADELIBIN names{kProjects | kUseCache, 0x80000000, 0, "PJM", "PRJ(TEST*)"};
  ADECB* stream = nullptr;
  ASSERT_EQ(variant.open(variant.server, &names, &stream), kAdeOk);
  EXPECT_EQ(records(variant, stream), (std::vector<std::string>{"TESTA |", "TESTB |"}));
  EXPECT_EQ(variant.close(stream), kAdeOk);
  // A refresh asks the host and keeps its answer.
  const std::vector<std::string> changed{"TESTA Changed |", "TESTB Second test project |"};
  EXPECT_EQ(list(kUseCache | kRefresh), changed);
  EXPECT_EQ(list(kUseCache), changed);
  testing::HostJobVariants::expectSessionFree(variant.server);
}

INSTANTIATE_TEST_SUITE_P(Variants, ProjectListTest,
                         ::testing::Values(kClassicVariant, kDaemonVariant));

TEST_F(ProjectManagerTest, ArgumentsAreCheckedAndTheWorkstationListsItsFiles) {
  ADECB* stream = nullptr;
  const ADELIBIN noType{kProjects, 0, 0, nullptr, "PRJ(*)"};
  EXPECT_EQ(AdeOpenList2(kClassic, &noType, &stream), kAdeTransportFailed);
  EXPECT_EQ(AdeOpenList2(kClassic, nullptr, &stream), kAdeTransportFailed);
  const ADELIBIN noListSpec{kProjects, 0, 0, "PJM", nullptr};
  EXPECT_EQ(VDEOpenList2(kServed, &noListSpec, &stream), kAdeTransportFailed);

  // The workstation takes any type, and none: the local list of AdeOpenList.
  const fs::path files = merl::testing::freshTestDirectory("pjmlocal-");
  hostsim::writeAtomically(files / "one.txt", "1\n");
  const std::string pattern = (files / "*").string();
  for (const char* type : {"XYZ", static_cast<const char*>(nullptr)}) {
    ADECB* direct = nullptr;
    const std::uint16_t expected = AdeOpenList("LOCAL", pattern.c_str(), 0, &direct);
    const ADELIBIN local{0, 0, 0, type, pattern.c_str()};
    EXPECT_EQ(VDEOpenList2("LOCAL", &local, &stream), expected);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->opcode, kOpList);
    EXPECT_EQ(records(kClassicVariant, stream), records(kClassicVariant, direct));
    AdeClose(stream);
    AdeClose(direct);
  }
}

// Clears entries with a byte that no field takes, so that the untouched bytes show.
template <typename Entry>
std::vector<Entry> cleared(std::size_t count) {
  std::vector<Entry> entries(count);
  std::memset(static_cast<void*>(entries.data()), 0x7F, count * sizeof(Entry));
  return entries;
}

TEST_F(ProjectManagerTest, ProjectsFillTheirEntriesUpToTheRoom) {
  std::vector<ProjectEntry> e = cleared<ProjectEntry>(3);
  EXPECT_EQ(AdeQryPrj(kClassic, nullptr, e.data(), 135, 0), kAdeTransportFailed);
  ASSERT_EQ(AdeQryPrj(kClassic, "", e.data(), 272, 0), kAdeOk);
  EXPECT_STREQ(e[0].project, "PAYROLL");
  EXPECT_STREQ(e[0].code, "PAY");
  EXPECT_EQ(e[0].flag1, 1u);
  EXPECT_EQ(e[0].flag2, 0u);
  EXPECT_STREQ(e[0].text, "Payroll");
  EXPECT_EQ(e[0].flag3, 1u);
  EXPECT_EQ(std::string(e[0].project + 8, 25), std::string(25, '\0'));
  EXPECT_EQ(static_cast<unsigned char>(reinterpret_cast<unsigned char*>(&e[0])[38]), 0x7F);
  EXPECT_STREQ(e[1].project, "TESTA");
  EXPECT_EQ(e[1].flag2, 1u);
  EXPECT_EQ(e[2].project[0], '\x7F');  // no room for a third

  const struct {
    const char* filter;
    std::vector<std::string> projects;
  } cases[] = {
      {"TEST", {"TESTA"}},  {"TEST*", {"TESTA", "TESTB"}},
      {"TESTB", {"TESTB"}}, {"*", {"PAYROLL", "TESTA", "TESTB"}},
      {"NONE*", {}},
  };
  for (const auto& c : cases) {
    std::vector<ProjectEntry> entries = cleared<ProjectEntry>(4);
    ASSERT_EQ(AdeQryPrj(kClassic, c.filter, entries.data(), 4 * sizeof(ProjectEntry), 0), kAdeOk);
    std::vector<std::string> got;
    for (const ProjectEntry& entry : entries)
      if (entry.project[0] != '\x7F') got.emplace_back(entry.project);
    EXPECT_EQ(got, c.projects) << c.filter;
  }
  const Bytes command = variants_->classic().requests()[0];
  EXPECT_NE(hostsim::toUtf8(command, 37)
                .find("QRYPRJ OUTPUT(*OUTFILE) OUTFILE(QTEMP/QQRYPRJ) OUTMBR(QQRYPRJ)"),
            std::string::npos);
}

class ProjectGroupTest : public ProjectManagerTest {
 protected:
  // The temporary files of the queries left in MERLTMPDIR.
  std::vector<std::string> leftOver() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(tmp_))
      if (entry.path().filename().string().rfind("merlpjm", 0) == 0)
        names.push_back(entry.path().filename().string());
    return names;
  }
  fs::path tmp_ = merl::testing::freshTestDirectory("pjmtmp-");
  merl::testing::ScopedEnv tmpDir_{"MERLTMPDIR", tmp_.c_str()};
};

TEST_F(ProjectGroupTest, GroupsAreCutAtTheirColumnsAndMarkedAsPjx0003Says) {
  std::vector<GroupEntry> e = cleared<GroupEntry>(4);
  ASSERT_EQ(AdeQryGroup(kClassic, "payroll", nullptr, e.data(), 4 * sizeof(GroupEntry), 0), kAdeOk);
  EXPECT_STREQ(e[0].project, "PAYROLL");
  EXPECT_EQ(e[0].flag1, 1u);
  EXPECT_EQ(e[0].flag2, 0u);
  EXPECT_STREQ(e[0].group, "DEV");
  EXPECT_STREQ(e[0].promotion, "DEV");
  EXPECT_STREQ(e[0].nextGroup, "TEST");
  EXPECT_STREQ(e[0].code, "D1");
  EXPECT_STREQ(e[0].text, "Development");
  EXPECT_STREQ(e[0].library, "DEVLIB");
  EXPECT_EQ(e[0].mark, 1u);  // '*', the first character of PJX0003's second text
  EXPECT_EQ(e[0].unused1[0], '\x7F');
  // The second group's line ends early (no mark): nothing of the first line's columns stays.
  EXPECT_STREQ(e[1].group, "TEST");
  EXPECT_STREQ(e[1].code, "");
  EXPECT_STREQ(e[1].library, "TESTLIB");
  EXPECT_EQ(e[1].mark, 0u);
  EXPECT_STREQ(e[2].group, "QA");
  EXPECT_EQ(e[2].mark, 0u);  // marked with another character
  EXPECT_EQ(e[3].project[0], '\x7F');

  std::vector<GroupEntry> one = cleared<GroupEntry>(2);
  ASSERT_EQ(AdeQryGroup(kClassic, "PAYROLL", "TE", one.data(), 2 * sizeof(GroupEntry), 0), kAdeOk);
  EXPECT_STREQ(one[0].group, "TEST");
  EXPECT_EQ(one[1].project[0], '\x7F');
  EXPECT_TRUE(leftOver().empty());
}

TEST_F(ProjectGroupTest, AProjectThatIsNoNameIsNotSent) {
  std::vector<GroupEntry> e = cleared<GroupEntry>(1);
  for (const char* project :
       {"PAYROLL) OUTPUT(*PRINT", "", "1ABC", "A23456789012345678901234567890123"}) {
    EXPECT_EQ(AdeQryGroup(kClassic, project, nullptr, e.data(), sizeof(GroupEntry), 0),
              kAdeTransportFailed)
        << project;
  }
  EXPECT_EQ(AdeQryGroup(kClassic, "PAYROLL", nullptr, e.data(), 259, 0), kAdeTransportFailed);
  EXPECT_TRUE(variants_->classic().requests().empty());
}

TEST_F(ProjectGroupTest, AFailingCommandLeavesTheQueueAndNoFile) {
  std::vector<GroupEntry> e = cleared<GroupEntry>(1);
  // The host's query fails with its messages to heed.
  EXPECT_EQ(AdeQryGroup(kClassic, "NOSUCH", nullptr, e.data(), sizeof(GroupEntry), 0), 576);
  EXPECT_EQ(e[0].project[0], '\x7F');
  EXPECT_TRUE(leftOver().empty());
  // The queue is free: a turn is had without waiting.
  BlockTicket ticket = 0;
  ASSERT_EQ(AdeBlockWait(kClassic, kNoWait, &ticket), 0);
  EXPECT_EQ(AdeBlockClear(ticket), 0);
}

}  // namespace
}  // namespace merl::request
