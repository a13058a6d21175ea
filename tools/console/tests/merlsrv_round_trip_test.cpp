// MERLSRV GET and PUT end to end, MERLSRV as a process of its own, over both variants to the
// simulated host: its STRMERL jobs behind a running workstation daemon (classic), and the
// daemon's own aliases for it, whose requests the daemon's workers carry out with host program
// calls (daemon-served). Each row of the table, on each variant, is a member with awkward content:
// after GET the local file holds exactly the bytes an independent conversion (iconv) makes of its
// records; a PUT of the untouched file leaves the host's records as they were, byte for byte with
// their sequence numbers and dates; a second GET gives the same file; an edited file lands as
// exactly its records.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "common/daemon_blocks.h"
#include "hostsim/base/data_files.h"
#include "hostsim/files/source_member.h"
#include "platform/named/named_file_mapping.h"
#include "platform/testing/scoped_env.h"
#include "platform/testing/test_directory.h"
#include "platform/testing/wait_until.h"
#include "registry/ktxccdlg.h"
#include "request/testing/member_host.h"
#include "request/testing/served_aliases.h"
#include "request/testing/translation_fixture.h"
#include "tools/console/tests/merlsrv_run.h"
#include "tools/console/tests/merlsrv_variants.h"

namespace merl::hostsim {
// A record in failure messages: number, date and data bytes in hex.
void PrintTo(const SourceRecord& r, std::ostream* out) {
  *out << r.sequence << "/" << r.date << ":";
  for (std::uint8_t b : r.data) *out << " " << std::hex << int{b} << std::dec;
}
}  // namespace merl::hostsim

namespace merl::console {
namespace {

namespace fs = std::filesystem;
using hostsim::SourceRecord;
using merl::testing::readFile;
using merl::testing::writeFile;
using request::testing::iconvText;
using request::testing::MemberHost;
using testing::kVariants;
using testing::serverOf;
using testing::Variant;
using testing::variantName;
using Bytes = std::vector<std::uint8_t>;

Bytes hostBytes(const std::string& utf8) { return MemberHost::text(utf8); }
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Today's date as the host gives it to the records it numbers (YYMMDD, UTC).
std::uint32_t today() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  ::gmtime_r(&t, &tm);
  return static_cast<std::uint32_t>((tm.tm_year % 100) * 10000 + (tm.tm_mon + 1) * 100 +
                                    tm.tm_mday);
}

std::string digits(const SourceRecord& r) {
  char text[16];
  std::snprintf(text, sizeof text, "%06u%06u", r.sequence, r.date);
  return text;
}

// How a row's records look on the workstation.
enum class Form {
  kTagged,      // sequence number and date before the data, translated
  kNotag,       // the data alone, translated
  kDoubleByte,  // tagged, translated for code page 932 with the markers of the double-byte runs
  kBinary,      // the data alone, untranslated, no line ends
};

// The workstation bytes of one record's host bytes, converted independently of the system.
std::string workstationData(const Bytes& data, Form form) {
  const std::string host(data.begin(), data.end());
  if (form == Form::kBinary) return host;
  if (form != Form::kDoubleByte) return iconvText("CP037", "CP1252", host);
  // Single-byte stretches through CCSID 5035's single-byte half; each run between the shift
  // characters through its double-byte half, its shifts standing on as the markers 0x1E, 0x1F.
  std::string out;
  std::size_t at = 0;
  while (at < host.size()) {
    const std::size_t so = host.find('\x0E', at);
    out += iconvText("CP939", "CP932", host.substr(at, so - at));
    if (so == std::string::npos) break;
    const std::size_t si = host.find('\x0F', so);
    out += '\x1E' + iconvText("CP939", "CP932", host.substr(so, si - so + 1)) + '\x1F';
    at = si + 1;
  }
  return out;
}

std::string expectedFile(const std::vector<SourceRecord>& records, Form form) {
  std::string out;
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (i > 0 && form != Form::kBinary) out += '\n';
    if (form == Form::kTagged || form == Form::kDoubleByte) out += digits(records[i]);
    out += workstationData(records[i].data, form);
  }
  return out;
}

