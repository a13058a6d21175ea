// KTXDSPCH and the request programs of QMERL behind it, called as the daemon's worker calls
// them: answers in the reply area piece by piece, uploads taken from the user space, the echo
// for a program the job's list does not hold.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "hostsim/base/data_files.h"
#include "hostsim/host/fault_plan.h"
#include "hostsim/model/host_model.h"
#include "hostsim/programs/host_programs.h"
#include "hostsim/programs/user_spaces.h"
#include "hostsim/requests/host_job_requests.h"
#include "hostsim/testing/raw_client.h"
#include "hostsim/testing/seed_data.h"
#include "platform/base/byte_order.h"
#include "platform/testing/test_directory.h"

namespace merl::hostsim::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kPiece = 28672;
constexpr std::int64_t kSeeded = 1700000000;
constexpr std::size_t kBigRecords = 600;
const Bytes kSpaceEnd = hex("0002 ffff 0000");

// "SSSSSSDDDDDD" and 80 bytes of data that tell the record apart.
std::string numberedLine(std::size_t n) {
  char head[16];
  std::snprintf(head, sizeof head, "%06zu231001", n);
  return head + std::string(76, static_cast<char>('A' + n % 26)) + "#" +
         std::to_string(1000 + n % 1000).substr(1);
}

Bytes getRequest(const std::string& member) {
  return hex("0001 0001 00000400 00") + llText(member) + u16(0);
}
Bytes putRequest(const std::string& member) {
  return hex("0001 0003 00000000 00") + llText(member) + llText("RECFM=F LRECL=92") + u16(0);
}

// An upload of `lines` as the request library sends it: the put's records (u16 length and
// bytes) each as an upload record, then the end record twice.
Bytes uploadRecords(const std::vector<std::string>& lines) {
  Bytes upload;
  for (const auto& line : lines) upload = upload + ll(llText(line));
  return upload + hex("0002 ffff 0002 ffff");
}
// Its user space as the daemon leaves it: zeros after it to the size of the last piece written.
Bytes uploadSpace(const std::vector<std::string>& lines) {
  Bytes space = uploadRecords(lines);
  space.resize((space.size() / kPiece + 1) * kPiece + 1, 0);
  return space;
}

class RequestProgramsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = merl::testing::freshTestDirectory("dispatch-");
    fs::create_directories(dir_ / "libraries/MYLIB/QTXTSRC");
    seed("SMALL.TXT", "000100231001Hello\n000200231002World\n000300231003Third\n");
    std::string big;
    for (std::size_t n = 1; n <= kBigRecords; ++n) big += numberedLine(n) + "\n";
    seed("BIG.TXT", big);
    model_ = std::make_unique<HostModel>(dir_);
    const UserProfile alice = seedAlice(*model_, "SECRET");
    job = startJob(*model_, alice, "QZRCSRVS");
    job.userLibraries.push_back("QMERL");  // as the daemon's worker adds it
    addSystemPrograms(programs);
    addJobCommands(programs);
    addUserSpacePrograms(programs, spaces, &faults);
    addDispatcherProgram(programs, spaces);
    addRequestPrograms(programs, spaces);
  }
  void seed(const std::string& member, const std::string& text) {
    writeAtomically(dir_ / "libraries/MYLIB/QTXTSRC" / member, text, kSeeded);
  }

  // The daemon's parameters for `program`; with the reply area and `skipped` when `area`.
  // `option` is the first send's unless given.
  static std::vector<ProgramParameter> parameters(const std::string& program, const Bytes& data,
                                                  bool area, std::uint32_t skipped = 0,
                                                  const char* option = nullptr) {
    std::vector<ProgramParameter> p = {
        {3, data},
        {3, u32(static_cast<std::uint32_t>(data.size()))},
        {3, ebcdic("*CURLIB", 10)},
        {3, ebcdic(program, 10)},
        {3, u32(0)},
        {3, ebcdic(option ? option : area ? "*YES" : "*NO", 10)},
        {3, ebcdic("ALIAS1", 9)},
    };
    if (area) {
      p.push_back({3, u32(kPiece)});
      p.push_back({2, Bytes(kPiece, 0)});
      p.push_back({3, u32(skipped)});
    }
    return p;
  }

  bool dispatch(std::vector<ProgramParameter>& p) {
    messages.clear();
    HostCall call{*model_, job, programs, messages};
    return programs.callProgram(call, "*LIBL", "KTXDSPCH", p);
  }

  std::vector<SourceRecord> records(const std::string& member) const {
    auto found = model_->sourceFiles().member("MYLIB", "QTXTSRC", member);
    return found ? found->records->copies() : std::vector<SourceRecord>{};
  }

  fs::path dir_;
  std::unique_ptr<HostModel> model_;
  FaultPlan faults;
  HostPrograms programs;
  UserSpaces spaces;
  Job job;
  std::vector<HostMessage> messages;
};

