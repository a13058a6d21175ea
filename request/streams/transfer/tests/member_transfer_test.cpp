// Whole members downloaded and uploaded on both variants: over a host server job of the simulated
// host behind its real IPC channel (classic), and through a daemon path answered by the same kind
// of job. The host's members are looked at in its model.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/active_server_table.h"
#include "common/request_protocol.h"
#include "hostsim/base/data_files.h"
#include "hostsim/base/host_text.h"
#include "hostsim/model/host_job.h"
#include "hostsim/model/host_model.h"
#include "hostsim/testing/seed_data.h"
#include "platform/base/byte_order.h"
#include "platform/testing/test_directory.h"
#include "registry/ktxccdlg.h"
#include "request/ktxcreq.h"
#include "request/streams/transfer/member_transfer_hooks.h"
#include "request/testing/host_job_variants.h"

namespace merl::request {
namespace {

using namespace testing::variant_names;

constexpr char kUnregistered[] = "GHOST";     // daemon-served, but without an active entry
constexpr std::int64_t kSeeded = 1700000000;  // 2023-11-14 22:13:20 UTC
constexpr std::uint32_t kDataOnly = 0x400;    // the host sends and takes record data alone
constexpr std::uint32_t kRunLength = 0x100;
constexpr std::uint32_t kBinary = 0x200;

Bytes ebcdic(const std::string& text) { return hostsim::fromUtf8(text, 37); }

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}
void writeFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string attribute(const std::string& file, const char* name) {
  char value[64] = {};
  std::uint16_t length = sizeof value;
  EXPECT_EQ(PRXGetEA(file.c_str(), name, nullptr, value, &length), 0);
  return value;
}

// The file information a member's get records: block size 4096, record length 92, fixed.
std::string infoMember;
std::uint32_t infoSelector = 0;
std::uint16_t fixedInfo(const char*, const char* member, std::uint32_t selector, char* target,
                        std::uint16_t) {
  infoMember = member;
  infoSelector = selector;
  putU32LE(reinterpret_cast<std::uint8_t*>(target), 4096);
  putU32LE(reinterpret_cast<std::uint8_t*>(target) + 4, 92);
  target[8] = 'F';
  target[9] = '\0';
  return 0;
}

struct Variant {
  const char* server;
  std::uint16_t (*get)(const char*, const char*, char*, std::uint32_t, MemberStamp*);
  std::uint16_t (*put)(const char*, const char*, char*, std::uint32_t, MemberStamp*);
};
void PrintTo(const Variant& variant, std::ostream* out) { *out << variant.server; }
const Variant kClassicVariant{kClassic, AdeGetFile, AdePutFile};
const Variant kDaemonVariant{kServed, VDEGetFile, VDEPutFile};

class MemberTransferTest : public ::testing::TestWithParam<Variant> {
 protected:
  void SetUp() override {
    dir_ = merl::testing::freshTestDirectory("transfer-");
    local_ = dir_ / "local";
    fs::create_directories(local_);
    fs::create_directories(dir_ / "libraries/MYLIB/QTXTSRC");
    seed("AB.TXT", "A\nB\n");
    seed("EMPTY.TXT", "");
    seed("RUNS.TXT", "A     B\n\n          \n");
    seed("LONG.TXT", std::string(5000, 'L') + "\nafter\n");
    std::string big;
    for (int i = 0; i < 2000; ++i) big += std::string(80, static_cast<char>('a' + i % 26)) + "\n";
    seed("BIG.TXT", big);
    model_ = std::make_unique<hostsim::HostModel>(dir_);
    const hostsim::UserProfile alice = hostsim::testing::seedAlice(*model_);
    variants_ = std::make_unique<testing::HostJobVariants>(*model_, alice,
                                                           std::set<std::string>{kUnregistered});
    hooks_->getFileInfo = fixedInfo;
    hooks_->vdeGetFileInfo = fixedInfo;
  }

