// Put streams end to end with real processes: on a STRMERL host server job of the simulated host
// behind a running workstation daemon (the relay), on a daemon-served alias of the same host whose
// writes the daemon's worker hands to the host's dispatcher program, and on workstation files
// ("LOCAL"). What a stream wrote is read back with AdeGetFile (VDEGetFile) as a user would.

#include "request/streams/lifecycle/put_stream.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "common/request_protocol.h"
#include "hostsim/base/host_text.h"
#include "platform/base/byte_order.h"
#include "platform/testing/command_process.h"
#include "request/ktxcreq.h"
#include "request/streams/transport/adecb.h"
#include "request/testing/member_host.h"

namespace merl::request {
namespace {

namespace fs = std::filesystem;
using testing::MemberHost;

constexpr std::uint32_t kTextStream = 0x02;
constexpr std::uint32_t kCheckStamp = 0x8000;
constexpr std::uint32_t kDataOnly = 0x400;  // the get leaves the sequence numbers and dates out
constexpr char kOld[] = "MYLIB/QTXTSRC(OLD)";

enum class Variant { kClassic, kDaemon, kLocal };

std::string readFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void writeFile(const fs::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
}

MemberStamp stampOf(const std::string& text) {
  MemberStamp stamp{};
  const auto bytes = MemberHost::text(text);
  putU16BE(stamp.bytes, static_cast<std::uint16_t>(bytes.size()));
  std::memcpy(stamp.bytes + 2, bytes.data(), bytes.size());
  return stamp;
}

class PutStreamTest : public ::testing::TestWithParam<Variant> {
 protected:
  void SetUp() override {
    host_.seed(kOld, {{100, 230101, MemberHost::text("OLD ONE")},
                      {200, 230101, MemberHost::text("OLD TWO")}});
    ASSERT_TRUE(host_.start()) << host_.failure();
    local_ = host_.dir().parent_path() / "local";
    fs::remove_all(local_);
    fs::create_directories(local_);
    writeFile(local_ / "OLD", "OLD ONE\nOLD TWO\n");
  }

  Variant variant() const { return GetParam(); }
  const char* server() const {
    switch (variant()) {
      case Variant::kClassic:
        return MemberHost::kServer;
      case Variant::kDaemon:
        return MemberHost::kServedServer;
      case Variant::kLocal:
        break;
    }
    return "LOCAL";
  }
  // The member (or the workstation file) of a name.
  std::string target(const std::string& name) const {
    return variant() == Variant::kLocal ? (local_ / name).string() : "MYLIB/QTXTSRC(" + name + ")";
  }

  std::uint16_t open(const std::string& name, std::uint32_t options, ADECB** out,
                     MemberStamp* stamp = nullptr) {
    const std::string member = target(name);
    if (variant() != Variant::kDaemon)
      return AdeBlockOpenPut(server(), member.c_str(), nullptr, options, stamp, 0, out);
    if (!(options & kOpenStamp))
      return VDEOpen(server(), kOpMemberWrite, options, const_cast<char*>(member.c_str()), out);
    AdeOpenMember data{member.c_str(), stamp ? *stamp : MemberStamp{}};
    return VDEOpen(server(), kOpMemberWrite, options, &data, out);
  }
  static std::uint16_t write(ADECB* stream, std::string_view data) {
    std::uint16_t written = 0;
    const std::uint16_t rc =
        VDEWrite(stream, data.data(), static_cast<std::uint16_t>(data.size()), &written);
    EXPECT_EQ(written, data.size());
    return rc;
  }
  // Writes `writes` to a new stream on `name` and closes it; the close's code.
  std::uint16_t put(const std::string& name, std::uint32_t options,
                    const std::vector<std::string>& writes) {
    ADECB* stream = nullptr;
    if (const std::uint16_t rc = open(name, options, &stream); rc != kAdeOk) return rc;
    for (const std::string& data : writes) EXPECT_EQ(write(stream, data), kAdeOk) << data;
    return variant() == Variant::kDaemon ? VDEClose(stream) : AdeClosePut(stream, nullptr);
  }