TEST_F(RequestProgramsTest, AGetAnswersInTheReplyAreaAfterTheRecordsSkipped) {
  auto p = parameters("VDEGETFILE", getRequest("MYLIB/QTXTSRC(SMALL)"), true, 2);
  ASSERT_TRUE(dispatch(p)) << (messages.empty() ? "" : messages.back().text);
  const Bytes answer = ll(llText("World")) + ll(llText("Third")) + ll(hex("ffff 0000"));
  Bytes area = answer;
  area.resize(kPiece, 0);
  EXPECT_EQ(p[8].data, area);
  EXPECT_EQ(p[4].data, u32(static_cast<std::uint32_t>(answer.size())));

  auto whole = parameters("VDEGETFILE", getRequest("MYLIB/QTXTSRC(SMALL)"), true, 0);
  ASSERT_TRUE(dispatch(whole));
  const Bytes head = hex("0001 0001 00 000000 0000 00000400");
  EXPECT_EQ(Bytes(whole[8].data.begin(), whole[8].data.begin() + 16), ll(head));
  EXPECT_EQ(Bytes(whole[8].data.begin() + 16, whole[8].data.begin() + 25), ll(llText("Hello")));
}

TEST_F(RequestProgramsTest, ALargeMemberComesInWholeRecordsPieceAfterPiece) {
  const Bytes request = getRequest("MYLIB/QTXTSRC(BIG)");
  const std::vector<AnswerRecord> expected = HostJobRequests(*model_, job).answer(request);
  std::vector<AnswerRecord> received;
  int pieces = 0;
  while (received.size() < expected.size() && pieces < 10) {
    auto p = parameters("VDEGETFILE", request, true, static_cast<std::uint32_t>(received.size()));
    ASSERT_TRUE(dispatch(p));
    ++pieces;
    const Bytes& area = p[8].data;
    std::size_t at = 0;
    while (at + 2 <= area.size() && getU16BE(area.data() + at) != 0) {
      const std::size_t length = getU16BE(area.data() + at);
      ASSERT_LE(at + 2 + length, area.size());
      received.emplace_back(area.begin() + at + 2, area.begin() + at + 2 + length);
      at += 2 + length;
    }
    EXPECT_EQ(p[4].data, u32(static_cast<std::uint32_t>(at)));
    EXPECT_TRUE(std::all_of(area.begin() + at, area.end(), [](auto b) { return b == 0; }));
    // As many as fit whole: the next record would not have.
    if (received.size() < expected.size()) {
      EXPECT_GT(at + 2 + expected[received.size()].size(), kPiece);
    }
  }
  EXPECT_EQ(pieces, 2);
  EXPECT_EQ(received, expected);
  EXPECT_EQ(received.size(), kBigRecords + 2);
}

