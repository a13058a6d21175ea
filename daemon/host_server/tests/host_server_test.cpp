// STRMERL host-server connections in-process: the listener on a loopback port, the simulated
// host's job connection playing the host job byte for byte, real IPC channels and the shared
// active-server table. The handshake's decoding, the registration and its end, and the request
// relay between the channel and the job.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "daemon/host_server/beep.h"
#include "daemon/host_server/host_server_record.h"
#include "daemon/process/daemon_config.h"
#include "daemon/tcp/framing.h"
#include "daemon/tcp/listener.h"
#include "daemon/testing/daemon_output.h"
#include "hostsim/jobs/host_job_connection.h"
#include "hostsim/base/host_text.h"
#include "hostsim/jobs/job_signature.h"
#include "hostsim/jobs/strmerl_handshake.h"
#include "platform/ktxcglob/ipc_channel.h"
#include "platform/named/named_file_mapping.h"
#include "platform/ui/testing/scripted_logon_prompt.h"
#include "registry/ktxccdlg.h"

namespace {

using merl::daemon::testing::CapturedOutput;
using merl::hostsim::HandshakeFields;
using merl::hostsim::HostJobConnection;
using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

constexpr auto kBound = 20s;

// ---- The decoding tables --------------------------------------------------------------------

TEST(HostServerRecord, ReleaseBytesGiveTheReleaseItsTextAndHostClass) {
  const struct {
    std::uint8_t bytes[4];
    int release;
    const char* text;
    int hostClass;
  } cases[] = {
      {{0, 0, 0, 1}, 1, "V2R1M1", 0},   {{2, 3, 0, 9}, 230, "V2R3M0", 1},
      {{3, 1, 0, 0}, 310, "V3R1M0", 3}, {{3, 1, 1, 0}, 311, "UNKNOWN", 0},
      {{3, 2, 0, 0}, 320, "V3R2M0", 4}, {{3, 6, 0, 0}, 360, "V3R6M0", 4},
      {{3, 7, 0, 0}, 370, "V3R7M0", 4}, {{4, 1, 0, 0}, 410, "V4R1M0", 4},
      {{4, 2, 0, 0}, 420, "V4R2M0", 4}, {{4, 3, 0, 0}, 430, "V4R3M0", 4},
      {{4, 4, 0, 0}, 440, "V4R4M0", 6}, {{5, 1, 0, 0}, 0, "UNKNOWN", 0},
      {{0, 0, 0, 0}, 0, "UNKNOWN", 0},  {{0, 0, 1, 1}, 0, "UNKNOWN", 0},
      {{4, 4, 0, 1}, 440, "V4R4M0", 6},  // the fourth byte is not read
  };
  for (const auto& c : cases) {
    const int release = SrvDecodeHostVersion(c.bytes);
    EXPECT_EQ(release, c.release) << int(c.bytes[0]) << int(c.bytes[1]) << int(c.bytes[2]);
    EXPECT_STREQ(merl::daemon::hostReleaseText(release), c.text) << release;
    EXPECT_EQ(merl::daemon::hostClassOf(release), c.hostClass) << release;
  }
}

TEST(HostServerRecord, DoubleByteByCodePageOrHostCcsid) {
  for (std::uint32_t page : {874u, 932u, 936u, 949u, 950u})
    EXPECT_EQ(merl::daemon::dbcsFlag(page, 37), 1) << page;
  for (std::uint32_t ccsid : {933u, 935u, 937u, 5026u, 5035u, 9030u})
    EXPECT_EQ(merl::daemon::dbcsFlag(1252, ccsid), 1) << ccsid;
  for (std::uint32_t ccsid : {37u, 273u, 930u, 939u, 1399u})
    EXPECT_EQ(merl::daemon::dbcsFlag(1252, ccsid), 0) << ccsid;
  EXPECT_EQ(merl::daemon::dbcsFlag(933, 874), 0);  // the numbers are not swapped
}

TEST(HostServerRecord, PtfStampDecodesAndFormats) {
  const std::uint8_t bytes[7] = {0x07, 0xCF, 0x0C, 0x1F, 0x17, 0x3B, 0x3B};
  int stamp[6];
  SrvDecodePtfStamp(stamp, bytes);
  EXPECT_EQ(std::vector<int>(stamp, stamp + 6), (std::vector<int>{1999, 12, 31, 23, 59, 59}));
  char text[kPtfTextSize];
  SrvFormatPtfStamp(text, stamp);
  EXPECT_STREQ(text, "1999/12/31 - 23:59:59");
  const std::uint8_t high[7] = {0xFF, 0xFF, 0xFF, 0x00, 0x80, 0x05, 0x09};
  SrvDecodePtfStamp(stamp, high);
  SrvFormatPtfStamp(text, stamp);
  EXPECT_STREQ(text, "65535/255/00 - 128:05:09");
}

TEST(HostServerRecord, ConnectionRecordSetsOnlyItsEightFields) {
  HostServerRecord record{};
  std::strcpy(record.hostUser, "ALICEALICE");
  std::strcpy(record.hostSystem, "SYSTEMAB");
  record.hostAddress = 0x0100007F;  // 127.0.0.1 as the socket holds it
  record.hostCcsid = 5026;
  record.pcCodePage = 1252;
  record.dbcs = 1;
  record.hostRelease = 440;
  const XCB xcb = merl::daemon::strmerlConnectionRecord(record);
  Bytes expected(sizeof(XCB), 0);
  const Bytes ccsid{0xA2, 0x13, 0, 0}, page{0xE4, 0x04, 0, 0}, one{1, 0, 0, 0};
  const Bytes address{127, 0, 0, 1};
  std::copy(ccsid.begin(), ccsid.end(), expected.begin() + 24);
  std::copy(page.begin(), page.end(), expected.begin() + 28);
  std::copy(address.begin(), address.end(), expected.begin() + 32);
  std::copy(one.begin(), one.end(), expected.begin() + 40);
  std::copy(one.begin(), one.end(), expected.begin() + 44);
  expected[61] = 6;
  std::memcpy(expected.data() + 95, "SYSTEMAB", 8);
  std::memcpy(expected.data() + 104, "ALICEALICE", 10);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&xcb);
  EXPECT_EQ(Bytes(bytes, bytes + sizeof xcb), expected);