  void seed(const std::string& member, const std::string& text) {
    hostsim::writeAtomically(dir_ / "libraries/MYLIB/QTXTSRC" / member, text, kSeeded);
  }
  // The data of the member's records on the host.
  std::vector<Bytes> records(const std::string& member) {
    std::vector<Bytes> data;
    const auto found = model_->sourceFiles().member("MYLIB", "QTXTSRC", member);
    if (!found) return {{0xDE, 0xAD}};
    for (const auto& r : *found->records) data.push_back(r.data);
    return data;
  }
  std::uint16_t get(const char* member, const fs::path& file, std::uint32_t options,
                    MemberStamp* stamp = nullptr) {
    std::string name = file.string();
    return GetParam().get(GetParam().server, member, name.data(), options, stamp);
  }
  std::uint16_t put(const fs::path& file, const char* member, std::uint32_t options,
                    MemberStamp* stamp = nullptr) {
    std::string name = member;
    return GetParam().put(GetParam().server, file.c_str(), name.data(), options, stamp);
  }
  void expectSessionFree() { testing::HostJobVariants::expectSessionFree(GetParam().server); }
  bool daemonVariant() const { return GetParam().server == kServed; }

  fs::path dir_;
  fs::path local_;
  std::unique_ptr<hostsim::HostModel> model_;
  std::unique_ptr<testing::HostJobVariants> variants_;
  MemberTransferHooksOverride hooks_;
};

TEST_P(MemberTransferTest, ATextGetJoinsTheRecordsWithLineFeedsAndRecordsTheFormat) {
  const fs::path file = local_ / "ab.txt";
  EXPECT_EQ(get("MYLIB/QTXTSRC(AB)", file, kDataOnly | 0x10000000), kAdeOk);
  EXPECT_EQ(readFile(file), "A\nB");
  EXPECT_EQ(infoMember, "MYLIB/QTXTSRC(AB)");
  EXPECT_EQ(infoSelector, 0x70000008u);
  EXPECT_EQ(attribute(file, ".LRECL"), "92");
  EXPECT_EQ(attribute(file, ".BLKSIZE"), "4096");
  EXPECT_EQ(attribute(file, ".RECFM"), "F");
  expectSessionFree();

  // Without 0x10000000 only the record length; a member of no records is an empty file.
  const fs::path empty = local_ / "empty.txt";
  writeFile(empty, "old");
  EXPECT_EQ(get("MYLIB/QTXTSRC(EMPTY)", empty, kDataOnly), kAdeOk);
  EXPECT_EQ(readFile(empty), "");
  EXPECT_EQ(attribute(empty, ".LRECL"), "92");
  EXPECT_EQ(attribute(empty, ".RECFM"), "");
}

TEST_P(MemberTransferTest, BinaryAndCodedGetsAndTheStamp) {
  const fs::path file = local_ / "runs";
  EXPECT_EQ(get("MYLIB/QTXTSRC(RUNS)", file, kDataOnly | kRunLength), kAdeOk);
  EXPECT_EQ(readFile(file), "A     B\n\n          ");

  // Binary: the records' host bytes one after another, run-length coding ignored.
  EXPECT_EQ(get("MYLIB/QTXTSRC(AB)", file, kDataOnly | kBinary | kRunLength), kAdeOk);
  const Bytes bytes = ebcdic("AB");
  EXPECT_EQ(readFile(file), std::string(bytes.begin(), bytes.end()));

  MemberStamp stamp{};
  EXPECT_EQ(get("MYLIB/QTXTSRC(AB)", file, kDataOnly | 0xC000, &stamp), kAdeOk);
  Bytes expected = {0, 14};
  const Bytes digits = ebcdic("20231114221320");
  expected.insert(expected.end(), digits.begin(), digits.end());
  EXPECT_EQ(Bytes(stamp.bytes, stamp.bytes + 16), expected);
}

TEST_P(MemberTransferTest, AFailedGetLeavesTheUsersFileAndTheServerFree) {
  const fs::path file = local_ / "keep.txt";
  writeFile(file, "mine");
  struct Case {
    hostsim::AnswerFault fault;
    const char* member;
    std::uint16_t rc;
  } cases[] = {
      {hostsim::AnswerFault::kCutOff, "MYLIB/QTXTSRC(AB)", kAdeTransportFailed},
      {hostsim::AnswerFault::kBusy, "MYLIB/QTXTSRC(AB)", daemonVariant() ? kAdeHostBusy : kAdeBusy},
      {hostsim::AnswerFault::kNone, "MYLIB/QTXTSRC(NOSUCH)", 295},
  };
  for (const Case& c : cases) {
    variants_->jobOf(GetParam().server).failNextAnswer(c.fault);
    EXPECT_EQ(get(c.member, file, kDataOnly), c.rc) << c.member;
    EXPECT_EQ(readFile(file), "mine");
    expectSessionFree();
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(local_), {}), 1) << "no temporary file is left";
  EXPECT_EQ(get("MYLIB/QTXTSRC(AB)", file, kDataOnly), kAdeOk);
  EXPECT_EQ(readFile(file), "A\nB");
}

