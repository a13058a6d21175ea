// The language services end to end over both variants to the simulated host: its STRMERL jobs
// behind a running workstation daemon (classic), and the daemon's own alias, whose requests the
// daemon carries out with calls of the host's request programs (daemon-served). The host logs
// what it receives, so that an answer from the shadow-file cache shows itself by adding nothing
// to the log. The cache lives in a directory of the test.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "common/daemon_blocks.h"
#include "platform/testing/scoped_env.h"
#include "platform/testing/test_directory.h"
#include "platform/testing/wait_until.h"
#include "registry/ktxccdlg.h"
#include "request/ktxcreq.h"
#include "request/testing/member_host.h"

namespace merl::request {
namespace {

namespace fs = std::filesystem;
using testing::MemberHost;

constexpr std::uint32_t kUseCache = 0x10;
constexpr std::uint32_t kRefresh = 0x80;
constexpr std::uint32_t kCached = 1 | kUseCache;

struct Variant {
  const char* name;
  const char* server;
  const char* keyHead;  // how the server's cache keys begin: its name, host, CCSID and code page
};
const Variant kVariants[] = {{"classic", MemberHost::kServer, "MERLHOST/SIMHOST 37 1252 "},
                             {"served", MemberHost::kServedServer, "SRVALICE/SRVALICE 37 1252 "}};
void PrintTo(const Variant& variant, std::ostream* out) { *out << variant.name; }

std::string fileText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The NUL-terminated text of a fixed field.
std::string field(const char* text, std::size_t size) { return {text, ::strnlen(text, size)}; }

std::string trimmed(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

EditWordInput editWord(const std::string& text) {
  EditWordInput input{};
  input.value1 = 1;
  input.value2 = 2;
  input.value3 = 3;
  std::memset(input.text, ' ', sizeof input.text);
  std::memcpy(input.text, text.data(), text.size());
  input.last = 'X';
  return input;
}

RsstInput rsstInput(RecData* recData, std::uint32_t limit, const std::string& text) {
  RsstInput input{};
  input.recData = recData;
  input.limit = limit;
  input.value = 7;
  std::memset(input.text, ' ', sizeof input.text);
  std::memcpy(input.text, text.data(), text.size());
  return input;
}

// A host with members in two libraries of the job's list, a device-file table and a database
// file, started with `faults` (fault rules, one a line) and logging what it receives.
class LanguageHost {
 public:
  explicit LanguageHost(const std::string& faults = {}) {
    host_.seed("MYLIB/QRPGSRC(HELLO)", {{100, 230101, MemberHost::text("C  HELLO")}}, "RPG");
    fs::create_directories(host_.dir() / "libraries/QGPL/QCLSRC");
    host_.seed("QGPL/QCLSRC(START)",
               {{100, 230101, MemberHost::text("PGM")}, {200, 230101, MemberHost::text("ENDPGM")}},
               "CLP");
    std::ofstream(host_.dir() / "libraries/QGPL/QCLSRC/source.conf")
        << "rcdlen 92\nmember START Start the day\n";
    writeDeviceFiles("MYLIB DSPF1 1920 25\nQGPL PRTF1 132 3\n");
    const fs::path orders = host_.dir() / "libraries/MYLIB/ORDERS";
    fs::create_directories(orders);
    std::ofstream(orders / "file.conf") << "record-length 20\nkey 0 4 unique\n";
    std::ofstream records(orders / "records", std::ios::binary);
    for (const char* key : {"0001", "0002", "0003"})
      records << '\1' << key << std::string(16, ' ');
    records.close();
    if (!faults.empty()) std::ofstream(host_.dir() / "faults") << faults;
    started_ = host_.start({}, true, {"--log", log_.string()});
  }

  bool started() const { return started_; }
  std::string failure() const { return host_.failure(); }
  MemberHost& host() { return host_; }
  const fs::path& cache() const { return cache_; }

  void writeDeviceFiles(const std::string& lines) {
    std::ofstream(host_.dir() / "devicefiles") << lines;
  }
  // The requests the host has received so far, on any of its servers and jobs.
  std::size_t received() const {
    const std::string log = fileText(log_);
    std::size_t count = 0;
    for (std::size_t at = 0; (at = log.find(" received ", at)) != std::string::npos; ++at) ++count;
    return count;
  }

 private:
  fs::path cache_ = merl::testing::freshTestDirectory("langcache-");
  merl::testing::ScopedEnv cacheDir_{"MERLCACHEDIR", cache_.c_str()};
  MemberHost host_;
  fs::path log_ = host_.dir().parent_path() / "host.log";
  bool started_ = false;
};

class LanguageServicesTest : public ::testing::TestWithParam<Variant> {
 protected:
  void SetUp() override { ASSERT_TRUE(host_.started()) << host_.failure(); }
  const char* server() const { return GetParam().server; }
  // The requests the host has received so far, once the daemon's worker of the server has ended
  // what it does after handing over an answer (it takes the product library out of the job's
  // list again): the alias's busy marker is odd, or gone, when its work has ended.
  std::size_t hostRequests() const {
    const ActTabEntry* entry = SMSDLGactive(server());
    if (entry != nullptr && entry->xcb.aliasThread != 0) {
      const std::string name = merl::daemonblocks::busyMarkerName(entry->xcb.aliasThread);
      merl::testing::waitUntil(
          [&] {
            void* marker = VDEGetNamedSharedMem(name.c_str());
            const bool ended =
                marker == nullptr || *static_cast<const std::uint32_t*>(marker) % 2 != 0;
            VDEFreeNamedSharedMem(marker);
            return ended;
          },
          merl::testing::kWaitBound);
    }
    return host_.received();
  }
  // A control-file line of the variant's server: the id, the kind, the rest of the key, and a
  // kept value where one is given.
  std::string entry(const char* id, int kind, const std::string& key,
                    const std::string& value = {}) const {
    const std::string full = GetParam().keyHead + key;
    char head[32];
    std::snprintf(head, sizeof head, "%s %02d %03zu", id, kind, full.size());
    std::string line = head + full;
    if (!value.empty()) {
      std::snprintf(head, sizeof head, " %03zu", value.size());
      line += head + value;
    }
    return line + "\n";
  }

  LanguageHost host_;
};

TEST_P(LanguageServicesTest, TheObjectCheckAsTheEditorMakesIt) {
  const ObjectTypeKey load{2, 12, 3, 1};
  CHKOUT chkout;
  std::memset(&chkout, 0x7F, sizeof chkout);
  ASSERT_EQ(VDECheckObject(server(), "*ALLLIBL/QCLSRC(START)", &load, &chkout, 1), 0);
  // Found in the second library of the job's list.
  EXPECT_EQ(field(chkout.names[0], 11), "QGPL");
  EXPECT_EQ(field(chkout.names[1], 11), "QCLSRC");
  EXPECT_EQ(field(chkout.names[2], 11), "START");
  EXPECT_EQ(field(chkout.names[3], 11), "CLP");
  EXPECT_EQ(trimmed(std::string(chkout.text, sizeof chkout.text)), "Start the day");
  EXPECT_EQ(chkout.checkFlags, 0x0800);
  EXPECT_EQ(chkout.attributes, 1u << 30);

  const struct {
    const char* name;
    std::uint16_t rc;
  } cases[] = {
      {"MYLIB/QRPGSRC(HELLO)", 0},
      {"MYLIB/QRPGSRC(*)", 0},           // the file: no name check of "*"
      {"MYLIB/QRPGSRC(NOSUCH)", 295},    // the host's answer
      {"NOLIB/QRPGSRC(HELLO)", 288},
      {"MYLIB/NOFILE(HELLO)", 291},
      {"\"MY(LIB\"/QRPGSRC(HELLO)", 288},  // the quoted '(' is scanned past: the host is asked
      {"QRPGSRC(HELLO)", 295},           // no '/' before the '(': the host would have found it
      {"MYLIB/QRPGSRC(HELLO", 295},      // not closed
      {"MYLIB/QRPGSRC()", 295},
      {"MYLIB)/QRPGSRC(HELLO)", 295},
      {"MYLIB/QRPGSRC(1HELLO)", 295},    // not a host name
      {"MYLIB/QRPGSRC(HELLOWORLD1)", 295},
  };
  for (const auto& c : cases) {
    std::memset(&chkout, 0x7F, sizeof chkout);
    EXPECT_EQ(VDECheckObject(server(), c.name, &load, &chkout, 1), c.rc) << c.name;
    if (c.rc != 0) {
      // Zeroed before the check; nothing decoded from a bare refusal.
      const CHKOUT zero{};
      EXPECT_EQ(std::memcmp(&chkout, &zero, sizeof zero), 0) << c.name;
    }
  }
}

TEST_P(LanguageServicesTest, ACachedObjectCheckNeedsNoHostUntilARefresh) {
  const ObjectTypeKey load{5, 12, 3, 1};
  CHKOUT first{}, again{};
  ASSERT_EQ(VDECheckObject(server(), "MYLIB/QRPGSRC(HELLO)", &load, &first, kCached), 0);
  const std::size_t asked = hostRequests();
  ASSERT_EQ(VDECheckObject(server(), "MYLIB/QRPGSRC(HELLO)", &load, &again, kCached), 0);
  EXPECT_EQ(hostRequests(), asked);
  EXPECT_EQ(std::memcmp(&first, &again, sizeof first), 0);
  EXPECT_EQ(field(again.names[2], 11), "HELLO");
  EXPECT_EQ(field(again.names[3], 11), "RPG");

  const std::string control = fileText(host_.cache() / "KTXCACHE.");
  EXPECT_EQ(control, "V3R6M1\n" + entry("000", 5, "0003.MYLIB/QRPGSRC(HELLO)"));
  const std::string shadow = fileText(host_.cache() / "KTXCACHE.000");
  EXPECT_EQ(shadow.size(), 2u + sizeof(CHKOUT));
  EXPECT_EQ(shadow.substr(0, 2), std::string("\xB8\x00", 2));

  // The member's text changes on the host: the cache does not see it, a refresh does and keeps it.
  ASSERT_EQ(VDESetFileInfo(server(), "MYLIB/QRPGSRC(HELLO)", "Greets", 0x02000000), 0);
  ASSERT_EQ(VDECheckObject(server(), "MYLIB/QRPGSRC(HELLO)", &load, &again, kCached), 0);
  EXPECT_EQ(trimmed(std::string(again.text, sizeof again.text)), "");
  ASSERT_EQ(VDECheckObject(server(), "MYLIB/QRPGSRC(HELLO)", &load, &again, kCached | kRefresh),
            0);
  EXPECT_EQ(trimmed(std::string(again.text, sizeof again.text)), "Greets");
  EXPECT_NE(fileText(host_.cache() / "KTXCACHE.000"), shadow);
  const std::size_t refreshed = hostRequests();
  ASSERT_EQ(VDECheckObject(server(), "MYLIB/QRPGSRC(HELLO)", &load, &again, kCached), 0);
  EXPECT_EQ(trimmed(std::string(again.text, sizeof again.text)), "Greets");
  EXPECT_EQ(hostRequests(), refreshed);

  // A key the host refuses is not kept.
  EXPECT_EQ(VDECheckObject(server(), "MYLIB/QRPGSRC(NOSUCH)", &load, &again, kCached), 295);
  EXPECT_EQ(fileText(host_.cache() / "KTXCACHE.").find("NOSUCH"), std::string::npos);
}

TEST_P(LanguageServicesTest, EditWordsComeShortOrLongAndAreKeptInTheirSizes) {
  const EditWordInput shortWord = editWord("  ,   ,  0.  ");
  const EditWordInput longWord = editWord("3 ABC DEFG HI");
  EDOUT edout;
  std::memset(&edout, 0x7F, sizeof edout);
  ASSERT_EQ(VDEEditWord(server(), &shortWord, &edout, kCached), 0);
  // The host answers the edit word without its trailing blanks.
  EXPECT_EQ(edout.shortForm.length, 11);
  EXPECT_EQ(std::string(edout.shortForm.text, edout.shortForm.length), "  ,   ,  0.");
  ASSERT_EQ(VDEEditWord(server(), &longWord, &edout, kCached), 0);
  EXPECT_EQ(edout.longForm.count, 3);
  EXPECT_EQ(trimmed(std::string(edout.longForm.text, 43)), "3 ABC DEFG HI");
  EXPECT_EQ(trimmed(std::string(edout.longForm.entries[1], 212)), "DEFG");

  // Asked again: from the shadow files, without the host.
  const std::size_t asked = hostRequests();
  EDOUT cached{};
  ASSERT_EQ(VDEEditWord(server(), &shortWord, &cached, kCached), 0);
  EXPECT_EQ(std::string(cached.shortForm.text, cached.shortForm.length), "  ,   ,  0.");
  ASSERT_EQ(VDEEditWord(server(), &longWord, &cached, kCached), 0);
  EXPECT_EQ(std::memcmp(&cached, &edout, sizeof edout), 0);
  EXPECT_EQ(hostRequests(), asked);
  const std::string control = fileText(host_.cache() / "KTXCACHE.");
  EXPECT_EQ(control, "V3R6M1\n" + entry("000", 6, "2.3. . ") + entry("001", 6, "2.3.3. "));
  const std::string shortFile = fileText(host_.cache() / "KTXCACHE.000");
  const std::string longFile = fileText(host_.cache() / "KTXCACHE.001");
  EXPECT_EQ(shortFile.size(), 2u + 258);
  EXPECT_EQ(longFile.size(), 2u + 1106);

  // A record of the other size is bad data.
  std::ofstream(host_.cache() / "KTXCACHE.000", std::ios::binary) << longFile;
  std::ofstream(host_.cache() / "KTXCACHE.001", std::ios::binary) << shortFile;
  EXPECT_EQ(VDEEditWord(server(), &shortWord, &cached, kCached), 707);
  EXPECT_EQ(VDEEditWord(server(), &longWord, &cached, kCached), 707);
  // A refresh asks the host and writes the shadow file anew.
  ASSERT_EQ(VDEEditWord(server(), &longWord, &cached, kCached | kRefresh), 0);
  EXPECT_EQ(fileText(host_.cache() / "KTXCACHE.001"), longFile);
}

TEST_P(LanguageServicesTest, DeviceFileInformationAndItsKeptValue) {
  DeviceFileName name{"MYLIB", "DSPF1"};
  DFIOUT dfiout;
  std::memset(&dfiout, 0x7F, sizeof dfiout);
  ASSERT_EQ(VDEDeviceFileInfo(server(), &name, &dfiout, kCached), 0);
  EXPECT_EQ(dfiout.bufferSize, 1920);
  EXPECT_EQ(dfiout.lowestRespInd, 25u);
  // The caller's names went to the host in place.
  EXPECT_EQ(std::vector<std::uint8_t>(name.library, name.library + 5), MemberHost::text("MYLIB"));
  EXPECT_EQ(name.library[5], '\0');
  EXPECT_EQ(fileText(host_.cache() / "KTXCACHE."),
            "V3R6M1\n" + entry("000", 7, "MYLIB.DSPF1", "1920 25"));

  // The host's table changes: the kept value answers, a refresh renews it.
  host_.writeDeviceFiles("MYLIB DSPF1 80 2\nQGPL PRTF1 132 3\n");
  DeviceFileName again{"MYLIB", "DSPF1"};
  ASSERT_EQ(VDEDeviceFileInfo(server(), &again, &dfiout, kCached), 0);
  EXPECT_EQ(dfiout.bufferSize, 1920);
  EXPECT_EQ(std::string(again.library), "MYLIB");  // not sent: still workstation text
  ASSERT_EQ(VDEDeviceFileInfo(server(), &again, &dfiout, kCached | kRefresh), 0);
  EXPECT_EQ(dfiout.bufferSize, 80);
  EXPECT_EQ(dfiout.lowestRespInd, 2u);
  EXPECT_EQ(fileText(host_.cache() / "KTXCACHE."),
            "V3R6M1\n" + entry("000", 7, "MYLIB.DSPF1", "80 2"));

  DeviceFileName libl{"*LIBL", "PRTF1"};
  ASSERT_EQ(VDEDeviceFileInfo(server(), &libl, &dfiout, 1), 0);
  EXPECT_EQ(dfiout.bufferSize, 132);
  DeviceFileName missing{"MYLIB", "NOSUCH"};
  EXPECT_EQ(VDEDeviceFileInfo(server(), &missing, &dfiout, 1), 291);
  EXPECT_EQ(dfiout.bufferSize, 0);
}

TEST_P(LanguageServicesTest, AKeptDeviceFileValueMustBeTwoNumbers) {
  // Kept values written before the cache's first use: two numbers, none after the blank, no blank.
  std::ofstream(host_.cache() / "KTXCACHE.")
      << "V3R6M1\n" + entry("000", 7, "MYLIB.DSPF1", "640 7") +
             entry("001", 7, "MYLIB.DSPF2", "12 ") + entry("002", 7, "MYLIB.DSPF3", "1920");
  // A daemon-served alias learns its host CCSID, which its keys hold, from the host at its
  // set-up: that is done first.
  if (GetParam().server == MemberHost::kServedServer) {
    ASSERT_EQ(VDEConnectXCB(server()), 0);
  }
  const std::size_t asked = hostRequests();
  DFIOUT dfiout{};
  DeviceFileName kept{"MYLIB", "DSPF1"};
  ASSERT_EQ(VDEDeviceFileInfo(server(), &kept, &dfiout, kCached), 0);
  EXPECT_EQ(dfiout.bufferSize, 640);  // the host would say 1920
  EXPECT_EQ(dfiout.lowestRespInd, 7u);
  EXPECT_EQ(hostRequests(), asked);

  const std::string name = GetParam().server == MemberHost::kServer ? "ADE" : "VDE";
  const fs::path errors = merlHome() / "NVKCOM/GWQCERRS.LOG";
  DeviceFileName noIndicator{"MYLIB", "DSPF2"};
  EXPECT_EQ(VDEDeviceFileInfo(server(), &noIndicator, &dfiout, kCached), 708);
  EXPECT_NE(fileText(errors).find(name +
                                  "DEVICEFILEINFO - LSF BAD DFIOUT.lowestRespInd FOR MYLIB.DSPF2."),
            std::string::npos);
  DeviceFileName noBlank{"MYLIB", "DSPF3"};
  EXPECT_EQ(VDEDeviceFileInfo(server(), &noBlank, &dfiout, kCached), 708);
  EXPECT_NE(
      fileText(errors).find(name + "DEVICEFILEINFO - LSF BAD DFIOUT.bufferSize FOR MYLIB.DSPF3."),
      std::string::npos);
  EXPECT_EQ(hostRequests(), asked);
}

TEST_P(LanguageServicesTest, RsstTakesWhatItsLimitAllows) {
  RecData recData;
  std::memset(&recData, 0x7F, sizeof recData);
  RsstInput input = rsstInput(&recData, 12, "ORDERS    MYLIB");
  EXPECT_EQ(VDERSST(server(), 1, &input), 130);
  EXPECT_EQ(recData.value[0], 20u);  // record length
  EXPECT_EQ(recData.value[1], 1u);   // fields
  EXPECT_EQ(recData.value[2], 4u);   // key length
  EXPECT_EQ(recData.value[3], 0x7F7F7F7Fu);

  input.limit = 0x10000 + 100;  // only the low 16 bits count
  std::memset(&recData, 0x7F, sizeof recData);
  ASSERT_EQ(VDERSST(server(), 1, &input), 0);
  EXPECT_EQ(recData.value[3], 3u);  // records
  EXPECT_EQ(std::string(recData.text, 6), "ORDERS");
  input.limit = 16 + 4;  // the format name cut
  EXPECT_EQ(VDERSST(server(), 1, &input), 130);
  input.limit = 16;  // nothing left for it
  EXPECT_EQ(VDERSST(server(), 1, &input), 130);

  // No such file: the host's message from the start of RecData, cut to the limit.
  RsstInput missing = rsstInput(&recData, 100, "NOSUCH");
  EXPECT_EQ(VDERSST(server(), 1, &missing), 481);
  EXPECT_STREQ(reinterpret_cast<const char*>(&recData), "File NOSUCH not found.");
  missing.limit = 4;
  EXPECT_EQ(VDERSST(server(), 1, &missing), 481);
  EXPECT_STREQ(reinterpret_cast<const char*>(&recData), "File");

  // Kept and answered again without the host.
  input.limit = 100;
  RecData first{}, cached{};
  input.recData = &first;
  ASSERT_EQ(VDERSST(server(), kUseCache, &input), 0);
  const std::size_t asked = hostRequests();
  input.recData = &cached;
  ASSERT_EQ(VDERSST(server(), kUseCache, &input), 0);
  EXPECT_EQ(hostRequests(), asked);
  EXPECT_EQ(std::memcmp(&first, &cached, sizeof first), 0);
  // The key: the value, then the texts in their rooms of 10, 10 and 20 bytes.
  EXPECT_EQ(fileText(host_.cache() / "KTXCACHE."),
            "V3R6M1\n" + entry("000", 8, "7.ORDERS    .MYLIB     ." + std::string(18, ' ')));
}

TEST_P(LanguageServicesTest, MemberInformationAndTheCcsidCheck) {
  MemberInfo info;
  std::memset(&info, 0x7F, sizeof info);
  ASSERT_EQ(VDEMbrInfo(server(), "QGPL/QCLSRC(START)", &info, 1), 0);
  EXPECT_EQ(field(info.name, 11), "START");
  EXPECT_EQ(std::string(info.text), "Start the day");
  EXPECT_EQ(field(info.sourceType, 56), "CLP");
  EXPECT_EQ(info.recordCount, 2u);
  EXPECT_EQ(info.recordLength, 92);
  EXPECT_EQ(VDEMbrInfo(server(), "QGPL/QCLSRC(NOSUCH)", &info, 1), 295);

  EXPECT_EQ(VDECheckCCSID(server(), 37, 1), 0);
  EXPECT_EQ(VDECheckCCSID(server(), 4711, 1), 8);
  EXPECT_EQ(VDECheckCCSID("LOCAL", 37, kUseCache), 7);
}

INSTANTIATE_TEST_SUITE_P(BothVariants, LanguageServicesTest, ::testing::ValuesIn(kVariants),
                         [](const auto& info) { return std::string(info.param.name); });

// Answers the host spoils on purpose: lengths and counts beyond their records and replies cut
// short are refused with 133, and nothing is written past the caller's record.
class SpoiledAnswersTest : public ::testing::TestWithParam<Variant> {
 protected:
  SpoiledAnswersTest()
      : host_("language=2 length=257 times=1\n"
              "language=2 length=6 times=1\n"
              "language=2 truncate=200 times=1\n"
              "language=4 truncate=60 times=1\n"
              "language=10 length=5000 times=1\n"
              "language=10 length=5000 times=1\n") {}
  void SetUp() override { ASSERT_TRUE(host_.started()) << host_.failure(); }

  LanguageHost host_;
};

TEST_P(SpoiledAnswersTest, AreRefusedWithoutWritingPastARecord) {
  const char* server = GetParam().server;
  // Records exactly as large as their form: the sanitizer sees any write past them.
  std::vector<std::uint8_t> shortRoom(258, 0x7F), longRoom(1106, 0x7F);
  auto* shortOut = reinterpret_cast<EDOUT*>(shortRoom.data());
  auto* longOut = reinterpret_cast<EDOUT*>(longRoom.data());
  const EditWordInput shortWord = editWord("0.  ");
  const EditWordInput longWord = editWord("3 A B");
  EXPECT_EQ(VDEEditWord(server, &shortWord, shortOut, 1), 133);  // length 257
  EXPECT_EQ(shortRoom, std::vector<std::uint8_t>(258, 0x7F));
  EXPECT_EQ(VDEEditWord(server, &longWord, longOut, 1), 133);  // count 6
  EXPECT_EQ(longRoom, std::vector<std::uint8_t>(1106, 0x7F));
  EXPECT_EQ(VDEEditWord(server, &longWord, longOut, 1), 133);  // cut to 200 bytes
  EXPECT_EQ(VDEEditWord(server, &longWord, longOut, 1), 0);   // the rules are used up
  EXPECT_EQ(longOut->longForm.count, 2);

  CHKOUT chkout{};
  const ObjectTypeKey load{2, 12, 3, 1};
  EXPECT_EQ(VDECheckObject(server, "MYLIB/QRPGSRC(HELLO)", &load, &chkout, 1), 133);

  // A text length beyond the reply (with the limit at most) and a message text beyond RecData.
  std::vector<std::uint8_t> room(sizeof(RecData));
  auto* recData = reinterpret_cast<RecData*>(room.data());
  RsstInput input = rsstInput(recData, 0xFFFF, "ORDERS    MYLIB");
  EXPECT_EQ(VDERSST(server, 1, &input), 133);
  RsstInput missing = rsstInput(recData, 0xFFFF, "NOSUCH");
  EXPECT_EQ(VDERSST(server, 1, &missing), 481);
}

INSTANTIATE_TEST_SUITE_P(BothVariants, SpoiledAnswersTest, ::testing::ValuesIn(kVariants),
                         [](const auto& info) { return std::string(info.param.name); });

// A STRMERL job that announces release 2.3.0 (host class 1) answers the older object check: the
// names and flags, no text.
TEST(OlderHost, AnswersTheShortObjectCheck) {
  LanguageHost host("job=MERLHOST release=2.3.0\n");
  ASSERT_TRUE(host.started()) << host.failure();
  CHKOUT chkout;
  std::memset(&chkout, 0x7F, sizeof chkout);
  const ObjectTypeKey load{2, 12, 3, 1};
  ASSERT_EQ(VDECheckObject(MemberHost::kServer, "*ALLLIBL/QCLSRC(START)", &load, &chkout, 1), 0);
  EXPECT_EQ(field(chkout.names[0], 11), "QGPL");
  EXPECT_EQ(field(chkout.names[2], 11), "START");
  EXPECT_EQ(chkout.checkFlags, 0x0800);
  EXPECT_EQ(chkout.attributes, 1u << 30);
  EXPECT_EQ(std::string(chkout.text, sizeof chkout.text), std::string(132, '\0'));
  // The daemon-served alias of the same host has no older form.
  ASSERT_EQ(
      VDECheckObject(MemberHost::kServedServer, "*ALLLIBL/QCLSRC(START)", &load, &chkout, 1), 0);
  EXPECT_EQ(trimmed(std::string(chkout.text, sizeof chkout.text)), "Start the day");
}

}  // namespace
}  // namespace merl::request