  // A system name longer than its room is not recorded: the address tells the host.
  std::strcpy(record.hostSystem, "SYSTEMABC");
  EXPECT_EQ(merl::daemon::strmerlConnectionRecord(record).hostSystem[0], '\0');
}

TEST(HostServerRecord, TonesPlayOnlyWithTheOptionOnAndForTheirKinds) {
  std::vector<int> played;
  merl::daemon::setToneOutput([&played](int hertz, int) { played.push_back(hertz); });
  const struct {
    std::uint8_t beeps;
    int kind;
    std::vector<int> tones;
  } cases[] = {
      {0, kBeepConnected, {}},
      {0, kBeepEnded, {}},
      {0, kBeepFailed, {}},
      {1, kBeepConnected, {750, 850, 950}},
      {1, kBeepEnded, {950, 850, 750}},
      {1, kBeepFailed, {950, 850, 750}},
      {1, 0, {}},
      {1, 4, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "beeps " << int{c.beeps} << ", kind " << c.kind);
    HostServerRecord record{};
    record.beeps = c.beeps;
    played.clear();
    TcpBeep(&record, c.kind);
    EXPECT_EQ(played, c.tones);
  }
  played.clear();
  TcpBeep(nullptr, kBeepConnected);
  EXPECT_TRUE(played.empty());
  merl::daemon::setToneOutput(nullptr);
}

// ---- Connections through the listener -------------------------------------------------------

// The handshake of the simulated job for a server, texts in CCSID 37.
HandshakeFields handshakeOf(const std::string& server) {
  HandshakeFields fields;
  fields.serverName = server;
  fields.hostUser = "ALICE";
  fields.serialNumber = "10ABCDE";
  fields.ptfStamps = {{{1999, 12, 31, 23, 59, 59}, {2004, 3, 15, 9, 30, 0}, {2006, 1, 2, 3, 4, 5}}};
  fields.qualifiedJobName = "123456/ALICE/" + server;
  return fields;
}

// The host job's end of one connection: signed on as a STRMERL job, then byte for byte.
class RawJob {
 public:
  RawJob(std::uint16_t port, const Bytes& handshake) {
    std::string error;
    link_ = HostJobConnection::connect("127.0.0.1", port, kBound, -1, error);
    if (!link_) return;
    const merl::hostsim::SignatureFields fields{"",     "",        "ALICE", "STRMERL", "123456",
                                                "SYSA", "10ABCDE", "720",   "V4R4M0"};
    if (merl::hostsim::identify(*link_, fields, merl::hostsim::kJobRequestStrmerl) !=
        merl::hostsim::Identification::kAccepted)
      return;
    accepted_ = link_->sendRecord(handshake);
  }
  bool accepted() const { return accepted_; }
  HostJobConnection& link() { return *link_; }

