// The member services on both variants: over a host server job of the simulated host behind its
// real IPC channel (classic), and through a daemon path answered by the same kind of job; and
// the deletion of workstation files. The host's members are looked at in its model.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/request_protocol.h"
#include "hostsim/base/data_files.h"
#include "hostsim/model/host_job.h"
#include "hostsim/model/host_model.h"
#include "hostsim/base/host_text.h"
#include "platform/testing/test_directory.h"
#include "request/ktxcreq.h"
#include "request/testing/host_job_variants.h"
#include "request/testing/seeded_variants.h"

namespace merl::request {
namespace {

using namespace testing::variant_names;

constexpr char kHello[] = "MYLIB/QTXTSRC(HELLO)";

Bytes ebcdic(const std::string& text) { return hostsim::fromUtf8(text, 37); }

MemberStamp stampOf(const std::string& digits) {
  MemberStamp stamp{};
  const Bytes bytes = ebcdic(digits);
  stamp.bytes[1] = static_cast<std::uint8_t>(bytes.size());
  std::memcpy(stamp.bytes + 2, bytes.data(), bytes.size());
  return stamp;
}

struct Variant {
  const char* server;
  decltype(&AdeLock) lock;
  decltype(&AdeGetFileInfo) getInfo;
  decltype(&AdeSetFileInfo) setInfo;
  decltype(&AdeGetDateTime) getDates;
  decltype(&AdeSetDateTime) setDates;
  decltype(&AdeDeleteFile) remove;
  decltype(&AdeGetFile) getFile;
};
void PrintTo(const Variant& variant, std::ostream* out) { *out << variant.server; }
const Variant kClassicVariant{kClassic,       AdeLock,        AdeGetFileInfo, AdeSetFileInfo,
                              AdeGetDateTime, AdeSetDateTime, AdeDeleteFile,  AdeGetFile};
const Variant kDaemonVariant{kServed,        VDELock,        VDEGetFileInfo, VDESetFileInfo,
                             VDEGetDateTime, VDESetDateTime, VDEDeleteFile,  VDEGetFile};

class MemberServicesTest : public ::testing::TestWithParam<Variant> {
 protected:
  void SetUp() override {
    host_ = std::make_unique<testing::SeededVariants>(
        "services-", std::vector<std::pair<std::string, std::string>>{
                         {"source.conf", "rcdlen 112\ntext Text members\nmember HELLO Greeting\n"},
                         {"HELLO.TXT", "Hello\n"},
                         {"OTHER.TXT", "Other\n"}});
  }

  std::optional<hostsim::MemberInfo> member(const char* name) {
    return host_->model().sourceFiles().memberInfo("MYLIB", "QTXTSRC", name);
  }
  bool daemonVariant() const { return GetParam().server == kServed; }
  hostsim::HostJobRequests& job() { return host_->variants().jobOf(GetParam().server); }
  // The requests the daemon variant sent (none are seen on the classic variant).
  std::size_t requestsSent() const { return host_->variants().daemon().requests().size(); }
  const Bytes& lastRequest() const { return host_->variants().daemon().requests().back(); }
  void expectSessionFree() { testing::HostJobVariants::expectSessionFree(GetParam().server); }