  // The member's text as a get brings it (records joined by '\n'), or the workstation file's.
  std::string readBack(const std::string& name) {
    if (variant() == Variant::kLocal) return readFile(local_ / name);
    char file[PATH_MAX];
    std::snprintf(file, sizeof file, "%s", (local_ / ("copy-" + name)).c_str());
    const std::uint16_t rc = VDEGetFile(server(), target(name).c_str(), file, kDataOnly, nullptr);
    EXPECT_EQ(rc, kAdeOk) << name;
    return readFile(file);
  }
  // The member's records as the host holds them, each as its length and its first character:
  // a get cannot bring a record of 4,096 bytes whole.
  std::vector<std::string> shapes(const std::string& name) const {
    std::vector<std::string> out;
    const auto records = host_.records(target(name));
    if (!records) return {"missing"};
    for (const auto& r : *records) {
      const std::string text = hostsim::toUtf8(r.data, MemberHost::kCcsid);
      out.push_back(std::to_string(text.size()) + (text.empty() ? "" : text.substr(0, 1)));
    }
    return out;
  }
  // What the get of a member written with these lines brings.
  std::string lines(const std::vector<std::string>& records) const {
    std::string text;
    for (std::size_t i = 0; i < records.size(); ++i) {
      if (variant() == Variant::kLocal) {
        text += records[i] + "\n";
      } else {
        text += (i > 0 ? "\n" : "") + records[i];
      }
    }
    return text;
  }