TEST_P(MemberTransferTest, AGetReplacesTheFileALinkNamesWithItsPermissions) {
  const fs::path target = local_ / "target.txt";
  const fs::path link = local_ / "link.txt";
  writeFile(target, "old");
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  fs::create_symlink("target.txt", link);
  EXPECT_EQ(get("MYLIB/QTXTSRC(AB)", link, kDataOnly), kAdeOk);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(readFile(target), "A\nB");
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_P(MemberTransferTest, ALocalFileThatCannotBeWrittenIs259AfterTheAnswerIsRead) {
  const fs::path file = local_ / "big.txt";
  EXPECT_EQ(get("MYLIB/QTXTSRC(AB)", file / "under-a-file", kDataOnly), kAdeLocalOpenFailed);
  {
    // Writes past 10,000 bytes fail as on a full disk.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previous {};
    sigaction(SIGXFSZ, &ignore, &previous);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = 10000;
    setrlimit(RLIMIT_FSIZE, &small);
    const std::uint16_t rc = get("MYLIB/QTXTSRC(BIG)", file, kDataOnly);
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &previous, nullptr);
    EXPECT_EQ(rc, kAdeLocalWriteFailed);
  }
  EXPECT_FALSE(fs::exists(file));
  // The answer was read to its end: the next request is answered as its own.
  EXPECT_EQ(get("MYLIB/QTXTSRC(AB)", file, kDataOnly), kAdeOk);
  EXPECT_EQ(readFile(file), "A\nB");
}

TEST_P(MemberTransferTest, APutSendsOneRecordPerLine) {
  const std::string x5000(5000, 'x');
  const std::string y4096(4096, 'y');
  const fs::path file = local_ / "lines.txt";
  writeFile(file,
            "first\r\n\n" + x5000 + "\n" + y4096 + "\r\n" + y4096 + "\ntab\there \x1a end\r\nlast");
  EXPECT_EQ(put(file, "MYLIB/QTXTSRC(LINES)", kDataOnly), kAdeOk);
  const std::vector<Bytes> expected = {
      ebcdic("first"),
      {},
      ebcdic(x5000.substr(0, 4096)),
      ebcdic(x5000.substr(4096)),
      ebcdic(y4096),
      ebcdic(y4096),
      ebcdic("tab\there \x1a end"),
      ebcdic("last"),
  };
  EXPECT_EQ(records("LINES"), expected);
  expectSessionFree();

  // Coded records come out the same; an empty file is a member of no records.
  EXPECT_EQ(put(file, "MYLIB/QTXTSRC(CODED)", kDataOnly | kRunLength), kAdeOk);
  EXPECT_EQ(records("CODED"), expected);
  writeFile(file, "");
  EXPECT_EQ(put(file, "MYLIB/QTXTSRC(LINES)", kDataOnly), kAdeOk);
  EXPECT_TRUE(records("LINES").empty());
}

TEST_P(MemberTransferTest, APutThenGetComesBackByteExact) {
  std::string text = "  leading and trailing blanks   \n\tTabs\t\tinside\t\n\nsub \x1a in a line\n";
  text += std::string(300, ' ') + "x" + std::string(200, '-') + "\n" + "no line end";
  for (std::uint32_t coding : {0u, kRunLength}) {
    const fs::path out = local_ / "out.txt";
    const fs::path back = local_ / "back.txt";
    writeFile(out, text);
    ASSERT_EQ(put(out, "MYLIB/QTXTSRC(TRIP)", kDataOnly | coding), kAdeOk);
    ASSERT_EQ(get("MYLIB/QTXTSRC(TRIP)", back, kDataOnly | coding), kAdeOk);
    EXPECT_EQ(readFile(back), text);
  }
  // Binary bytes go as they are, in blocks.
  std::string binary;
  for (int i = 0; i < 9000; ++i) binary += static_cast<char>(i * 7);
  const fs::path out = local_ / "out.bin";
  const fs::path back = local_ / "back.bin";
  writeFile(out, binary);
  ASSERT_EQ(put(out, "MYLIB/QTXTSRC(BLOB)", kDataOnly | kBinary), kAdeOk);
  EXPECT_EQ(records("BLOB").size(), 3u);
  ASSERT_EQ(get("MYLIB/QTXTSRC(BLOB)", back, kDataOnly | kBinary), kAdeOk);
  EXPECT_EQ(readFile(back), binary);
}