struct Row {
  const char* name;  // the member, in MYLIB/QTXTSRC
  std::vector<SourceRecord> records;
  Form form = Form::kTagged;
};

std::vector<Row> rows() {
  const Bytes blanks40(40, 0x40);
  const Bytes dbcs = {0x0E, 0x45, 0x41, 0x45, 0x42, 0x0F};  // two double-byte characters
  return {
      {"BLANKS",
       {{100, 230101, hostBytes("NONE")},
        {200, 230101, hostBytes("ONE ")},
        {300, 230102, hostBytes("FORTY") + blanks40},
        {400, 230102, hostBytes("     ")}}},
      {"SUBST",
       {{100, 991231, hostBytes("A") + Bytes{0x3F} + hostBytes("B")},
        {200, 101, hostBytes("END") + Bytes{0x3F}}}},
      {"DBCS",
       {{100, 230101, hostBytes("A") + dbcs + hostBytes("B")},
        {200, 230101, dbcs},
        {300, 230101, hostBytes("X") + dbcs}},
       Form::kDoubleByte},
      {"EMPTY", {}},
      {"LONGEST", {{100, 230101, Bytes(4093 - 12, 0xC1)}, {200, 230101, hostBytes("AFTER")}}},
      {"NOTAG",
       {{100, today(), hostBytes("FIRST  ")}, {200, today(), hostBytes("SECOND")}},
       Form::kNotag},
      // A binary copy has no line ends, so the member is one record; its upload is numbered
      // by the host.
      {"BINARY",
       {{100, today(), Bytes{0x00, 0x0E, 0x3F, 0x25, 0x0D, 0x0A, 0x1A, 0x0D, 0xFF}}},
       Form::kBinary},
  };
}

std::vector<std::string> merlsrvOptions(Form form) {
  if (form == Form::kNotag) return {"(NOTAG"};
  if (form == Form::kBinary) return {"(BINARY", "NOTAG"};
  return {};
}

void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

class RoundTrip : public ::testing::TestWithParam<std::tuple<Variant, Row>> {
 protected:
  void SetUp() override {
    // A double-byte row runs on a workstation of code page 932: the daemon, which records the
    // code page of the servers it registers, and MERLSRV.
    if (row().form == Form::kDoubleByte) page_.emplace("MERL_ANSI_CODEPAGE", "932");
    testing::freshTmpDir();
    local_ = merl::testing::freshTestDirectory("local-");
    for (const Row& row : rows()) host_.seed(member(row), row.records);
    ASSERT_TRUE(host_.start()) << host_.failure();
  }
  static Variant variant() { return std::get<Variant>(GetParam()); }
  static const Row& row() { return std::get<Row>(GetParam()); }
  static const char* server() { return serverOf(variant(), row().form == Form::kDoubleByte); }
  static std::string member(const Row& row) {
    return std::string("MYLIB/QTXTSRC(") + row.name + ")";
  }
  testing::MerlsrvRun get(const Row& row, const fs::path& file) {
    std::vector<std::string> args{"GET", server(), member(row), file.string()};
    for (auto& o : merlsrvOptions(row.form)) args.push_back(o);
    return testing::runMerlsrv(args);
  }
  testing::MerlsrvRun put(const Row& row, const fs::path& file, bool replace = false) {
    std::vector<std::string> args{"PUT", server(), file.string(), member(row)};
    if (row.form == Form::kBinary || replace) args.push_back("(");
    if (row.form == Form::kBinary) args.push_back("BINARY");
    if (replace) args.push_back("REPLACE");
    return testing::runMerlsrv(args);
  }

  std::optional<merl::testing::ScopedEnv> page_;
  MemberHost host_;
  fs::path local_;
};