  Bytes receive() {
    Bytes record;
    EXPECT_TRUE(link_->receiveRecord(record)) << link_->error();
    return record;
  }
  bool send(const Bytes& record) { return link_->sendRecord(record); }
  // Whether the next record is the end record.
  bool endsWithEndRecord() { return receive() == Bytes{0xFF, 0x01}; }

 private:
  std::unique_ptr<HostJobConnection> link_;
  bool accepted_ = false;
};

// A client end of a server's channel in this process.
class Client {
 public:
  explicit Client(const std::string& server) {
    int error = 0;
    channel_ = IpcOpen(server.c_str(), kIpcClient, &error);
  }
  ~Client() {
    if (channel_) IpcClose(channel_);
  }
  bool open() const { return channel_ != nullptr; }
  // Writes the bytes: flag 1 more to follow, 2 the record's end. *reply (if given) the reply to
  // the last transaction.
  int write(const Bytes& bytes, int flag, int* reply = nullptr) {
    int length = static_cast<int>(bytes.size());
    const std::uint8_t none = 0;  // the channel takes no null data, not even for 0 bytes
    const int rc = IpcWrite(channel_, bytes.empty() ? &none : bytes.data(), &length, &flag);
    if (reply != nullptr) *reply = flag;
    return rc;
  }
  struct Piece {
    int rc;
    int reply;
    Bytes bytes;
  };
  Piece read(int room) {
    Bytes buffer(static_cast<std::size_t>(room));
    int length = room, reply = 0;
    const int rc = IpcRead(channel_, buffer.data(), &length, &reply);
    buffer.resize(static_cast<std::size_t>(std::max(length, 0)));
    return {rc, reply, buffer};
  }
  // A record longer than `room` and at most twice as long, read whole: its first piece answered
  // 261, the rest 260.
  Bytes readTwoPieces(int room) {
    const Piece first = read(room);
    const Piece rest = read(room);
    EXPECT_EQ(first.reply, 261);
    EXPECT_EQ(rest.reply, 260);
    Bytes joined = first.bytes;
    joined.insert(joined.end(), rest.bytes.begin(), rest.bytes.end());
    return joined;
  }

 private:
  IpcChannel* channel_ = nullptr;
};

Bytes filled(std::size_t size, std::uint8_t seed) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 7);
  return bytes;
}

class HostServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    tcpDaemonConfig = TcpDaemonConfig{};
    tcpDaemonConfig.port = 0;
    auto listening = std::make_shared<std::promise<int>>();
    auto port = listening->get_future();
    merl::daemon::setListenerSeams({0ms, [listening](int p) { listening->set_value(p); }, {}});
    std::string reason;
    IpConv* listener = TcpOpenListener(&reason);
    ASSERT_NE(listener, nullptr) << reason;
    std::thread(TcpDaemon, listener).detach();  // runs for the rest of the process
    ASSERT_EQ(port.wait_for(kBound), std::future_status::ready);
    port_ = static_cast<std::uint16_t>(port.get());
  }
  void SetUp() override {
    ipSetTimeout(5);
    tcpDaemonConfig.beeps = 1;
    merl::daemon::setToneOutput([this](int hertz, int milliseconds) {
      std::lock_guard guard(tonesLock_);
      tones_.push_back(hertz);
      EXPECT_EQ(milliseconds, 125);
    });
  }
  void TearDown() override {
    merl::daemon::setToneOutput(nullptr);
    ipSetTimeout(60);
  }

  // A job of the server signed on and described; true once the daemon has registered it.
  std::unique_ptr<RawJob> registered(const std::string& server) {
    return registered(server, merl::hostsim::handshakeRecord(handshakeOf(server)));
  }
  std::unique_ptr<RawJob> registered(const std::string& server, const Bytes& handshake) {
    auto job = std::make_unique<RawJob>(port_, handshake);
    EXPECT_TRUE(job->accepted());
    EXPECT_TRUE(
        output_.waitForTrace("TcpAddSvrName", "Server name '" + server + "' added.", kBound));
    return job;
  }
  bool ended(const std::string& server) {
    return output_.waitForTrace("TcpMERLServer",
                                "Server thread for " + server + " has ended normally.", kBound);
  }
  // Shuts the server down as a client of its channel would and waits for the thread's end;
  // true when the job received the end record.
  bool shutDown(const std::string& server, RawJob& job) {
    auto end = std::async(std::launch::async, [&job] { return job.endsWithEndRecord(); });
    {
      int error = 0;
      IpcChannel* channel = IpcOpen(server.c_str(), kIpcClient, &error);
      EXPECT_NE(channel, nullptr);
      if (channel) {
        EXPECT_EQ(IpcShutdown(channel), 0);
        IpcClose(channel);
      }
    }
    EXPECT_TRUE(ended(server));
    return end.get();
  }
  std::vector<unsigned> boxIds() const {
    std::vector<unsigned> ids;
    for (const auto& shown : prompt_->shown())
      if (const auto* box = std::get_if<merl::ui::MessageBox>(&shown)) ids.push_back(box->textId);
    return ids;
  }
  std::vector<int> tones() {
    std::lock_guard guard(tonesLock_);
    return tones_;
  }
  bool traced(const char* function, const std::string& text) const {
    const auto lines = output_.traceTexts(function);
    return std::find(lines.begin(), lines.end(), text) != lines.end();
  }

  static inline std::uint16_t port_ = 0;
  std::shared_ptr<merl::ui::ScriptedLogonPrompt> prompt_ =
      std::make_shared<merl::ui::ScriptedLogonPrompt>();
  merl::ui::ScopedLogonPrompt scoped_{prompt_};
  CapturedOutput output_{kTraceLevelG};
  std::mutex tonesLock_;
  std::vector<int> tones_;
};