  std::unique_ptr<testing::SeededVariants> host_;
};

TEST_P(MemberServicesTest, LockHandsOutTheStampOrHasTheHostCheckIt) {
  const Variant& variant = GetParam();
  MemberStamp stamp{};
  ASSERT_EQ(variant.lock(variant.server, kHello, 0xC002, &stamp), kAdeOk);
  const MemberStamp seeded = stampOf("20231114221320");
  EXPECT_EQ(std::memcmp(stamp.bytes, seeded.bytes, sizeof stamp.bytes), 0);
  if (daemonVariant()) {
    // The whole options word goes out, its low byte too, and no stamp follows the name.
    const Bytes& sent = lastRequest();
    EXPECT_EQ(Bytes(sent.begin(), sent.begin() + 9), (Bytes{0, 1, 0, 9, 0, 0, 0xC0, 0x02, 0}));
    EXPECT_EQ(sent.size(), 9u + 2 + std::strlen(kHello));
  }
  EXPECT_EQ(variant.lock(variant.server, kHello, 0, &stamp), kAdeOk);
  EXPECT_EQ(variant.lock(variant.server, kHello, 0, nullptr), kAdeOk);
  MemberStamp old = stampOf("20000101000000");
  EXPECT_EQ(variant.lock(variant.server, kHello, 0, &old), 286);
  EXPECT_EQ(variant.lock(variant.server, "MYLIB/QTXTSRC(NONE)", 0xC000, &stamp), 295);

  // A stamp longer than 14 bytes never goes out.
  const std::size_t sent = requestsSent();
  MemberStamp tooLong = stampOf("20000101000000");
  tooLong.bytes[1] = 15;
  EXPECT_EQ(variant.lock(variant.server, kHello, 0, &tooLong), kAdeBadStamp);
  EXPECT_EQ(variant.remove(variant.server, kHello, 0, &tooLong), kAdeBadStamp);
  EXPECT_EQ(requestsSent(), sent);
  EXPECT_TRUE(member("HELLO"));
  expectSessionFree();
}

TEST_P(MemberServicesTest, FileInformationIsDecodedAsAskedFor) {
  const Variant& variant = GetParam();
  char info[512];
  // Binary: block size and record length little-endian, the format, NUL.
  ASSERT_EQ(variant.getInfo(variant.server, kHello, 0x70000008, info, sizeof info), kAdeOk);
  EXPECT_EQ(std::string(info, 10), std::string("\x70\0\0\0\x70\0\0\0F\0", 10));

  // Every item but the source file's description, which the host sends all the same.
  ASSERT_EQ(variant.getInfo(variant.server, kHello, 0xFFFF0000, info, sizeof info), kAdeOk);
  const std::string text = info;
  EXPECT_NE(text.find("2023/11/14 22:13:20"), std::string::npos) << text;
  EXPECT_NE(text.find("Greeting"), std::string::npos) << text;
  EXPECT_EQ(text.find("Text members"), std::string::npos) << text;
  ASSERT_EQ(variant.getInfo(variant.server, kHello, 0x00020000, info, sizeof info), kAdeOk);
  EXPECT_STREQ(info, "Text members ");

  // 295 carries the information: of the source file for a missing member, or when the host
  // says so.
  EXPECT_EQ(variant.getInfo(variant.server, "MYLIB/QTXTSRC(NONE)", 0x20000008, info, sizeof info),
            295);
  EXPECT_EQ(std::string(info, 4), std::string("\x70\0\0\0", 4));
  job().failNextAnswer(hostsim::AnswerFault::kNoMemberWithData);
  EXPECT_EQ(variant.getInfo(variant.server, kHello, 0x08000008, info, sizeof info), 295);
  EXPECT_STREQ(info, "TXT");

  EXPECT_EQ(variant.getInfo(variant.server, kHello, 0x70000008, info, 9), kAdeBufferTooSmall);
  EXPECT_EQ(variant.getInfo(variant.server, "NOLIB/QTXTSRC(HELLO)", 0x70000008, info, sizeof info),
            287);
  expectSessionFree();
}

TEST_P(MemberServicesTest, SetFileInformationSendsTheSelectedTexts) {
  const Variant& variant = GetParam();
  // Without an item bit the first text goes alone, and the host changes nothing.
  EXPECT_EQ(variant.setInfo(variant.server, kHello, "RPG\0Ignored", 0), kAdeOk);
  EXPECT_EQ(member("HELLO")->type, "TXT");
  if (daemonVariant()) {
    const Bytes& sent = lastRequest();
    EXPECT_EQ(sent.size(), 9u + 2 + std::strlen(kHello) + 2 + 3);
  }
  EXPECT_EQ(variant.setInfo(variant.server, kHello, "RPG\0New text", 0x0A000000), kAdeOk);
  EXPECT_EQ(member("HELLO")->type, "RPG");
  EXPECT_EQ(member("HELLO")->text, "New text");
  EXPECT_EQ(variant.setInfo(variant.server, kHello, "Other text", 0x02000000), kAdeOk);
  EXPECT_EQ(member("HELLO")->type, "RPG");
  EXPECT_EQ(member("HELLO")->text, "Other text");
  EXPECT_EQ(variant.setInfo(variant.server, "MYLIB/QTXTSRC(NONE)", "X", 0x02000000), 295);
  expectSessionFree();
}

TEST_P(MemberServicesTest, DatesAnswerEveryNameInItsEntry) {
  const Variant& variant = GetParam();
  const char names[] = "MYLIB/QTXTSRC(HELLO)\0MYLIB/QTXTSRC(NONE)\0MYLIB/QTXTSRC(OTHER)\0";
  AdeDateTimeEntry entries[3];
  std::memset(entries, 0xAB, sizeof entries);
  ASSERT_EQ(variant.getDates(variant.server, names, 0, entries), kAdeOk);
  const AdeDateTime seeded{2023, 11, 14, 22, 13, 20, 0};
  for (int i : {0, 2}) {
    EXPECT_EQ(entries[i].code, 0);
    EXPECT_EQ(std::memcmp(&entries[i].dateTime, &seeded, sizeof seeded), 0) << i;
  }
  EXPECT_EQ(entries[1].code, 295);
  EXPECT_EQ(entries[1].dateTime.year, 0xABAB) << "a missing member's date is left alone";

  std::uint16_t codes[3] = {1, 1, 1};
  const AdeDateTime newYear{1999, 12, 31, 23, 59, 58, 0};
  ASSERT_EQ(variant.setDates(variant.server, names, 0, newYear, codes), kAdeOk);
  EXPECT_EQ(codes[0], 0);
  EXPECT_EQ(codes[1], 295);
  EXPECT_EQ(codes[2], 0);
  EXPECT_EQ(member("OTHER")->changed, 946684798);
  ASSERT_EQ(variant.getDates(variant.server, names, 0, entries), kAdeOk);
  EXPECT_EQ(std::memcmp(&entries[0].dateTime, &newYear, sizeof newYear), 0);
  expectSessionFree();
}

TEST_P(MemberServicesTest, ShortDateRepliesAndTooManyNamesAre133) {
  const Variant& variant = GetParam();
  const char names[] = "MYLIB/QTXTSRC(HELLO)\0MYLIB/QTXTSRC(OTHER)\0";
  AdeDateTimeEntry entries[2];
  std::memset(entries, 0xAB, sizeof entries);
  job().failNextAnswer(hostsim::AnswerFault::kDataCut);
  EXPECT_EQ(variant.getDates(variant.server, names, 0, entries), kAdeTransportFailed);
  EXPECT_EQ(entries[0].code, 0xABAB) << "nothing is copied from a short reply";
  std::uint16_t codes[2] = {7, 7};
  job().failNextAnswer(hostsim::AnswerFault::kDataCut);
  EXPECT_EQ(variant.setDates(variant.server, names, 0, AdeDateTime{1999, 1, 1, 0, 0, 0, 0}, codes),
            kAdeTransportFailed);
  EXPECT_EQ(codes[1], 7);

  std::string many;
  for (int i = 0; i < 250; ++i) many += "MYLIB/QTXTSRC(HELLO)" + std::string(1, '\0');
  std::string fifty;
  for (int i = 0; i < 50; ++i) fifty += "MYLIB/QTXTSRC(HELLO)" + std::string(1, '\0');
  const std::size_t sent = requestsSent();
  std::vector<AdeDateTimeEntry> out(250);
  std::vector<std::uint16_t> outCodes(250);
  EXPECT_EQ(variant.getDates(variant.server, fifty.c_str(), 0, out.data()), kAdeTransportFailed);
  EXPECT_EQ(variant.setDates(variant.server, many.c_str(), 0, AdeDateTime{}, outCodes.data()),
            kAdeTransportFailed);
  EXPECT_EQ(requestsSent(), sent);
  // 49 and 249 names fit the answer.
  fifty.resize(fifty.size() - std::strlen(kHello) - 1);
  many.resize(many.size() - std::strlen(kHello) - 1);
  EXPECT_EQ(variant.getDates(variant.server, fifty.c_str(), 0, out.data()), kAdeOk);
  EXPECT_EQ(out[48].code, 0);
  EXPECT_EQ(out[48].dateTime.year, 1999) << "the cut set reply came after the change";
  EXPECT_EQ(variant.setDates(variant.server, many.c_str(), 0, AdeDateTime{2001, 2, 3, 4, 5, 6, 0},
                             outCodes.data()),
            kAdeOk);
  EXPECT_EQ(outCodes[248], 0);
  expectSessionFree();
}

TEST_P(MemberServicesTest, DeleteRemovesTheMemberWhoseStampIsCurrent) {
  const Variant& variant = GetParam();
  MemberStamp old = stampOf("20000101000000");
  EXPECT_EQ(variant.remove(variant.server, kHello, 0, &old), 286);
  EXPECT_TRUE(member("HELLO"));
  MemberStamp current = stampOf("20231114221320");
  EXPECT_EQ(variant.remove(variant.server, kHello, 0, &current), kAdeOk);
  EXPECT_FALSE(member("HELLO"));
  EXPECT_EQ(variant.remove(variant.server, kHello, 0, nullptr), 295);
  EXPECT_EQ(variant.remove(variant.server, "MYLIB/QTXTSRC(OTHER)", 0, nullptr), kAdeOk);
  EXPECT_FALSE(member("OTHER"));
  expectSessionFree();
}

TEST_P(MemberServicesTest, AGetRecordsTheMembersFormatOnTheLocalCopy) {
  const Variant& variant = GetParam();
  const fs::path local = host_->dir() / "hello.txt";
  std::string name = local.string();
  ASSERT_EQ(variant.getFile(variant.server, kHello, name.data(), 0x10000400, nullptr), kAdeOk);
  for (const auto& [attribute, value] :
       {std::pair{".LRECL", "112"}, std::pair{".BLKSIZE", "112"}, std::pair{".RECFM", "F"}}) {
    char buffer[32];
    std::uint16_t length = sizeof buffer;
    ASSERT_EQ(PRXGetEA(name.c_str(), attribute, nullptr, buffer, &length), 0);
    EXPECT_STREQ(buffer, value) << attribute;
  }
  expectSessionFree();
}

INSTANTIATE_TEST_SUITE_P(Variants, MemberServicesTest,
                         ::testing::Values(kClassicVariant, kDaemonVariant),
                         [](const auto& info) { return std::string(info.param.server); });

// Workstation files: the file goes, and the attributes recorded for it with it.
class LocalDeleteTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = merl::testing::freshTestDirectory("local-delete-"); }
  static void record(const std::string& file) {
    const char* names[] = {".LRECL", nullptr};
    const char* values[] = {"92"};
    const std::uint16_t lengths[] = {3};
    ASSERT_EQ(PRXSetEAs(file.c_str(), names, values, lengths, nullptr), 0);
  }
  static bool recorded(const std::string& file) {
    char buffer[8];
    std::uint16_t length = sizeof buffer;
    EXPECT_EQ(PRXGetEA(file.c_str(), ".LRECL", nullptr, buffer, &length), 0);
    return length > 1;
  }
  fs::path dir_;
};