TEST_P(RoundTrip, GetPutGetKeepsEveryByteAndAnEditLandsAsItsRecords) {
  const Row& row = this->row();
  const fs::path file = local_ / "copy";
  const auto first = get(row, file);
  ASSERT_EQ(first.status, 0) << ::testing::PrintToString(first.lines);
  const std::string got = readFile(file);
  EXPECT_EQ(got, expectedFile(row.records, row.form));
  if (variant() == Variant::kServed) {
    // The daemon set the alias up for the request: signed on, the CCSID of the user's jobs.
    const ActTabEntry* entry = SMSDLGactive(server());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->xcb.hostCcsid, row.form == Form::kDoubleByte ? 5035u : 37u);
  }

  const auto untouched = put(row, file);
  ASSERT_EQ(untouched.status, 0) << ::testing::PrintToString(untouched.lines);
  EXPECT_EQ(host_.records(member(row)), row.records);

  const auto second = get(row, file);
  ASSERT_EQ(second.status, 0) << ::testing::PrintToString(second.lines);
  EXPECT_EQ(readFile(file), got);
  EXPECT_TRUE(testing::errorLog().empty()) << ::testing::PrintToString(testing::errorLog());

  if (row.form == Form::kBinary) return;  // a binary copy has no lines to edit
  // The first line changed (its number and date kept), one line appended without a number.
  std::vector<SourceRecord> edited = row.records;
  const Bytes changed = hostBytes("CHANGED");
  std::string text = got;
  if (edited.empty()) {
    text = "";
  } else {
    const std::size_t end = text.find('\n');
    text = (row.form == Form::kNotag ? "" : digits(edited[0])) + "CHANGED" +
           (end == std::string::npos ? "" : text.substr(end));
    edited[0].data = changed;
  }
  text += (text.empty() ? "" : "\n") + std::string("APPENDED");
  edited.push_back({hostsim::followingSequence(edited.empty() ? 0 : edited.back().sequence),
                    today(), hostBytes("APPENDED")});
  // Saved with either line end, the edit puts the same records. (The second upload replaces
  // the first one's member, which has a newer stamp than the copy.)
  for (const char* lineEnd : {"\n", "\r\n"}) {
    std::string saved;
    for (char c : text) c == '\n' ? saved += lineEnd : saved += c;
    writeFile(file, saved);
    const auto edit = put(row, file, lineEnd == std::string("\r\n"));
    ASSERT_EQ(edit.status, 0) << ::testing::PrintToString(edit.lines);
    EXPECT_EQ(host_.records(member(row)), edited)
        << "line end " << ::testing::PrintToString(lineEnd);
  }
}

INSTANTIATE_TEST_SUITE_P(Members, RoundTrip,
                         ::testing::Combine(::testing::ValuesIn(kVariants),
                                            ::testing::ValuesIn(rows())),
                         [](const auto& info) {
                           return variantName(std::get<Variant>(info.param)) + "_" +
                                  std::get<Row>(info.param).name;
                         });

// The failures and the interruptions of a transfer, with the processes of the workstation.
class MerlsrvEndToEnd : public ::testing::Test {
 protected:
  static constexpr const char* kSource = "MYLIB/QTXTSRC(SOURCE)";
  static constexpr const char* kLarge = "MYLIB/QTXTSRC(LARGE)";
  static constexpr std::size_t kLargeRecords = 125000;  // of 80 bytes: 10 MB
  // How long a transfer of the large member may take to get going: only a transfer that broke
  // takes this long; its host reads and converts the whole member before the first piece, half a
  // minute and more on a busy machine.
  static constexpr auto kUnderWayBound = std::chrono::minutes(3);