TEST_F(HostServerTest, RegistersTheServerWithItsRecordDebuggerBlockAndTones) {
  HandshakeFields fields = handshakeOf("lower1");
  fields.serverName = "  lower1 x";  // the first word, upper-cased
  fields.interactive = true;
  auto job = registered("LOWER1", merl::hostsim::handshakeRecord(fields));
  std::string kJobName = "123456/ALICE/lower1";
  kJobName.resize(26, ' ');

  ActTabEntry* entry = SMSDLGactive("LOWER1");
  ASSERT_NE(entry, nullptr);
  EXPECT_STREQ(entry->name, "LOWER1");
  EXPECT_STREQ(entry->hostType, "600");
  EXPECT_EQ(entry->xcb.hostCcsid, 37u);
  EXPECT_EQ(entry->xcb.keepActive, 1u);
  EXPECT_EQ(entry->xcb.daemonConnected, 0u);
  EXPECT_EQ(entry->xcb.hostClass, 6);
  EXPECT_STREQ(entry->xcb.hostSerial, "ALICE");
  EXPECT_EQ(tones(), (std::vector<int>{750, 850, 950}));
  for (const std::string& line : std::vector<std::string>{
           std::string("Server name is 'LOWER1'."), std::string("Server type is '600'."),
           "Host user ID is 'ALICE'.", "Host serial number is '10ABCDE'.", "Host code page is 037.",
           "DBCS flag is 0.", "Interactive host session: Yes.", "Host handshake version is V4R4M0.",
           "PTF time stamp #1 is 1999/12/31 - 23:59:59.",
           "Qualified job name is '" + kJobName + "'.", "MERLDBG shared memory LOWER1DEWD created.",
           "Handshake contains 256 bytes of data."})
    EXPECT_TRUE(traced("SrvInitialHandshake", line)) << line;

  std::error_code ec;
  auto block = merl::named::NamedFileMapping::open("LOWER1DEWD", ec);
  ASSERT_FALSE(ec);
  auto view = block.mapView(ec);
  ASSERT_EQ(view.size(), 256u);
  const auto* bytes = reinterpret_cast<const char*>(view.data());
  EXPECT_EQ(std::string(bytes, 32), kJobName + std::string(6, '\0'));
  EXPECT_STREQ(bytes + 32, "127.0.0.1");  // the client's name: its address without DNS
  view.close();
  block.close();

  EXPECT_TRUE(shutDown("LOWER1", *job));
  EXPECT_EQ(SMSDLGactive("LOWER1"), nullptr);
  EXPECT_EQ(tones(), (std::vector<int>{750, 850, 950, 950, 850, 750}));
  merl::named::NamedFileMapping::open("LOWER1DEWD", ec);
  EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
  EXPECT_TRUE(boxIds().empty());
}