// The answer is made once per request: a re-send for a further piece is cut from it, even when
// the member has gone meanwhile; a first send makes it anew.
TEST_F(RequestProgramsTest, FurtherPiecesComeFromTheFirstCallsAnswer) {
  const Bytes request = getRequest("MYLIB/QTXTSRC(BIG)");
  const std::vector<AnswerRecord> expected = HostJobRequests(*model_, job).answer(request);
  auto first = parameters("VDEGETFILE", request, true, 0);
  ASSERT_TRUE(dispatch(first));
  std::size_t delivered = 0;
  for (std::size_t at = 0; getU16BE(first[8].data.data() + at) != 0;
       at += 2 + getU16BE(first[8].data.data() + at))
    ++delivered;
  ASSERT_LT(delivered, expected.size());
  ASSERT_EQ(model_->sourceFiles().deleteMember("MYLIB", "QTXTSRC", "BIG", ""),
            MemberChange::kDone);

  auto next = parameters("VDEGETFILE", request, true, static_cast<std::uint32_t>(delivered), "*NO");
  ASSERT_TRUE(dispatch(next));
  const Bytes& area = next[8].data;
  std::vector<AnswerRecord> rest;
  for (std::size_t at = 0; at + 2 <= area.size() && getU16BE(area.data() + at) != 0;
       at += 2 + getU16BE(area.data() + at))
    rest.emplace_back(area.begin() + at + 2, area.begin() + at + 2 + getU16BE(area.data() + at));
  EXPECT_EQ(rest, std::vector<AnswerRecord>(expected.begin() + static_cast<long>(delivered),
                                            expected.end()));

  auto again = parameters("VDEGETFILE", request, true, static_cast<std::uint32_t>(delivered));
  ASSERT_TRUE(dispatch(again));
  EXPECT_NE(again[8].data, area) << "a first send reads the member anew";
}

TEST_F(RequestProgramsTest, APutTakesItsRecordsFromTheUploadSpace) {
  std::vector<std::string> lines;
  for (std::size_t n = 1; n <= 400; ++n) lines.push_back(numberedLine(n));
  spaces.put("QGPL", "VDEPUTFILE", uploadSpace(lines));  // ALICE's current library: none
  ASSERT_GT(spaces.get("QGPL", "VDEPUTFILE")->size(), kPiece + 1);
  auto p = parameters("VDEPUTFILE", putRequest("MYLIB/QTXTSRC(SMALL)"), false);
  ASSERT_TRUE(dispatch(p)) << (messages.empty() ? "" : messages.back().text);

  const std::vector<SourceRecord> stored = records("SMALL");
  ASSERT_EQ(stored.size(), lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(stored[i].sequence, i + 1);
    EXPECT_EQ(stored[i].date, 231001u);
    EXPECT_EQ(stored[i].data, ebcdic(lines[i].substr(12))) << i;
  }
  // The answer replaces the upload: the reply record (status 0, code 0, options, stamp).
  const Bytes space = *spaces.get("QGPL", "VDEPUTFILE");
  const Bytes replyHead = hex("0001 0003 00 000000 0000 00000000 000e");
  ASSERT_EQ(space.size(), 2 + replyHead.size() + 14 + kSpaceEnd.size());
  EXPECT_EQ(Bytes(space.begin(), space.begin() + 2 + replyHead.size()),
            u16(static_cast<std::uint16_t>(replyHead.size() + 14)) + replyHead);
  EXPECT_EQ(Bytes(space.end() - 6, space.end()), kSpaceEnd);
  EXPECT_EQ(p[4].data, u32(static_cast<std::uint32_t>(space.size())));
}

TEST_F(RequestProgramsTest, AnUploadThatDidNotArriveWholeChangesNoMember) {
  std::vector<std::string> lines;
  for (std::size_t n = 1; n <= 800; ++n) lines.push_back(numberedLine(n));
  const Bytes whole = uploadSpace(lines);
  ASSERT_GT(whole.size(), 2 * kPiece + 1);
  const std::size_t used = uploadRecords(lines).size();
  auto cut = [&](std::size_t bytes) {
    Bytes b = whole;
    std::fill(b.begin() + static_cast<std::ptrdiff_t>(used - bytes), b.end(), 0);
    return b;
  };
  Bytes middle = whole;  // the second piece's write failed
  std::fill(middle.begin() + kPiece, middle.begin() + 2 * kPiece, 0);
  const std::vector<SourceRecord> before = records("SMALL");
  struct Case {
    const char* what;
    std::optional<Bytes> space;
  } cases[] = {
      {"no upload space", std::nullopt},
      {"no end", cut(8)},
      {"the end once", cut(4)},
      {"a piece missing", middle},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    spaces.remove("QGPL", "VDEPUTFILE");
    if (c.space) spaces.put("QGPL", "VDEPUTFILE", *c.space);
    auto p = parameters("VDEPUTFILE", putRequest("MYLIB/QTXTSRC(SMALL)"), false);
    ASSERT_TRUE(dispatch(p));
    EXPECT_EQ(spaces.get("QGPL", "VDEPUTFILE"), ll(hex("0001 0003 02 000000 0000")) + kSpaceEnd);
    EXPECT_EQ(records("SMALL"), before);
  }
}