  void SetUp() override {
    testing::freshTmpDir();
    local_ = merl::testing::freshTestDirectory("local-");
    host_.seed(kSource, source_);
  }
  void start() { ASSERT_TRUE(host_.start()) << host_.failure(); }
  void seedLarge() {
    std::vector<SourceRecord> records;
    for (std::size_t i = 0; i < kLargeRecords; ++i)
      records.push_back({static_cast<std::uint32_t>(i % 999999 + 1), 230101, Bytes(80, 0xC1)});
    host_.seed(kLarge, records);
  }
  // A file of the large member's size with other data.
  fs::path largeFile() {
    const fs::path file = local_ / "large.txt";
    std::ofstream out(file, std::ios::binary);
    for (std::size_t i = 0; i < kLargeRecords; ++i)
      out << (i > 0 ? "\n" : "") << std::string(80, 'Z');
    return file;
  }
  // The named objects that exist: the files of MERL_SHM_DIR that a living process holds (a file
  // nobody holds is no object; the next open of its name removes it).
  static std::set<std::string> liveObjects() {
    std::set<std::string> live;
    for (const auto& entry : fs::directory_iterator(std::getenv("MERL_SHM_DIR"))) {
      const int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) continue;
      if (::flock(fd, LOCK_EX | LOCK_NB) != 0) live.insert(entry.path().filename());
      ::close(fd);
    }
    return live;
  }

  // Waits until the transfer of MERLSRV `client` on the daemon-served `served` is under way. A
  // read: the client's reply block of the member's download is there (named after its thread,
  // the program's only one) while a request worker runs for the alias; a write: an upload worker
  // writes a piece into the host's upload space (the alias's busy marker is there before the
  // final request has begun).
  static bool servedTransferUnderWay(const char* served, const std::string& kind, pid_t client) {
    const auto exists = [](const std::string& name) {
      std::error_code ec;
      return named::NamedFileMapping::open(name, ec).valid();
    };
    return merl::testing::waitUntil(
        [&] {
          const ActTabEntry* entry = SMSDLGactive(served);
          if (entry == nullptr) return false;
          const XCB& xcb = entry->xcb;
          if (kind == "Read")
            return __atomic_load_n(&xcb.workerBusy, __ATOMIC_ACQUIRE) != 0 &&
                   exists(daemonblocks::replyBlockName(served, static_cast<std::uint32_t>(client),
                                                       "VDEGETFILE"));
          return __atomic_load_n(&xcb.putActive, __ATOMIC_ACQUIRE) == 0 &&
                 exists(daemonblocks::busyMarkerName(xcb.aliasThread));
        },
        kUnderWayBound);
  }
  // The large member as a GET writes it: each record's sequence number and date, then its data.
  static std::string largeText() {
    std::string text;
    for (std::size_t i = 0; i < kLargeRecords; ++i) {
      char prefix[16];
      std::snprintf(prefix, sizeof prefix, "%06zu230101", i % 999999 + 1);
      text.append(i > 0 ? "\n" : "").append(prefix).append(80, 'A');
    }
    return text;
  }

  const std::vector<SourceRecord> source_{{100, 230101, hostBytes("LINE ONE")},
                                          {200, 230101, hostBytes("LINE TWO")}};
  MemberHost host_;
  fs::path local_;
};

// The same on both variants: the request library takes the daemon-served variant for an alias the
// daemon serves itself.
class OnEitherVariant : public MerlsrvEndToEnd, public ::testing::WithParamInterface<Variant> {
 protected:
  static const char* server() { return serverOf(GetParam()); }
  // Waits until the transfer of MERLSRV `client` is under way: the daemon relays requests of
  // that kind ("Read", "Write") to the host job (classic); servedTransferUnderWay on the
  // daemon-served variant.
  bool transferUnderWay(const std::string& kind, pid_t client) {
    if (GetParam() == Variant::kServed) return servedTransferUnderWay(server(), kind, client);
    // Well into the member's records, past the requests before them: 20 more of the kind.
    const std::string request = "Server request (" + kind + ",";
    const auto texts = host_.relay().trace("SrvRequestHandler");
    const auto before = std::count_if(texts.begin(), texts.end(), [&](const std::string& text) {
      return text.starts_with(request);
    });
    return host_.relay().waitForTrace("SrvRequestHandler", request, kUnderWayBound,
                                      static_cast<std::size_t>(before) + 20);
  }
};