TEST_F(HostServerTest, HandshakesThatAreRefusedGetTheEndRecord) {
  tcpDaemonConfig.beeps = 0;
  const auto handshake = [](const std::string& server, auto change) {
    Bytes bytes = merl::hostsim::handshakeRecord(handshakeOf(server));
    change(bytes);
    return bytes;
  };
  const struct {
    const char* name;
    Bytes handshake;
    unsigned box;
    const char* trace;  // of SrvInitialHandshake or TcpMERLServer
  } cases[] = {
      {"empty", {}, 4025, "Handshake contains no data."},
      {"oldest release", handshake("OLD", [](Bytes& b) { b[11] = b[12] = b[13] = 0, b[14] = 1; }),
       4025, "Unsupported host server version."},
      {"unknown release", handshake("NEW", [](Bytes& b) { b[11] = 5, b[12] = 1, b[13] = 0; }), 4025,
       "Unsupported host server version."},
      {"blank name", handshake("", [](Bytes&) {}), 4033,
       "Unable to create IPC handle for server ."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto shownBefore = boxIds().size();
    RawJob job(port_, c.handshake);
    ASSERT_TRUE(job.accepted());
    EXPECT_TRUE(job.endsWithEndRecord());
    EXPECT_TRUE(job.link().waitForClose());
    const auto ids = boxIds();
    EXPECT_EQ(std::vector<unsigned>(ids.begin() + static_cast<long>(shownBefore), ids.end()),
              std::vector<unsigned>{c.box});
    EXPECT_TRUE(traced("SrvInitialHandshake", c.trace) || traced("TcpMERLServer", c.trace));
  }
  EXPECT_EQ(SMSDLGactive(nullptr), nullptr);
  EXPECT_TRUE(tones().empty());
}

TEST_F(HostServerTest, DoubleByteHostAndJobNameWithoutDebuggerBlock) {
  Bytes handshake = merl::hostsim::handshakeRecord(handshakeOf("DBCS"));
  handshake[69] = 0x13, handshake[70] = 0xA2;  // CCSID 5026
  handshake[119] = 0;                          // no job name: no block
  auto job = registered("DBCS", handshake);
  ActTabEntry* entry = SMSDLGactive("DBCS");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->xcb.dbcs, 1u);
  EXPECT_EQ(entry->xcb.hostCcsid, 5026u);
  std::error_code ec;
  merl::named::NamedFileMapping::open("DBCSDEWD", ec);
  EXPECT_EQ(ec, std::errc::no_such_file_or_directory);

  // A second job of an active name is refused and ended; the first goes on.
  RawJob second(port_, handshake);
  ASSERT_TRUE(second.accepted());
  EXPECT_TRUE(second.endsWithEndRecord());
  EXPECT_EQ(boxIds(), std::vector<unsigned>{4030});
  EXPECT_NE(SMSDLGactive("DBCS"), nullptr);
  EXPECT_TRUE(shutDown("DBCS", *job));
}

TEST_F(HostServerTest, WritesReachTheJobInFullChunksAndAnswersComeOneRecordPerRead) {
  auto job = registered("RELAY1");
  Client client("RELAY1");
  ASSERT_TRUE(client.open());
  auto host = std::async(std::launch::async, [&] {
    std::vector<std::pair<std::uint8_t, std::size_t>> messages;
    for (int i = 0; i < 2; ++i) {
      std::uint8_t type = 0;
      Bytes data;
      if (!job->link().receiveMessage(type, data)) break;
      messages.emplace_back(type, data.size());
    }
    // Each record waits for its confirmation: the empty one for the Read that takes it.
    EXPECT_TRUE(job->send(filled(5000, 1)));
    EXPECT_TRUE(job->send({}));
    return messages;
  });
  const Bytes request = filled(40000, 9);
  EXPECT_EQ(client.write(Bytes(request.begin(), request.begin() + 20000), 1), 0);
  EXPECT_EQ(client.write(Bytes(request.begin() + 20000, request.end()), 1), 0);
  EXPECT_EQ(client.write({}, 2), 0);
  EXPECT_EQ(client.readTwoPieces(4095), filled(5000, 1));
  // The empty record ends the answer; later Reads do not touch the connection.
  for (int i = 0; i < 3; ++i) {
    const auto after = client.read(4095);
    EXPECT_EQ(after.reply, 261);
    EXPECT_TRUE(after.bytes.empty());
  }
  EXPECT_EQ(host.get(), (std::vector<std::pair<std::uint8_t, std::size_t>>{{2, 32768}, {3, 7232}}));

  // A record longer than what one Read takes: 32,760 bytes, then the rest as More.
  auto big = std::async(std::launch::async, [&] {
    const Bytes got = job->receive();
    job->send(filled(40000, 3));
    job->send({});
    return got;
  });
  EXPECT_EQ(client.write(filled(10, 5), 2), 0);
  const auto piece1 = client.read(65536);
  const auto piece2 = client.read(65536);
  EXPECT_EQ(piece1.reply, 261);
  EXPECT_EQ(piece1.bytes.size(), 32760u);
  EXPECT_EQ(piece2.reply, 260);
  EXPECT_EQ(piece2.bytes.size(), 7240u);
  EXPECT_TRUE(client.read(65536).bytes.empty());
  EXPECT_EQ(big.get(), filled(10, 5));
}