TEST_P(MemberTransferTest, StampsFormatTextAndNames) {
  const fs::path file = local_ / "ab.txt";
  MemberStamp stamp{};
  ASSERT_EQ(get("MYLIB/QTXTSRC(AB)", file, kDataOnly | 0xC000, &stamp), kAdeOk);
  // The member changes on the host: the stamp handed out is stale.
  const fs::path changed = local_ / "changed.txt";
  writeFile(changed, "changed\n");
  ASSERT_EQ(put(changed, "MYLIB/QTXTSRC(AB)", kDataOnly), kAdeOk);
  MemberStamp stale = stamp;
  EXPECT_EQ(put(file, "MYLIB/QTXTSRC(AB)", kDataOnly | 0x8000, &stale), 286);
  EXPECT_EQ(records("AB"), std::vector<Bytes>{ebcdic("changed")});

  // A fresh stamp puts, and comes back as the member's new one.
  ASSERT_EQ(get("MYLIB/QTXTSRC(AB)", file, kDataOnly | 0xC000, &stamp), kAdeOk);
  MemberStamp fresh = stamp;
  EXPECT_EQ(put(file, "MYLIB/QTXTSRC(AB)", kDataOnly | 0x8000, &fresh), kAdeOk);
  EXPECT_NE(Bytes(fresh.bytes, fresh.bytes + 16), Bytes(stamp.bytes, stamp.bytes + 16));
  EXPECT_EQ(getU16BE(fresh.bytes), 14);

  // A stamp length above 14 is refused before anything is sent.
  MemberStamp bad{};
  bad.bytes[1] = 15;
  const auto sent = variants_->daemon().sends().size();
  EXPECT_EQ(put(file, "MYLIB/QTXTSRC(AB)", kDataOnly, &bad), kAdeBadStamp);
  EXPECT_EQ(variants_->daemon().sends().size(), sent);

  // An empty name is derived from the other one; a name that cannot be derived is refused.
  char noLocal[13] = "";
  EXPECT_EQ(GetParam().get(GetParam().server, "MYLIB/QTXTSRC(", noLocal, 0, nullptr), 385);
  char noMember[32] = "";
  const fs::path unmappable = dir_ / "AB.LONGEXTENSION";
  std::ofstream(unmappable) << "x\n";
  EXPECT_EQ(GetParam().put(GetParam().server, unmappable.c_str(), noMember, 0, nullptr), 385);
  EXPECT_EQ(put(local_ / "missing", "MYLIB/QTXTSRC(AB)", 0), kAdeLocalOpenFailed);
  EXPECT_EQ(put(local_, "MYLIB/QTXTSRC(AB)", 0), kAdeLocalOpenFailed) << "a directory";
  expectSessionFree();
}

INSTANTIATE_TEST_SUITE_P(Variants, MemberTransferTest,
                         ::testing::Values(kClassicVariant, kDaemonVariant), [](const auto& info) {
                           return std::string(info.param.server == kClassic ? "Classic" : "Daemon");
                         });

TEST_P(MemberTransferTest, ARecordLongerThanAReadFailsInTextKeepingTheFileAndIsWholeInBinary) {
  const fs::path file = local_ / "long";
  writeFile(file, "mine");
  EXPECT_EQ(get("MYLIB/QTXTSRC(LONG)", file, kDataOnly), kAdeRecordCut);
  EXPECT_EQ(readFile(file), "mine");
  EXPECT_EQ(get("MYLIB/QTXTSRC(LONG)", file, kDataOnly | kBinary), kAdeOk);
  const Bytes bytes = ebcdic(std::string(5000, 'L') + "after");
  EXPECT_EQ(readFile(file), std::string(bytes.begin(), bytes.end()));
}

using ClassicTransferTest = MemberTransferTest;

TEST_P(ClassicTransferTest, AChannelFailureInMidTransferIsALostConnectionAndKeepsTheFile) {
  const fs::path file = local_ / "keep.txt";
  writeFile(file, "mine");
  // The reply and the first record are read; then the server end answers Error.
  variants_->classic().failNextRead(257, 2);
  EXPECT_EQ(get("MYLIB/QTXTSRC(AB)", file, kDataOnly), kAdeConnectionLost);
  EXPECT_EQ(readFile(file), "mine");
}

INSTANTIATE_TEST_SUITE_P(Classic, ClassicTransferTest, ::testing::Values(kClassicVariant));