INSTANTIATE_TEST_SUITE_P(Variants, OnEitherVariant, ::testing::ValuesIn(kVariants),
                         [](const auto& info) { return variantName(info.param); });

TEST_P(OnEitherVariant, APutAfterAChangeOnTheHostIsRefusedUntilReplaced) {
  start();
  const fs::path file = local_ / "source.txt";
  ASSERT_EQ(testing::runMerlsrv({"GET", server(), kSource, file.string()}).status, 0);
  ASSERT_EQ(host_.changeAsAnotherJob(kSource, {"OTHER JOB"}), 0);
  const std::string changed = host_.stamp(kSource);
  writeFile(file, "000100230101MINE\n000200230101TWO");

  const auto refused = testing::runMerlsrv({"PUT", server(), file.string()});
  EXPECT_EQ(refused.status, 1);
  const auto log = testing::errorLog();
  ASSERT_EQ(log.size(), 2u) << ::testing::PrintToString(log);
  EXPECT_EQ(log[1].substr(0, 7), "KTX2057");
  EXPECT_EQ(host_.stamp(kSource), changed);

  const auto replaced = testing::runMerlsrv({"PUT", server(), file.string(), "(", "REPLACE"});
  EXPECT_EQ(replaced.status, 0) << ::testing::PrintToString(replaced.lines);
  EXPECT_EQ(host_.records(kSource), (std::vector<SourceRecord>{{100, 230101, hostBytes("MINE")},
                                                               {200, 230101, hostBytes("TWO")}}));
}

TEST_P(OnEitherVariant, AnEmptyLastRecordOfADataOnlyCopyDoesNotComeBack) {
  // The copy joins the records by "\n", so an empty last record is the line end after "TWO";
  // an upload takes a line end at the file's end as the end of the last line, not as the start
  // of another: the member comes back with two records.
  host_.seed(
      "MYLIB/QTXTSRC(TAIL)",
      {{100, today(), hostBytes("ONE")}, {200, today(), hostBytes("TWO")}, {300, today(), {}}});
  start();
  const fs::path file = local_ / "tail.txt";
  ASSERT_EQ(
      testing::runMerlsrv({"GET", server(), "MYLIB/QTXTSRC(TAIL)", file.string(), "(NOTAG"}).status,
      0);
  EXPECT_EQ(readFile(file), "ONE\nTWO\n");
  ASSERT_EQ(testing::runMerlsrv({"PUT", server(), file.string()}).status, 0);
  EXPECT_EQ(host_.records("MYLIB/QTXTSRC(TAIL)"),
            (std::vector<SourceRecord>{{100, today(), hostBytes("ONE")},
                                       {200, today(), hostBytes("TWO")}}));
}

TEST_P(OnEitherVariant, TwoGetsOfOneServerAtOnceBothSucceed) {
  host_.seed("MYLIB/QTXTSRC(SECOND)", {{100, 230101, hostBytes("SECOND MEMBER")}});
  start();
  const fs::path one = local_ / "one.txt", two = local_ / "two.txt";
  merl::testing::CommandProcess first("MERLSRV", {"GET", server(), kSource, one});
  merl::testing::CommandProcess second("MERLSRV", {"GET", server(), "MYLIB/QTXTSRC(SECOND)", two});
  for (auto* process : {&first, &second}) {
    const int status = process->wait(std::chrono::minutes(2));
    std::vector<std::string> lines;
    while (auto line = process->readLine(std::chrono::seconds(1))) lines.push_back(*line);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << ::testing::PrintToString(lines);
  }
  EXPECT_TRUE(testing::errorLog().empty()) << ::testing::PrintToString(testing::errorLog());
  EXPECT_EQ(readFile(one), "000100230101LINE ONE\n000200230101LINE TWO");
  EXPECT_EQ(readFile(two), "000100230101SECOND MEMBER");
}