// Two Write blocks complete a DATA message; the job takes nothing until both are answered, so
// the client's writes never wait on the job. The record still reaches the job whole.
TEST_F(HostServerTest, WritesAreAnsweredBeforeTheJobTakesTheirBytes) {
  auto job = registered("BEHIND");
  Client client("BEHIND");
  ASSERT_TRUE(client.open());
  const Bytes request = filled(75000, 4);
  std::promise<void> answered;
  auto host = std::async(std::launch::async, [&] {
    if (answered.get_future().wait_for(kBound) != std::future_status::ready) return Bytes{};
    const Bytes got = job->receive();
    job->send(filled(10, 3));
    job->send({});
    return got;
  });
  for (std::size_t at = 0; at < 70000; at += 35000) {
    int reply = 0;
    EXPECT_EQ(client.write(Bytes(request.begin() + at, request.begin() + at + 35000), 1, &reply),
              0);
    EXPECT_EQ(reply, 261);
  }
  answered.set_value();
  EXPECT_EQ(client.write(Bytes(request.begin() + 70000, request.end()), 2), 0);
  EXPECT_EQ(client.read(100).bytes, filled(10, 3));
  EXPECT_TRUE(client.read(100).bytes.empty());
  EXPECT_EQ(host.get(), request);
}

// The job goes while the daemon sends what a Write's reply left behind: the next request is
// answered as a failed send, and the server ends.
TEST_F(HostServerTest, ASendFailingBehindAWritesReplyIsReportedByTheNextRequest) {
  tcpDaemonConfig.beeps = 0;
  auto job = registered("LOST");
  {
    Client client("LOST");
    ASSERT_TRUE(client.open());
    for (int i = 0; i < 2; ++i) EXPECT_EQ(client.write(filled(35000, 5), 1), 0);
    job.reset();
    int reply = 0;
    EXPECT_EQ(client.write(filled(10, 6), 2, &reply), 0);
    EXPECT_EQ(reply, 259);
  }
  EXPECT_TRUE(ended("LOST"));
  EXPECT_EQ(boxIds(), std::vector<unsigned>{4050});
  EXPECT_EQ(SMSDLGactive("LOST"), nullptr);
}

// While the client handles a record, the relay takes the next one from the job and confirms it:
// the job's send of it ends before the client reads again. The Reads then hand it out as they
// would have read it, and a new request drops a record taken ahead that nobody read.
TEST_F(HostServerTest, TheNextRecordIsTakenAheadWhileTheClientHandlesOne) {
  auto job = registered("AHEAD");
  Client client("AHEAD");
  ASSERT_TRUE(client.open());
  std::promise<bool> secondTaken, unreadTaken;
  auto host = std::async(std::launch::async, [&] {
    std::vector<Bytes> requests;
    requests.push_back(job->receive());
    job->send(filled(100, 1));
    secondTaken.set_value(job->send(filled(5000, 2)));
    job->send({});
    requests.push_back(job->receive());
    job->send(filled(10, 3));
    unreadTaken.set_value(job->send(filled(20, 4)));
    job->send({});
    requests.push_back(job->receive());
    job->send(filled(30, 5));
    job->send({});
    return requests;
  });
  EXPECT_EQ(client.write(filled(20, 7), 2), 0);
  EXPECT_EQ(client.read(1000).bytes, filled(100, 1));
  auto taken = secondTaken.get_future();
  ASSERT_EQ(taken.wait_for(kBound), std::future_status::ready) << "the job waits for a Read";
  EXPECT_TRUE(taken.get());
  EXPECT_EQ(client.readTwoPieces(4095), filled(5000, 2));
  const auto end = client.read(4095);
  EXPECT_EQ(end.reply, 261);
  EXPECT_TRUE(end.bytes.empty());

  EXPECT_EQ(client.write(filled(21, 7), 2), 0);
  EXPECT_EQ(client.read(1000).bytes, filled(10, 3));
  auto unread = unreadTaken.get_future();
  ASSERT_EQ(unread.wait_for(kBound), std::future_status::ready) << "the job waits for a Read";
  EXPECT_TRUE(unread.get());
  EXPECT_EQ(client.write(filled(22, 7), 2), 0);
  EXPECT_EQ(client.read(1000).bytes, filled(30, 5));
  EXPECT_TRUE(client.read(1000).bytes.empty());
  EXPECT_EQ(host.get(), (std::vector<Bytes>{filled(20, 7), filled(21, 7), filled(22, 7)}));
}