TEST_F(LocalDeleteTest, TheFileGoesWithItsAttributes) {
  const std::string file = (dir_ / "a.txt").string();
  std::ofstream(file) << "x";
  record(file);
  EXPECT_EQ(AdeDeleteFile("LOCAL", file.c_str(), 0, nullptr), kAdeOk);
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(recorded(file));

  // A file that is not there: 384, and what was recorded for it goes all the same, under the
  // name as it was given too.
  const fs::path previous = fs::current_path();
  fs::current_path(dir_);
  record("gone.txt");
  record((dir_ / "gone.txt").string());
  EXPECT_EQ(VDEDeleteFile(nullptr, "gone.txt", 0, nullptr), 384);
  EXPECT_FALSE(recorded("gone.txt"));
  EXPECT_FALSE(recorded((dir_ / "gone.txt").string()));
  fs::current_path(previous);
}

TEST_F(LocalDeleteTest, AFileThatCannotBeRemovedKeepsItsAttributes) {
  const fs::path busy = dir_ / "busy";
  fs::create_directories(busy / "inside");
  record(busy.string());
  EXPECT_EQ(AdeDeleteFile("", busy.c_str(), 0, nullptr), 384);
  EXPECT_TRUE(fs::exists(busy));
  EXPECT_TRUE(recorded(busy.string()));
}