  MemberHost host_;
  fs::path local_;
};

using HostPutStreamTest = PutStreamTest;

TEST_P(HostPutStreamTest, TextStreamLinesBecomeRecords) {
  const struct {
    const char* name;
    std::vector<std::string> writes;
    std::vector<std::string> records;
  } cases[] = {
      {"SPLITCRLF", {"XY\r", "\nUV\r\n"}, {"XY", "UV"}},
      {"THREE", {"AB", "CD", "EF\r\nG"}, {"ABCDEF", "G"}},
      {"NOEND", {"ONE\r\nTWO"}, {"ONE", "TWO"}},
      {"EOFMARK", {"END\x1A"}, {"END\x1A"}},
      {"EOFONLY", {"A\r\n\x1A"}, {"A", "\x1A"}},
      {"EMPTY", {"\r\n\r\nB\r\n"}, {"", "", "B"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(put(c.name, kTextStream, c.writes), kAdeOk) << c.name;
    EXPECT_EQ(readBack(c.name), lines(c.records)) << c.name;
  }
}

TEST_P(HostPutStreamTest, ALineOrRecordOfMoreThan4096BytesIsRefused) {
  ADECB* stream = nullptr;
  if (variant() == Variant::kDaemon) {
    // A request to a daemon-served server carries at most 1,273 bytes: a line whose record (its
    // length word and text) passes that is refused with the code that names the limit.
    ASSERT_EQ(open("LIMIT", kTextStream, &stream), kAdeOk);
    EXPECT_EQ(write(stream, std::string(1271, 'L') + "\r\n"), kAdeOk);
    EXPECT_EQ(write(stream, std::string(1272, 'M') + "\r\n"), kAdeRequestTooLong);
    EXPECT_EQ(AdeClosePut(stream, nullptr), kAdeOk);
    EXPECT_EQ(shapes("LIMIT"), (std::vector<std::string>{"1271L"}));
    return;
  }
  const std::string longest(4096, 'L');
  ASSERT_EQ(open("TEXTLONG", kTextStream, &stream), kAdeOk);
  EXPECT_EQ(write(stream, longest + "\r\n"), kAdeOk);
  // The line before the long one goes, the long one and what follows it do not.
  EXPECT_EQ(write(stream, "BEFORE\r\n" + longest + "X\r\nAFTER\r\n"), kAdeRecordTooLong);
  // A line start that would pass 4096 bytes with the next write is refused with that write.
  EXPECT_EQ(write(stream, std::string(4000, 'S')), kAdeOk);
  EXPECT_EQ(write(stream, std::string(97, 'S')), kAdeRecordTooLong);
  EXPECT_EQ(write(stream, std::string(96, 'S')), kAdeOk);
  EXPECT_EQ(AdeClosePut(stream, nullptr), kAdeOk);
  EXPECT_EQ(shapes("TEXTLONG"), (std::vector<std::string>{"4096L", "6B", "4096S"}));

  ASSERT_EQ(open("RECLONG", 0, &stream), kAdeOk);
  EXPECT_EQ(write(stream, longest), kAdeOk);
  EXPECT_EQ(write(stream, longest + "X"), kAdeRecordTooLong);
  EXPECT_EQ(write(stream, "LAST"), kAdeOk);
  EXPECT_EQ(AdeClosePut(stream, nullptr), kAdeOk);
  EXPECT_EQ(shapes("RECLONG"), (std::vector<std::string>{"4096L", "4L"}));
}

TEST_P(HostPutStreamTest, ShortLinesPastTheChannelsGatheringArriveWhole) {
  // The channel gathers what text-stream writes send in pieces of up to 32,760 bytes.
  if (variant() == Variant::kDaemon)
    GTEST_SKIP() << "the daemon variant sends each line on its own";
  std::string data;
  std::vector<std::string> expected;
  for (int i = 0; data.size() < 60000; ++i) {
    expected.push_back("LINE " + std::to_string(i));
    data += expected.back() + "\r\n";
  }
  ADECB* stream = nullptr;
  ASSERT_EQ(open("SHORT", kTextStream, &stream), kAdeOk);
  for (std::size_t at = 0; at < data.size(); at += 4000)
    ASSERT_EQ(write(stream, std::string_view(data).substr(at, 4000)), kAdeOk);
  ASSERT_EQ(AdeClosePut(stream, nullptr), kAdeOk);
  EXPECT_EQ(readBack("SHORT"), lines(expected));
}

TEST_P(HostPutStreamTest, TheStampOfAGetPutsAndTheNewStampComesBack) {
  const std::string seeded = host_.stamp(kOld);
  char file[PATH_MAX];
  std::snprintf(file, sizeof file, "%s", (local_ / "old.txt").c_str());
  MemberStamp got{};
  ASSERT_EQ(VDEGetFile(server(), kOld, file, 0xC000, &got), kAdeOk);
  EXPECT_EQ(std::memcmp(got.bytes, stampOf(seeded).bytes, sizeof got.bytes), 0);

  ADECB* stream = nullptr;
  ASSERT_EQ(open("OLD", kTextStream | kCheckStamp, &stream, &got), kAdeOk);
  EXPECT_EQ(write(stream, "NEW ONE\r\nNEW TWO"), kAdeOk);
  MemberStamp after{};
  ASSERT_EQ(AdeClosePut(stream, &after), kAdeOk);
  EXPECT_EQ(readBack("OLD"), lines({"NEW ONE", "NEW TWO"}));
  const std::string changed = host_.stamp(kOld);
  EXPECT_NE(changed, seeded);
  EXPECT_EQ(std::memcmp(after.bytes, stampOf(changed).bytes, sizeof after.bytes), 0);

  // The stamp of before the change is stale: the close says so and the member stays.
  ASSERT_EQ(open("OLD", kTextStream | kCheckStamp, &stream, &got), kAdeOk);
  EXPECT_EQ(write(stream, "STALE"), kAdeOk);
  EXPECT_EQ(AdeClosePut(stream, nullptr), 286);
  EXPECT_EQ(readBack("OLD"), lines({"NEW ONE", "NEW TWO"}));
  EXPECT_EQ(host_.stamp(kOld), changed);

  // A stamp longer than 14 bytes is refused before anything is sent.
  MemberStamp tooLong{};
  tooLong.bytes[1] = 15;
  stream = reinterpret_cast<ADECB*>(&tooLong);
  EXPECT_EQ(AdeBlockOpenPut(server(), kOld, nullptr, kCheckStamp, &tooLong, 0, &stream),
            kAdeBadStamp);
  EXPECT_EQ(stream, nullptr);
  EXPECT_EQ(host_.stamp(kOld), changed);
}

TEST_P(HostPutStreamTest, LanguageStreamCountsItsRecords) {
  AdeOpenLanguageStream data{"MYLIB/QTXTSRC(OLD)", 7, 1, 2, {'O', 'B', 'J'}};
  const bool daemon = variant() == Variant::kDaemon;
  auto openStream = [&](ADECB** out) {
    return daemon ? VDEOpen(server(), kOpLanguageStream, 0, &data, out)
                  : AdeOpen(server(), kOpLanguageStream, 0, &data, out);
  };
  const std::string record(22, 'R');
  ADECB* stream = nullptr;
  ASSERT_EQ(openStream(&stream), kAdeOk);
  EXPECT_EQ(write(stream, record), kAdeOk);
  EXPECT_EQ(write(stream, record + "more than the record"), kAdeOk);
  // Fewer than 22 bytes would be read past the data: nothing goes.
  EXPECT_EQ(write(stream, "TEN BYTES."), kAdeTransportFailed);
  // The final reply, as the close reads it, counts both records.
  std::uint8_t reply[32] = {};
  int received = 0;
  if (daemon) {
    ASSERT_EQ(awaitDaemonWork(*stream), kAdeOk);
    ASSERT_EQ(VDEReceiveReply(reply, sizeof reply, stream, &received), kAdeOk);
  } else {
    ASSERT_EQ(AdeReceiveReply(stream->channel, reply, sizeof reply, &received), kAdeOk);
  }
  ASSERT_EQ(received, 14);
  EXPECT_EQ(getU32BE(reply + 10), 2u);
  daemon ? VDEClose(stream) : AdeClose(stream);

  ASSERT_EQ(openStream(&stream), kAdeOk);
  EXPECT_EQ(write(stream, record), kAdeOk);
  EXPECT_EQ(daemon ? VDEClose(stream) : AdeClose(stream), kAdeOk);
}

TEST_P(PutStreamTest, TheMemberChangesOnlyAtTheClose) {
  const std::string before = readBack("OLD");
  // A stream freed without its close.
  ADECB* stream = nullptr;
  ASSERT_EQ(open("OLD", 0, &stream), kAdeOk);
  EXPECT_EQ(write(stream, "NOT TO BE"), kAdeOk);
  AdeFreeADECB(stream);
  EXPECT_EQ(readBack("OLD"), before);
  if (variant() == Variant::kLocal) {
    // The new file of the stream is gone with it.
    EXPECT_EQ(std::distance(fs::directory_iterator(local_), {}), 1);
  }
  // A put stream that is closed changes it.
  EXPECT_EQ(put("OLD", 0, {"NOW", "CHANGED"}), kAdeOk);
  const std::string changed = lines({"NOW", "CHANGED"});
  EXPECT_EQ(readBack("OLD"), changed);

  // A client that ends before its close, wherever its writes have got to: the member stays and
  // the next client is served.
  const std::string line(79, 'N');
  const struct {
    const char* kind;
    const char* mode;
    std::string text;
    int count;
  } killed[] = {
      // Lines gathered in the client: the host job has the put's request alone.
      {"the request alone", "text", "NOT TO BE\r\nEITHER\r\n", 1},
      // Each record on its own.
      {"whole records", "record", "NOT TO BE", 3},
      // Past the gathering: a block of the lines went out, cut in a record.
      {"a block cut in a record", "text", line + "\r\n", 500},
  };
  for (const auto& k : killed) {
    {
      merl::testing::CommandProcess client(
          "put_stream_client", {variant() == Variant::kDaemon ? "daemon" : "classic", server(),
                                target("OLD"), k.mode, k.text, std::to_string(k.count)});
      ASSERT_EQ(client.readLine(), "written") << k.kind;
      ::kill(client.pid(), SIGKILL);
      ::waitpid(client.pid(), nullptr, 0);
    }
    EXPECT_EQ(readBack("OLD"), changed) << k.kind;
    if (variant() == Variant::kLocal) continue;
    const auto records = host_.records(kOld);
    ASSERT_TRUE(records) << k.kind;
    EXPECT_EQ(records->size(), 2u) << k.kind;
  }
}

TEST_P(PutStreamTest, ClosesOfOtherKindsAndOfNothing) {
  EXPECT_EQ(AdeClosePut(nullptr, nullptr), kAdeOk);
  std::uint16_t written = 7;
  EXPECT_EQ(AdeWrite(nullptr, "X", 1, &written), kAdeUnknownStream);
  if (variant() == Variant::kLocal) return;
  ADECB* stream = nullptr;
  ASSERT_EQ(VDEOpen(server(), kOpList, 0, const_cast<char*>("MYLIB/QTXTSRC(*ALL)"), &stream),
            kAdeOk);
  EXPECT_EQ(VDEWrite(stream, "X", 1, &written), kAdeUnknownStream);
  EXPECT_EQ(AdeClosePut(stream, nullptr), kAdeWrongStream);  // not freed
  EXPECT_EQ(VDEClose(stream), kAdeOk);
}

INSTANTIATE_TEST_SUITE_P(Variants, HostPutStreamTest,
                         ::testing::Values(Variant::kClassic, Variant::kDaemon),
                         [](const auto& info) {
                           return info.param == Variant::kClassic ? "Relay" : "DaemonWorker";
                         });
INSTANTIATE_TEST_SUITE_P(Variants, PutStreamTest,
                         ::testing::Values(Variant::kClassic, Variant::kDaemon, Variant::kLocal),
                         [](const auto& info) {
                           return info.param == Variant::kClassic  ? "Relay"
                                  : info.param == Variant::kDaemon ? "DaemonWorker"
                                                                   : "Local";
                         });

}  // namespace
}  // namespace merl::request