TEST_F(HostServerTest, NewRequestDropsWhatThePreviousClientLeftUnread) {
  auto job = registered("RELAY2");
  auto host = std::async(std::launch::async, [&] {
    std::vector<Bytes> requests;
    requests.push_back(job->receive());
    job->send(filled(100, 1));
    job->send(filled(40000, 2));  // left unread, in pieces
    job->send(filled(300, 3));
    job->send({});
    requests.push_back(job->receive());
    job->send(filled(50, 4));
    job->send({});
    return requests;
  });
  {
    Client client("RELAY2");
    ASSERT_TRUE(client.open());
    EXPECT_EQ(client.write(filled(20, 7), 2), 0);
    EXPECT_EQ(client.read(1000).bytes, filled(100, 1));
    EXPECT_EQ(client.read(1000).bytes.size(), 1000u);  // the first piece of the long record
  }
  Client next("RELAY2");
  ASSERT_TRUE(next.open());
  EXPECT_EQ(next.write(filled(30, 8), 2), 0);
  EXPECT_EQ(next.read(1000).bytes, filled(50, 4));
  EXPECT_TRUE(next.read(1000).bytes.empty());
  EXPECT_EQ(host.get(), (std::vector<Bytes>{filled(20, 7), filled(30, 8)}));
}

TEST_F(HostServerTest, ARecordLeftOpenByAClientThatGoesIsEndedSoThatTheJobRefusesIt) {
  tcpDaemonConfig.beeps = 0;
  auto job = registered("OPEN");
  const Bytes written = filled(70000, 2);
  auto host = std::async(std::launch::async, [&] {
    const Bytes request = job->receive();
    job->send(filled(10, 1));  // an answer nobody reads
    job->send({});
    return std::make_pair(request, job->endsWithEndRecord());
  });
  {
    Client client("OPEN");
    ASSERT_TRUE(client.open());
    // The channel sends two Write blocks of 32,760 bytes: the daemon sends a full DATA message
    // of the record and keeps the rest.
    EXPECT_EQ(client.write(Bytes(written.begin(), written.begin() + 35000), 1), 0);
    EXPECT_EQ(client.write(Bytes(written.begin() + 35000, written.end()), 1), 0);
  }
  int error = 0;
  IpcChannel* channel = IpcOpen("OPEN", kIpcClient, &error);
  ASSERT_NE(channel, nullptr);
  EXPECT_EQ(IpcShutdown(channel), 0);
  IpcClose(channel);
  const auto [request, endRecord] = host.get();
  // Behind what was sent, a run of FF bytes completes the cut record and reads as the end mark
  // and a nonzero code: the job drops the request rather than carry out a cut one.
  Bytes expected(written.begin(), written.begin() + 2 * 32760);
  expected.insert(expected.end(), 0xFFFE + 4, 0xFF);
  EXPECT_EQ(request, expected);
  EXPECT_TRUE(endRecord);
  EXPECT_TRUE(ended("OPEN"));
}

TEST_F(HostServerTest, APutLeftOpenByAClientThatGoesIsAbandonedBeforeTheNextClient) {
  tcpDaemonConfig.beeps = 0;
  auto job = registered("PUTS");
  const Bytes head = {0x00, 0x01, 0x00, 0x03, 0, 0, 0, 0, 0, 0x00, 0x01, 0xC1};
  const Bytes record = {0x00, 0x02, 0xC1, 0xC2};
  const Bytes endMark = {0xFF, 0xFF};
  const Bytes reply = filled(14, 1);
  const struct {
    const char* name;
    std::vector<Bytes> writes;  // each ended by the client (flag 2)
    bool replied;               // the job has answered the put with a reply record
  } cases[] = {
      {"the head alone", {head}, false},
      {"head and a record", {head, record}, false},
      {"put ended by its end mark", {head, record, endMark}, true},
  };
  for (const auto& c : cases) {
    // The job answers each record of an unfinished put with the empty record alone, the put's
    // end with its reply; then it takes whatever comes next.
    auto host = std::async(std::launch::async, [&] {
      std::vector<Bytes> received;
      for (std::size_t i = 0; i < c.writes.size(); ++i) {
        received.push_back(job->receive());
        if (c.replied && i + 1 == c.writes.size()) job->send(reply);
        job->send({});
      }
      received.push_back(job->receive());
      job->send(reply);
      job->send({});
      if (!c.replied) {
        received.push_back(job->receive());
        job->send(filled(50, 4));
        job->send({});
      }
      return received;
    });
    {
      Client client("PUTS");
      ASSERT_TRUE(client.open()) << c.name;
      for (const Bytes& bytes : c.writes) EXPECT_EQ(client.write(bytes, 2), 0) << c.name;
    }
    Client next("PUTS");
    ASSERT_TRUE(next.open()) << c.name;
    EXPECT_EQ(next.write(filled(20, 7), 2), 0) << c.name;
    EXPECT_EQ(next.read(1000).bytes, c.replied ? reply : filled(50, 4)) << c.name;
    EXPECT_TRUE(next.read(1000).bytes.empty()) << c.name;
    // A put left open gets the end mark and a nonzero code as a record of its own, on which the
    // job drops it; the next client's request then comes as a request.
    std::vector<Bytes> expected = c.writes;
    if (!c.replied) expected.push_back({0xFF, 0xFF, 0xFF, 0xFF});
    expected.push_back(filled(20, 7));
    EXPECT_EQ(host.get(), expected) << c.name;
  }
  EXPECT_TRUE(shutDown("PUTS", *job));
}