TEST_F(RequestProgramsTest, WritesGoToTheCallingJobsOpenStream) {
  auto call = [&](const char* program, const Bytes& data) {
    auto p = parameters(program, data, false);
    EXPECT_TRUE(dispatch(p)) << program << (messages.empty() ? "" : messages.back().text);
    return p;
  };
  auto space = [&](const char* program) { return spaces.get("QGPL", program); };
  const std::vector<SourceRecord> before = records("SMALL");
  // Without an open stream a write fails.
  call("VDEWRITE", llText("STRAY"));
  EXPECT_EQ(space("VDEWRITE"), ll(hex("0000 0000 07 000000 0000")) + kSpaceEnd);

  // A put answers nothing until its end; one opened after it replaces it, storing nothing.
  const Bytes open = hex("0001 0003 00000000 00") + llText("MYLIB/QTXTSRC(SMALL)");
  spaces.remove("QGPL", "VDEWRITE");
  EXPECT_EQ(call("VDEOPEN", open)[4].data, u32(0));
  EXPECT_EQ(call("VDEWRITE", llText("LOST"))[4].data, u32(0));
  call("VDEOPEN", open);
  call("VDEWRITE", llText("KEPT"));
  EXPECT_FALSE(space("VDEWRITE"));
  EXPECT_EQ(records("SMALL"), before);
  call("VDEWRITE", hex("ffff"));
  const std::vector<SourceRecord> stored = records("SMALL");
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].data, ebcdic("KEPT"));
  const auto reply = space("VDEWRITE");
  ASSERT_TRUE(reply && reply->size() > 7);
  EXPECT_EQ(Bytes(reply->begin() + 2, reply->begin() + 7), hex("0001 0003 00"));
  // The put has ended: a further write has no stream.
  call("VDEWRITE", hex("ffff"));
  EXPECT_EQ(space("VDEWRITE"), ll(hex("0000 0000 07 000000 0000")) + kSpaceEnd);

  // A data stream answers its reply as it stands after each 22-byte record.
  const Bytes stream = hex("0080 0006") + llText("MYLIB/QTXTSRC(SMALL)") + u32(7) +
                       hex("0001 0002") + ebcdic("OBJ", 10);
  call("VDEOPEN", stream);
  EXPECT_EQ(space("VDEOPEN"), ll(hex("0080 0006 00 000000 0000 00000000")) + kSpaceEnd);
  call("VDEWRITE", Bytes(22, 0x40));
  call("VDEWRITE", Bytes(22, 0x40));
  EXPECT_EQ(space("VDEWRITE"), ll(hex("0080 0006 00 000000 0000 00000002")) + kSpaceEnd);
  call("VDEWRITE", Bytes(10, 0x40));
  EXPECT_EQ(space("VDEWRITE"), ll(hex("0000 0000 07 000000 0000")) + kSpaceEnd);
}

TEST_F(RequestProgramsTest, WithoutTheProductLibraryTheDispatcherEchoes) {
  job.userLibraries = {"MYLIB", "QGPL"};
  const Bytes get = getRequest("MYLIB/QTXTSRC(SMALL)");
  auto p = parameters("VDEGETFILE", get, true);
  ASSERT_TRUE(dispatch(p));
  Bytes echo = u32(static_cast<std::uint32_t>(get.size())) + ebcdic("VDEGETFILE", 10) + get;
  EXPECT_EQ(p[4].data, u32(static_cast<std::uint32_t>(echo.size())));
  echo.resize(kPiece, 0);
  EXPECT_EQ(p[8].data, echo);

  const std::vector<SourceRecord> before = records("SMALL");
  spaces.put("QGPL", "VDEPUTFILE", uploadSpace({numberedLine(1)}));
  const Bytes put = putRequest("MYLIB/QTXTSRC(SMALL)");
  auto q = parameters("VDEPUTFILE", put, false);
  ASSERT_TRUE(dispatch(q));
  EXPECT_EQ(spaces.get("QGPL", "VDEPUTFILE"),
            u32(static_cast<std::uint32_t>(put.size())) + ebcdic("VDEPUTFILE", 10) + put);
  EXPECT_EQ(records("SMALL"), before);
}

}  // namespace
}  // namespace merl::hostsim::testing