using DaemonTransferTest = MemberTransferTest;

TEST_P(DaemonTransferTest, APutUploadsFirstAndMarksOnlyItsFinalRequest) {
  const fs::path file = local_ / "up.txt";
  writeFile(file, "one\ntwo\n");
  ASSERT_EQ(put(file, "MYLIB/QTXTSRC(UP)", kDataOnly), kAdeOk);
  const auto& sends = variants_->daemon().sends();
  ASSERT_EQ(sends.size(), 4u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(sends[i].upload);
    EXPECT_EQ(sends[i].putActive, 0);
  }
  EXPECT_EQ(sends[2].bytes, (Bytes{0xFF, 0xFF}));
  EXPECT_FALSE(sends[3].upload);
  EXPECT_EQ(getU16BE(sends[3].bytes.data() + 2), 3) << "the put request comes last";
  EXPECT_EQ(sends[3].putActive, 1);
  EXPECT_EQ(SMSDLGactive(kServed)->xcb.putActive, 0);
  EXPECT_EQ(records("UP"), (std::vector<Bytes>{ebcdic("one"), ebcdic("two")}));

  // A put the host refuses clears the mark too.
  EXPECT_EQ(put(file, "NOLIB/QTXTSRC(UP)", kDataOnly), 287);
  EXPECT_EQ(sends.back().putActive, 1);
  EXPECT_EQ(SMSDLGactive(kServed)->xcb.putActive, 0);
  expectSessionFree();

  std::string member = "MYLIB/QTXTSRC(UP)";
  EXPECT_EQ(VDEPutFile(kUnregistered, file.c_str(), member.data(), 0, nullptr),
            kAdeTransportFailed);
}

TEST_P(DaemonTransferTest, APutSendsTheRecordFormatOfTheLocalCopy) {
  const fs::path copy = local_ / "copy.txt";
  ASSERT_EQ(get("MYLIB/QTXTSRC(AB)", copy, kDataOnly | 0x10000000), kAdeOk);
  const fs::path own = local_ / "own.txt";
  writeFile(own, "x\n");
  const char* names[] = {".LRECL", ".RECFM", nullptr};
  const char* values[] = {"80", ""};
  const std::uint16_t lengths[] = {3, 1};
  ASSERT_EQ(PRXSetEAs(own.c_str(), names, values, lengths, nullptr), 0);
  struct Case {
    fs::path file;
    std::string format;
  } cases[] = {{copy, "RECFM=F LRECL=92 BLKSZ=4096"}, {own, "LRECL=80"}, {local_ / "ab", ""}};
  writeFile(local_ / "ab", "");
  for (const Case& c : cases) {
    ASSERT_EQ(put(c.file, "MYLIB/QTXTSRC(AB)", kDataOnly), kAdeOk);
    Bytes expected = {0, 1, 0, 3, 0, 0, 4, 0, 0};
    for (const std::string& text : {std::string("MYLIB/QTXTSRC(AB)"), c.format}) {
      const Bytes host = ebcdic(text);
      expected.insert(expected.end(), {0, static_cast<std::uint8_t>(host.size())});
      expected.insert(expected.end(), host.begin(), host.end());
    }
    expected.insert(expected.end(), {0, 0});
    EXPECT_EQ(variants_->daemon().requests().back(), expected) << c.format;
  }
}

TEST_P(DaemonTransferTest, AnAliasThatIsNotSetUpEndsWithItsState) {
  XCB& xcb = SMSDLGactive(kServed)->xcb;
  xcb.hostCcsid = 0;
  xcb.setupState = 5;
  const fs::path file = local_ / "ab.txt";
  writeFile(file, "x\n");
  // The member name cannot be translated for an alias without a host CCSID: nothing goes out.
  const auto sent = variants_->daemon().sends().size();
  EXPECT_NE(get("MYLIB/QTXTSRC(AB)", file, kDataOnly), kAdeOk);
  EXPECT_NE(put(file, "MYLIB/QTXTSRC(AB)", kDataOnly), kAdeOk);
  EXPECT_EQ(variants_->daemon().sends().size(), sent);
  EXPECT_EQ(readFile(file), "x\n");
  EXPECT_EQ(records("AB"), (std::vector<Bytes>{ebcdic("A"), ebcdic("B")}));
}

INSTANTIATE_TEST_SUITE_P(Daemon, DaemonTransferTest, ::testing::Values(kDaemonVariant));

}  // namespace
}  // namespace merl::request