TEST_P(OnEitherVariant, PlainDoubleByteTextPutsAsItsMarkedForm) {
  // Shift-JIS as an editor saves it has no markers beside its double-byte runs; the host gets
  // the same text as from the marked form, its shift characters supplied by the conversion.
  merl::testing::ScopedEnv page("MERL_ANSI_CODEPAGE", "932");
  start();
  const char* doubleByte = serverOf(GetParam(), true);
  const Bytes expected = hostBytes("A") + Bytes{0x0E, 0x44, 0x81, 0x0F} + hostBytes("B");
  const struct {
    const char* member;
    std::string text;
  } files[] = {{"MYLIB/QTXTSRC(PLAIN)",
                "A\x82\xA0"
                "B"},
               {"MYLIB/QTXTSRC(MARKED)",
                "A\x1E\x82\xA0\x1F"
                "B"}};
  for (const auto& f : files) {
    const fs::path file = local_ / "dbcs.txt";
    writeFile(file, f.text);
    const auto run = testing::runMerlsrv({"PUT", doubleByte, file.string(), f.member});
    ASSERT_EQ(run.status, 0) << f.member << " " << ::testing::PrintToString(run.lines);
    const auto records = host_.records(f.member);
    ASSERT_TRUE(records && records->size() == 1u) << f.member;
    EXPECT_EQ(records->front().data, expected) << f.member;
  }
}

TEST_P(OnEitherVariant, AClientKilledInATransferChangesNothingAndTheNextOnesGoThrough) {
  seedLarge();
  start();
  const fs::path copy = local_ / "copy.txt";
  // A first transfer, so that what the daemon makes once for a host (its connection's objects on
  // the daemon-served variant) is there before.
  ASSERT_EQ(testing::runMerlsrv({"GET", server(), kSource, copy.string()}).status, 0);
  const auto before = host_.records(kLarge);
  const std::string stamp = host_.stamp(kLarge);
  const std::set<std::string> objects = liveObjects();
  const fs::path file = largeFile();
  const struct {
    const char* kind;  // what the client is doing when it is killed
    std::vector<std::string> words;
  } cases[] = {
      {"Write", {"PUT", server(), file.string(), kLarge}},
      {"Read", {"GET", server(), kLarge, (local_ / "large.txt").string()}},
  };
  for (const auto& c : cases) {
    {
      merl::testing::CommandProcess client("MERLSRV", c.words);
      ASSERT_TRUE(transferUnderWay(c.kind, client.pid())) << c.kind;
      client.signal(SIGKILL);
      client.wait(std::chrono::seconds(30));
    }
    // What the dead client left is ended: the host job stays and the next clients' transfers
    // are whole. The records a dead client sent never become the member.
    for (int call = 0; call < 2; ++call) {
      std::filesystem::remove(copy);
      const auto next = testing::runMerlsrv({"GET", server(), kSource, copy.string()});
      EXPECT_EQ(next.status, 0) << c.kind << ::testing::PrintToString(next.lines);
      EXPECT_EQ(readFile(copy), "000100230101LINE ONE\n000200230101LINE TWO") << c.kind;
    }
    EXPECT_NE(SMSDLGactive(server()), nullptr) << c.kind;
    EXPECT_EQ(host_.stamp(kLarge), stamp) << c.kind;
    EXPECT_EQ(host_.records(kLarge), before) << c.kind;
    for (const std::string& object : liveObjects())
      EXPECT_TRUE(objects.count(object)) << c.kind << " " << object;
  }
}

TEST_P(OnEitherVariant, ADaemonKilledDuringAGetEndsTheGetWithAMessage) {
  seedLarge();
  start();
  merl::testing::CommandProcess get("MERLSRV",
                                    {"GET", server(), kLarge, (local_ / "large.txt").string()});
  ASSERT_TRUE(transferUnderWay("Read", get.pid()));
  ::kill(host_.relay().daemonPid(), SIGKILL);
  const auto started = std::chrono::steady_clock::now();
  const auto message = get.readLine(std::chrono::minutes(2));
  const int status = get.wait(std::chrono::minutes(2));
  ASSERT_TRUE(message.has_value());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  // The classic variant's channel lost its server end: the message says the connection was lost.
  const auto log = testing::errorLog();
  ASSERT_EQ(log.size(), 2u) << ::testing::PrintToString(log);
  if (GetParam() == Variant::kClassic) {
    EXPECT_EQ(log[1].substr(0, 7), "KTX2022") << log[1];
  }
  std::cout << "MERLSRV ended "
            << std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now() - started)
                   .count()
            << " ms after the daemon was killed: " << *message << "\n";
}