TEST_F(HostServerTest, HostClosingDuringAReadEndsTheServerAndFreesItsName) {
  tcpDaemonConfig.beeps = 0;
  auto job = registered("DROP");
  {
    Client client("DROP");
    ASSERT_TRUE(client.open());
    auto host = std::async(std::launch::async, [&] {
      const Bytes request = job->receive();
      job.reset();  // the job ends without an answer
      return request;
    });
    EXPECT_EQ(client.write(filled(8, 1), 2), 0);
    const auto piece = client.read(100);
    EXPECT_EQ(piece.reply, 259);
    EXPECT_TRUE(piece.bytes.empty());
    EXPECT_EQ(host.get(), filled(8, 1));
  }
  EXPECT_TRUE(ended("DROP"));
  EXPECT_EQ(boxIds(), std::vector<unsigned>{4051});
  EXPECT_EQ(SMSDLGactive("DROP"), nullptr);

  // A new job of that name registers.
  output_.clear();
  auto again = registered("DROP");
  EXPECT_NE(SMSDLGactive("DROP"), nullptr);
  EXPECT_TRUE(shutDown("DROP", *again));
  // With the B option off, neither the set-ups nor the failed and the normal end sounded.
  EXPECT_TRUE(tones().empty());
}

// A job that ends as soon as its answer has gone: the answer's end, taken ahead while the client
// handles its last record, still reaches a client that pauses past several slices of the serve
// loop's wait before it reads on. Once nothing is owed, the job's end ends the server.
TEST_F(HostServerTest, AJobThatEndsRightAfterItsAnswerStillAnswersAClientThatPauses) {
  tcpDaemonConfig.beeps = 0;
  auto job = registered("LASTWORD");
  Client client("LASTWORD");
  ASSERT_TRUE(client.open());
  auto host = std::async(std::launch::async, [&] {
    const Bytes request = job->receive();
    const bool sent = job->send(filled(100, 1)) && job->send({});
    job.reset();  // ends at once: its last record has been confirmed
    return std::make_pair(request, sent);
  });
  EXPECT_EQ(client.write(filled(20, 7), 2), 0);
  EXPECT_EQ(client.read(1000).bytes, filled(100, 1));
  ASSERT_EQ(host.wait_for(kBound), std::future_status::ready) << "the job waits for a Read";
  EXPECT_EQ(host.get(), std::make_pair(filled(20, 7), true));
  // The client's pause, not a wait for anything: four slices of the loop's wait.
  std::this_thread::sleep_for(1s);
  const auto end = client.read(1000);
  EXPECT_EQ(end.rc, 0);
  EXPECT_EQ(end.reply, 261);
  EXPECT_TRUE(end.bytes.empty());
  EXPECT_TRUE(ended("LASTWORD"));
  EXPECT_EQ(SMSDLGactive("LASTWORD"), nullptr);
}

// A job whose connection closes while nobody has a request open (killed, or ended without its
// end record) takes its server with it at once, whether a client holds the channel or not: the
// name is free for the next job of that name.
TEST_F(HostServerTest, AJobThatGoesWhileIdleFreesItsNameAtOnce) {
  tcpDaemonConfig.beeps = 0;
  for (const bool clientHolds : {false, true}) {
    SCOPED_TRACE(clientHolds ? "a client holds the channel" : "no client");
    output_.clear();
    auto job = registered("IDLE");
    std::optional<Client> client;
    if (clientHolds) {
      client.emplace("IDLE");
      ASSERT_TRUE(client->open());
    }
    job.reset();
    EXPECT_TRUE(ended("IDLE"));
    EXPECT_EQ(SMSDLGactive("IDLE"), nullptr);
    if (client) {
      EXPECT_NE(client->read(100).rc, 0) << "nobody serves the channel";
    }
    client.reset();

    output_.clear();
    auto again = registered("IDLE");
    EXPECT_NE(SMSDLGactive("IDLE"), nullptr);
    EXPECT_TRUE(shutDown("IDLE", *again));
  }
}

}  // namespace