// The other services on workstation files, through the workstation-local server.
TEST_F(LocalDeleteTest, LockDatesAndInformationOfWorkstationFiles) {
  const std::string file = (dir_ / "b.txt").string();
  std::ofstream(file) << "x";

  const AdeDateTime when{2024, 2, 29, 13, 45, 7, 0};
  const std::string names = file + '\0' + (dir_ / "missing.txt").string() + '\0' + '\0';
  std::uint16_t codes[2] = {1, 1};
  ASSERT_EQ(AdeSetDateTime("LOCAL", names.c_str(), 0, when, codes), kAdeOk);
  EXPECT_EQ(codes[0], kAdeOk);
  EXPECT_EQ(codes[1], 384);

  AdeDateTimeEntry entries[2]{};
  entries[1].dateTime.year = 1999;
  ASSERT_EQ(AdeGetDateTime(nullptr, names.c_str(), 0, entries), kAdeOk);
  EXPECT_EQ(entries[0].code, kAdeOk);
  EXPECT_EQ(std::memcmp(&entries[0].dateTime, &when, sizeof when), 0);
  EXPECT_EQ(entries[1].code, 384);
  EXPECT_EQ(entries[1].dateTime.year, 1999);  // left as it was

  MemberStamp stamp;
  std::memset(stamp.bytes, 0xEE, sizeof stamp.bytes);
  ASSERT_EQ(AdeLock("LOCAL", file.c_str(), 0, &stamp), kAdeOk);
  EXPECT_EQ(std::memcmp(stamp.bytes, &when, sizeof when), 0);
  EXPECT_EQ(AdeLock("LOCAL", file.c_str(), 0x10, &stamp), kAdeNotAvailable);

  ASSERT_EQ(AdeSetFileInfo("LOCAL", file.c_str(), "C\0", 0x08000000), kAdeOk);
  char info[64]{};
  ASSERT_EQ(AdeGetFileInfo("", file.c_str(), 0x08000000, info, sizeof info), kAdeOk);
  EXPECT_STREQ(info, "C");
}

}  // namespace
}  // namespace merl::request