// The host killed under a daemon-served alias: what MERLSRV asks for then ends within seconds
// with a message about the host connection, and once the host is back the alias reaches it again:
// the next GET opens a fresh connection, and a LIST once the host is gone again ends too.
TEST_F(MerlsrvEndToEnd, AHostKilledDuringAServedGetEndsItTheNextGetIsWholeAndAListEnds) {
  const char* served = request::testing::MemberHost::kServedServer;
  seedLarge();
  start();
  // Waits for the end of MERLSRV `client` (started when `started`): it ends within the common
  // bound, without waiting out a time-out, with status 1 and a message (standard output and
  // error) that holds `said`.
  const auto endsSoonSaying = [](merl::testing::CommandProcess& client,
                                 std::chrono::steady_clock::time_point started,
                                 const std::string& said) {
    std::string output;
    while (auto line = client.readLine(std::chrono::minutes(2))) output += *line + "\n";
    const int status = client.wait(std::chrono::minutes(2));
    EXPECT_LT(std::chrono::steady_clock::now() - started, merl::testing::kWaitBound) << output;
    EXPECT_NE(output.find(said), std::string::npos)
        << output
        << ::testing::PrintToString(testing::readLines(merlHome() / "NVKCOM/GWQCERRS.LOG"));
    ASSERT_TRUE(WIFEXITED(status)) << output;
    EXPECT_EQ(WEXITSTATUS(status), 1) << output;
  };
  const fs::path file = local_ / "large.txt";
  {
    SCOPED_TRACE("the GET under way");
    merl::testing::CommandProcess get("MERLSRV", {"GET", served, kLarge, file.string()}, true);
    ASSERT_TRUE(servedTransferUnderWay(served, "Read", get.pid()));
    ASSERT_NE(host_.relay().signalHost(SIGKILL), -1);
    endsSoonSaying(get, std::chrono::steady_clock::now(),
                   "E The connection to the host server was lost.");
  }
  ASSERT_TRUE(host_.relay().restartHost()) << host_.failure();
  const auto again = testing::runMerlsrv({"GET", served, kLarge, file.string()});
  EXPECT_EQ(again.status, 0) << ::testing::PrintToString(again.lines);
  EXPECT_TRUE(readFile(file) == largeText()) << "the GET after the host came back is not whole";
  {
    SCOPED_TRACE("a LIST, answered in the host user space, while the host is down");
    ASSERT_NE(host_.relay().signalHost(SIGKILL), -1);
    const auto started = std::chrono::steady_clock::now();
    merl::testing::CommandProcess list("MERLSRV", {"LIST", served, "mylib/qtxtsrc(*all)"}, true);
    endsSoonSaying(list, started, "refused the connection");
  }
}

// The host killed under a daemon-served PUT: the PUT says that the connection was lost and that
// the member's state is not known, once; the next GET, the host still down, says that the alias
// could not be set up and why, once.
TEST_F(MerlsrvEndToEnd, AHostKilledDuringAServedPutSaysSoAndTheNextGetSaysWhy) {
  const char* served = MemberHost::kServedServer;
  seedLarge();
  start();
  const fs::path file = largeFile();
  const fs::path copy = local_ / "copy.txt";
  // The alias is set up before: the busy marker that shows the PUT under way is its upload's.
  ASSERT_EQ(testing::runMerlsrv({"GET", served, kSource, copy.string()}).status, 0);
  {
    merl::testing::CommandProcess put("MERLSRV", {"PUT", served, file.string(), kLarge}, true);
    ASSERT_TRUE(servedTransferUnderWay(served, "Write", put.pid()));
    ASSERT_NE(host_.relay().signalHost(SIGKILL), -1);
    std::vector<std::string> lines;
    while (auto line = put.readLine(std::chrono::minutes(2))) lines.push_back(*line);
    const int status = put.wait(std::chrono::minutes(2));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_EQ(lines, std::vector<std::string>{
                         "E The connection to the host server was lost during the put: whether "
                         "the host member \"" +
                         std::string(kLarge) + "\" was changed is not known."});
  }
  const auto get = testing::runMerlsrv({"GET", served, kSource, copy.string()}, true);
  EXPECT_EQ(get.status, 1);
  EXPECT_EQ(get.lines,
            (std::vector<std::string>{
                "E The daemon did not set up the server \"" + std::string(served) + "\".",
                "The host system " + std::string(served) +
                    " refused the connection. Check that its host servers are "
                    "started."}));
}

// A daemon-served host that went down after the alias was set up: the next GET says that the
// connection was lost, and why, once each; so does the one after it.
TEST_F(MerlsrvEndToEnd, AServedHostThatWentDownIsSaidOnceByEachGet) {
  const char* served = MemberHost::kServedServer;
  start();
  const fs::path copy = local_ / "copy.txt";
  ASSERT_EQ(testing::runMerlsrv({"GET", served, kSource, copy.string()}).status, 0);
  ASSERT_NE(host_.relay().signalHost(SIGKILL), -1);
  for (int get = 0; get < 2; ++get) {
    const auto run = testing::runMerlsrv({"GET", served, kSource, copy.string()}, true);
    EXPECT_EQ(run.status, 1) << get;
    // The request fails as the host connection was lost; why is said once, by the run-time
    // library of MERLSRV, which cannot reach the host either.
    const auto count = [&](const std::string& text) {
      return static_cast<std::size_t>(std::count_if(
          run.lines.begin(), run.lines.end(),
          [&](const std::string& line) { return line.find(text) != std::string::npos; }));
    };
    const std::size_t why = count("The host system " + std::string(served) +
                                  " refused the connection. Check that its host servers are "
                                  "started.");
    EXPECT_EQ(count("E The connection to the host server was lost."), 1u) << get;
    EXPECT_EQ(why, 1u) << get;
    EXPECT_EQ(run.lines.size(), 2u) << get << ::testing::PrintToString(run.lines);
  }
}

// A STRMERL host job that drops its connection before it answers: a GET says that the connection
// was lost, not that there is no more data; a PUT also says that the member's state is not known.
TEST_F(MerlsrvEndToEnd, AHostJobThatDropsItsConnectionBeforeItAnswersIsSaidToBeLost) {
  const char* server = MemberHost::kServer;
  hostsim::writeAtomically(host_.dir() / "faults",
                           std::string("job=") + server + " drop-after=0\n");
  start();
  const fs::path copy = local_ / "copy.txt";
  writeFile(copy, "LINE ONE\n");
  const struct {
    std::vector<std::string> words;
    std::string said;
  } cases[] = {
      {{"GET", server, kSource, copy.string()}, "E The connection to the host server was lost."},
      {{"PUT", server, copy.string(), kSource},
       "E The connection to the host server was lost during the put: whether the host member \"" +
           std::string(kSource) + "\" was changed is not known."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words.front());
    // The job of the last case has dropped its connection: a host with a fresh one.
    if (&c != &cases[0]) {
      ASSERT_NE(host_.relay().signalHost(SIGTERM), -1);
      ASSERT_TRUE(merl::testing::waitUntil([&] { return SMSDLGactive(server) == nullptr; },
                                           merl::testing::kWaitBound));
      ASSERT_TRUE(host_.relay().restartHost()) << host_.failure();
      ASSERT_TRUE(request::testing::waitForActiveServer(server));
    }
    const auto run = testing::runMerlsrv(c.words, true);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.lines, std::vector<std::string>{c.said});
  }
}

}  // namespace
}  // namespace merl::console
