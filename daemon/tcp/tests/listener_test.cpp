// The listener on a loopback port, with the simulated host's job connection as the host job.

#include "daemon/tcp/listener.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/signature_scramble.h"
#include "daemon/process/daemon_config.h"
#include "daemon/tcp/framing.h"
#include "daemon/testing/daemon_output.h"
#include "daemon/testing/loopback_client.h"
#include "hostsim/host/host_sim.h"
#include "hostsim/jobs/host_job_connection.h"
#include "hostsim/jobs/job_signature.h"
#include "platform/ktxcglob/ipc_channel.h"
#include "platform/testing/wait_until.h"
#include "platform/ui/testing/scripted_logon_prompt.h"

namespace {

using merl::daemon::testing::CapturedOutput;
using merl::hostsim::HostJobConnection;
using merl::hostsim::Identification;
using merl::hostsim::SignatureFaults;
using merl::hostsim::SignatureFields;
using Clock = std::chrono::steady_clock;
using merl::testing::kWaitBound;
using namespace std::chrono_literals;

constexpr int kTimeoutSeconds = 2;

// The fields of the golden record of common/signature_scramble.h.
SignatureFields goldenFields() {
  return {"MERLUSR", "PASSW0RD", "QUSER", "STRMERL", "123456", "SYSA", "10ABCDE", "720", "V4R4M0"};
}

// A value with some members changed: with([](auto& v) { v.length = 274; }).
template <typename T, typename Change>
T with(Change change, T value = {}) {
  change(value);
  return value;
}

void setRequired(char (&field)[kRequiredValueSize], const char* value) {
  std::strncpy(field, value, sizeof field - 1);
}

// A listener started on a free loopback port, with a short refusal pause.
class ListenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ipSetTimeout(kTimeoutSeconds);
    tcpDaemonConfig = TcpDaemonConfig{};
    tcpDaemonConfig.port = 0;
  }
  void TearDown() override {
    merl::daemon::setListenerSeams({});
    ipSetTimeout(60);
  }

  // Starts the listener thread (it runs for the rest of the process) and waits until it listens.
  void start(std::chrono::milliseconds pause = 0ms,
             std::function<bool(std::string_view)> fails = nullptr,
             std::chrono::milliseconds boxInterval = 0ms) {
    auto listening = std::make_shared<std::promise<int>>();
    auto port = listening->get_future();
    merl::daemon::setListenerSeams(
        {pause, [listening](int p) { listening->set_value(p); }, std::move(fails), boxInterval});
    std::string reason;
    IpConv* listener = TcpOpenListener(&reason);
    ASSERT_NE(listener, nullptr) << reason;
    std::thread(TcpDaemon, listener).detach();
    ASSERT_EQ(port.wait_for(kWaitBound), std::future_status::ready);
    port_ = static_cast<std::uint16_t>(port.get());
  }

  std::unique_ptr<HostJobConnection> connect() const {
    std::string error;
    auto connection = HostJobConnection::connect("127.0.0.1", port_, kWaitBound, -1, error);
    EXPECT_NE(connection, nullptr) << error;
    return connection;
  }

  // The string ids of the boxes shown so far, each with its text.
  std::vector<std::pair<unsigned, std::string>> boxes() const {
    std::vector<std::pair<unsigned, std::string>> result;
    for (const auto& shown : prompt_->shown())
      if (const auto* box = std::get_if<merl::ui::MessageBox>(&shown))
        result.emplace_back(box->textId, box->text);
    return result;
  }

  // The boxes once there are at least `count` (those of refusals come from a thread of their
  // own), or all there are after the common bound.
  std::vector<std::pair<unsigned, std::string>> boxesOnceThereAre(std::size_t count) const {
    merl::testing::waitUntil([&] { return boxes().size() >= count; });
    return boxes();
  }

  // A simulated host whose host jobs connect to this listener.
  merl::hostsim::HostSimOptions hostOptions() const {
    merl::hostsim::HostSimOptions options;
    options.daemonAddress = "127.0.0.1";
    options.daemonPort = port_;
    return options;
  }
  // Shuts the server down through its channel, as a client of the workstation does.
  static void shutDown(const char* server) {
    int error = 0;
    IpcChannel* channel = IpcOpen(server, kIpcClient, &error);
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(IpcShutdown(channel), 0);
    IpcClose(channel);
  }

  std::vector<std::string> trace(const char* function) const {
    return output_.traceTexts(function);
  }
  bool traced(const char* function, const std::string& text) const {
    const auto lines = trace(function);
    return std::find(lines.begin(), lines.end(), text) != lines.end();
  }

  std::shared_ptr<merl::ui::ScriptedLogonPrompt> prompt_ =
      std::make_shared<merl::ui::ScriptedLogonPrompt>();
  merl::ui::ScopedLogonPrompt scoped_{prompt_};
  CapturedOutput output_{kTraceLevelG};
  std::uint16_t port_ = 0;
};

TEST_F(ListenerTest, SignaturesAreAcceptedOrRefused) {
  struct Required {
    const char* systemName = "";
    const char* systemUser = "";
    const char* merlUser = "";
    const char* merlPassword = "";
  };
  const struct {
    const char* name;
    Required required;
    std::uint8_t type;
    SignatureFields fields;
    SignatureFaults faults;
    Identification reply;
    std::vector<unsigned> boxes;       // string ids of the messages shown
    std::vector<std::string> inserts;  // found in the last box
    const char* thread;                // the connection thread started, or null
    const char* traceText;             // a line the listener traces, if any
  } cases[] = {
      {"STRMERL job",
       {},
       1,
       goldenFields(),
       {},
       Identification::kAccepted,
       {4024},  // the STRMERL thread waits in vain for the handshake
       {},
       "TcpMERLServer",
       "Connection is for STRMERL request."},
      {"feedback job",
       {},
       2,
       goldenFields(),
       {},
       Identification::kAccepted,
       {},
       {},
       "TcpACKServer",
       "Connection is for MERL feedback request."},
      {"every required value met",
       {"SYSA", "QUSER", "MERLUSR", "PASSW0RD"},
       1,
       goldenFields(),
       {},
       Identification::kAccepted,
       {4024},  // the STRMERL thread waits in vain for the handshake
       {},
       "TcpMERLServer",
       nullptr},
      {"system name keeps its case",
       {"SYSA"},
       1,
       with<SignatureFields>([](auto& f) { f.systemName = "sysa"; }, goldenFields()),
       {},
       Identification::kMismatch,
       {4026},
       {"127.0.0.1", "sysa"},
       nullptr,
       "Incorrect system name sysa (SYSA required)."},
      {"only the first mismatch is shown",
       {"SYSB", "", "", "SECRET"},
       1,
       goldenFields(),
       {},
       Identification::kMismatch,
       {4026},
       {"SYSA"},
       nullptr,
       "Incorrect system name SYSA (SYSB required)."},
      {"system user",
       {"", "QSECOFR"},
       2,
       goldenFields(),
       {},
       Identification::kMismatch,
       {4027},
       {"QUSER"},
       nullptr,
       "Incorrect system userid QUSER (QSECOFR required)."},
      {"MERL user",
       {"", "", "OTHER"},
       1,
       goldenFields(),
       {},
       Identification::kMismatch,
       {4028},
       {"MERLUSR"},
       nullptr,
       "Incorrect MERL userid MERLUSR (OTHER required)."},
      {"MERL password",
       {"", "", "", "SECRET"},
       1,
       goldenFields(),
       {},
       Identification::kMismatch,
       {4029},
       {"127.0.0.1"},
       nullptr,
       "Incorrect MERL password."},
      {"274 bytes",
       {},
       1,
       goldenFields(),
       with<SignatureFaults>([](auto& f) { f.length = 274; }),
       Identification::kNoReply,
       {4020},
       {"127.0.0.1"},
       nullptr,
       "Invalid signature message received."},
      {"276 bytes",
       {},
       1,
       goldenFields(),
       with<SignatureFaults>([](auto& f) { f.length = 276; }),
       Identification::kNoReply,
       {4020},
       {},
       nullptr,
       "Invalid signature message received."},
      {"bad magic",
       {},
       1,
       goldenFields(),
       with<SignatureFaults>([](auto& f) { f.magic = 0xFF43; }),
       Identification::kNoReply,
       {4020},
       {},
       nullptr,
       "Invalid signature message received."},
      {"request type 3",
       {},
       1,
       goldenFields(),
       with<SignatureFaults>([](auto& f) { f.requestType = 3; }),
       Identification::kNoReply,
       {4020},
       {},
       nullptr,
       "Signature contains bad application request type."},
      {"silence after connecting",
       {},
       1,
       goldenFields(),
       with<SignatureFaults>([](auto& f) { f.silent = true; }),
       Identification::kNoReply,
       {4023},
       {"127.0.0.1"},
       nullptr,
       "Unable to receive MERL signature message."},
      {"reply not acknowledged",
       {},
       1,
       goldenFields(),
       with<SignatureFaults>([](auto& f) { f.withholdReplyAck = true; }),
       Identification::kNoReply,
       {},
       {},
       nullptr,
       "Send of signature reply failed. Connection ended."},
  };
  start();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    output_.clear();
    const auto shownBefore = boxes().size();
    setRequired(tcpDaemonConfig.requiredSystemName, c.required.systemName);
    setRequired(tcpDaemonConfig.requiredSystemUser, c.required.systemUser);
    setRequired(tcpDaemonConfig.requiredMerlUser, c.required.merlUser);
    setRequired(tcpDaemonConfig.requiredMerlPassword, c.required.merlPassword);

    auto connection = connect();
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(merl::hostsim::identify(*connection, c.fields, c.type, c.faults), c.reply);
    // An accepted feedback job's empty first record ends its stream at once.
    if (c.type == merl::hostsim::kJobRequestFeedback && c.reply == Identification::kAccepted) {
      EXPECT_TRUE(connection->sendRecord({}));
    }
    // Whatever the outcome, the daemon ends the connection (the connection thread, here).
    EXPECT_TRUE(connection->waitForClose());

    const auto shown = boxesOnceThereAre(shownBefore + c.boxes.size());
    std::vector<unsigned> ids;
    for (auto i = shownBefore; i < shown.size(); ++i) ids.push_back(shown[i].first);
    EXPECT_EQ(ids, c.boxes);
    for (const auto& insert : c.inserts)
      EXPECT_NE(shown.back().second.find(insert), std::string::npos) << insert;
    for (const char* thread : {"TcpMERLServer", "TcpACKServer"})
      EXPECT_EQ(traced(thread, "Starting."), c.thread && std::string(c.thread) == thread) << thread;
    if (c.traceText) {
      EXPECT_TRUE(traced("TcpDaemon", c.traceText));
    }
  }
}

// The pause after a refusal holds the refused connection open, and nothing else: a second host
// job that connects meanwhile is answered at once.
TEST_F(ListenerTest, ARefusalHoldsOnlyItsOwnConnectionForThePause) {
  // Half the common bound: longer than a loaded machine takes for the second connection's
  // exchange, and short enough for the refused connection's wait for its close.
  constexpr auto kPause = std::chrono::duration_cast<std::chrono::milliseconds>(kWaitBound) / 2;
  setRequired(tcpDaemonConfig.requiredSystemName, "SYSB");
  start(kPause);
  auto first = connect();
  auto second = connect();
  ASSERT_TRUE(first && second);

  // Taken before the exchange, so that the pause, which starts after it, lies within.
  const auto startedAt = Clock::now();
  EXPECT_EQ(merl::hostsim::identify(*first, goldenFields(), 1), Identification::kMismatch);
  auto fields = goldenFields();
  fields.systemName = "SYSB";
  EXPECT_EQ(merl::hostsim::identify(*second, fields, 1), Identification::kAccepted);
  EXPECT_LT(Clock::now() - startedAt, kPause);
  EXPECT_TRUE(first->waitForClose());
  EXPECT_GE(Clock::now() - startedAt, kPause);
  EXPECT_TRUE(second->waitForClose());
  EXPECT_TRUE(output_.waitForTrace("TcpDaemon", "Connection ended.", kWaitBound));
}

TEST_F(ListenerTest, FailuresToTakeTheConnectionOnAreShownAndFreeEverything) {
  const struct {
    const char* step;
    std::uint8_t type;
    Identification reply;
    unsigned box;
    const char* insert;
    const char* traceText;
  } cases[] = {
      {"COPY", 1, Identification::kNotTaken, 4040, "127.0.0.1",
       "Duplication of TCP/IP request handle failed."},
      {"ARGLIST", 1, Identification::kAccepted, 4083, "ARGLIST",
       "Unable to allocate memory for thread arg list."},
      {"MERLSIG", 2, Identification::kAccepted, 4083, "MERLSIG",
       "Unable to allocate memory duplicate signature."},
      {"THREAD", 1, Identification::kAccepted, 4081, nullptr,
       "Unable to start STRMERL server thread."},
      {"THREAD", 2, Identification::kAccepted, 4082, nullptr,
       "Unable to start MERL feedback thread."},
  };
  std::string failing;
  std::mutex lock;
  start(0ms, [&](std::string_view step) {
    std::lock_guard guard(lock);
    return step == failing;
  });
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.step) + " " + std::to_string(c.type));
    {
      std::lock_guard guard(lock);
      failing = c.step;
    }
    output_.clear();
    auto connection = connect();
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(merl::hostsim::identify(*connection, goldenFields(), c.type), c.reply);
    EXPECT_TRUE(connection->waitForClose());
    const auto shown = boxes();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back().first, c.box);
    if (c.insert) {
      EXPECT_NE(shown.back().second.find(c.insert), std::string::npos);
    }
    EXPECT_TRUE(traced("TcpDaemon", c.traceText));
    EXPECT_FALSE(traced("TcpMERLServer", "Starting."));
    EXPECT_FALSE(traced("TcpACKServer", "Starting."));
  }
  // The leak check at the end of the process finds what was not freed.
}

// An accept that fails for as long as the system refuses it (no descriptors left, for one) is
// tried again after a pause that grows, not in a spin; the connection that waited is then taken.
TEST_F(ListenerTest, AFailingAcceptIsRetriedAfterAPause) {
  std::atomic<bool> refused{true};
  start(0ms, [&](std::string_view step) { return step == "ACCEPT" && refused.load(); });
  const auto failures = [&] {
    const auto lines = trace("TcpDaemon");
    return std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
      return line.rfind("Accept failed", 0) == 0;
    });
  };
  ASSERT_TRUE(output_.waitForTrace("TcpDaemon", "Accept failed (0:0).", kWaitBound));
  auto connection = connect();  // waits in the backlog
  ASSERT_NE(connection, nullptr);
  const auto first = failures();
  std::this_thread::sleep_for(1s);  // the span in which the tries are counted
  const auto during = failures() - first;
  refused = false;
  EXPECT_LE(during, 8);
  EXPECT_EQ(merl::hostsim::identify(*connection, goldenFields(), 1), Identification::kAccepted);
}

TEST_F(ListenerTest, ATakenPortShowsNoBoxAndSaysWhy) {
  const int taken = merl::daemon::testing::listenOnAFreePort();
  ASSERT_GE(taken, 0);
  tcpDaemonConfig.port = merl::daemon::testing::boundPort(taken);

  std::string reason;
  EXPECT_EQ(TcpOpenListener(&reason), nullptr);
  EXPECT_EQ(reason, "Port address already in use (socket error 10048)");
  EXPECT_TRUE(output_.waitForTrace("TcpDaemon", "Init server failed (1:10048).", kWaitBound));
  EXPECT_TRUE(boxes().empty());
  ::close(taken);
}

TEST_F(ListenerTest, AnnouncedConnectionsAndTheDumpsOfTheRecord) {
  ipSetTraceMask(kTraceLevelD);
  tcpDaemonConfig.dumpTrace = 1;
  tcpDaemonConfig.announce = 1;
  start();
  auto connection = connect();
  ASSERT_NE(connection, nullptr);
  EXPECT_EQ(merl::hostsim::identify(*connection, goldenFields(), 1), Identification::kAccepted);
  EXPECT_TRUE(connection->waitForClose());
  const auto shown = boxes();
  ASSERT_EQ(shown.size(), 2u);  // the announcement, then the handshake that did not come
  EXPECT_EQ(shown[0].first, 4021u);
  EXPECT_NE(shown[0].second.find("127.0.0.1"), std::string::npos);
  EXPECT_EQ(shown[1].first, 4024u);

  // The bytes of the dump under a heading: the hex digits between the bars of each row.
  auto dumped = [&](const std::string& heading) {
    std::vector<std::uint8_t> bytes;
    bool in = false;
    for (const auto& piece : output_.pieces()) {
      if (piece.find(heading) != std::string::npos) {
        in = true;
        continue;
      }
      const auto open = piece.find('|'), close = piece.rfind('|');
      if (!in || open == std::string::npos || open == close) {
        if (in && !bytes.empty()) break;
        continue;
      }
      std::string digits;
      for (char ch : piece.substr(open + 1, close - open - 1))
        if (std::isxdigit(static_cast<unsigned char>(ch))) digits += ch;
      for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    }
    return bytes;
  };
  const auto& golden = merl::daemon::kScrambleGoldenScrambled;
  EXPECT_EQ(dumped("TcpDaemon: Start of basic sig-data"),
            std::vector<std::uint8_t>(golden.begin(), golden.begin() + 16));
  // The record unscrambled, each byte of the password (offset 19, 16 bytes) an EBCDIC '*'.
  const auto& plain = merl::daemon::kScrambleGoldenPlain;
  std::vector<std::uint8_t> masked(plain.begin(), plain.end());
  for (std::size_t i = 19; i < 35; ++i)
    if (masked[i] != 0) masked[i] = 0x5C;
  EXPECT_EQ(std::count(masked.begin() + 19, masked.begin() + 35, 0x5C), 8);  // "PASSW0RD"
  EXPECT_EQ(dumped("TcpCvtSigInfo: Sig-data"), masked);
  const std::vector<std::string> fields = {
      "MERL Userid.....'MERLUSR'.", "MERL Password...'********'.", "System Userid...'QUSER'.",
      "System Name.....'SYSA'.",    "System VRM......'V4R4M0'.",   "Job Name........'STRMERL'.",
      "Job Number......'123456'.",  "System Serial...'10ABCDE'.",  "System Model....'720'.",
  };
  const auto lines = trace("TcpCvtSigInfo");
  ASSERT_GE(lines.size(), fields.size());
  EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<long>(fields.size()), lines.end()),
            fields);
}

// The simulated host's STRMERL job against a daemon that requires the system name SYSA: a host
// named SYSB is refused after the pause, one named SYSA is handed to the STRMERL thread, which
// registers its server until a client shuts it down.
TEST_F(ListenerTest, StrmerlJobsOfTheSimulatedHostAreCheckedBySystemName) {
  setRequired(tcpDaemonConfig.requiredSystemName, "SYSA");
  start(500ms);
  const struct {
    const char* system;
    merl::hostsim::StrmerlEnd end;
    bool threadStarted;
  } cases[] = {
      {"SYSB", merl::hostsim::StrmerlEnd::kRefused, false},
      {"SYSA", merl::hostsim::StrmerlEnd::kEndRecord, true},  // registered, then shut down
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.system);
    output_.clear();
    merl::hostsim::HostSim host(hostOptions());
    host.model().setIdentity({c.system, "10ABCDE", "720"});
    merl::hostsim::StrmerlOptions job;
    job.serverName = "SRV1";
    const auto& strmerl = host.startStrmerl(job);
    if (c.threadStarted) {
      ASSERT_TRUE(output_.waitForTrace("TcpAddSvrName", "Server name 'SRV1' added.", kWaitBound));
      shutDown("SRV1");
    }
    ASSERT_TRUE(strmerl.waitForEnd(kWaitBound));
    EXPECT_EQ(strmerl.end(), c.end) << strmerl.endLine();
    EXPECT_TRUE(output_.waitForTrace("TcpDaemon", "Waiting for a connection...", kWaitBound));
    EXPECT_EQ(traced("TcpMERLServer", "Starting."), c.threadStarted);
  }
}

// A peer that trickles empty messages in place of its signature holds neither the listener nor
// itself for long: a STRMERL job that connects meanwhile is registered at once, and the peer is
// ended by the record's message limit (quick messages) or by its deadline of twice T (slow ones).
TEST_F(ListenerTest, APeerTricklingEmptyMessagesHoldsUpNoHostJob) {
  constexpr int kT = 5;
  ipSetTimeout(kT);
  start();
  const struct {
    std::uint8_t type;
    std::chrono::milliseconds interval;
    const char* server;
  } cases[] = {{merl::hostsim::kJobMsgData, 1000ms, "SRV1"},
               {merl::hostsim::kJobMsgPing, 3000ms, "SRV2"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.interval.count());
    output_.clear();
    auto trickler = connect();
    ASSERT_NE(trickler, nullptr);
    ASSERT_TRUE(trickler->sendMessage(c.type, {}));  // the listener has taken it on
    auto trickling = std::async(std::launch::async, [&] {
      while (trickler->sendMessage(c.type, {})) std::this_thread::sleep_for(c.interval);
    });

    merl::hostsim::HostSim host(hostOptions());
    merl::hostsim::StrmerlOptions job;
    job.serverName = c.server;
    const auto jobStart = Clock::now();
    const auto& strmerl = host.startStrmerl(job);
    ASSERT_TRUE(output_.waitForTrace(
        "TcpAddSvrName", "Server name '" + std::string(c.server) + "' added.", kWaitBound));
    // The job got in while the peer still held its connection, which a listener that waited
    // for the peer would not allow (however loaded the machine, the peer is dropped after its
    // time-out, not before).
    EXPECT_EQ(trickling.wait_for(0s), std::future_status::timeout)
        << "registered after " << std::chrono::duration<double>(Clock::now() - jobStart).count()
        << " s";
    shutDown(c.server);
    ASSERT_TRUE(strmerl.waitForEnd(kWaitBound));

    // A peer that pings within T would be held for good without the deadline: the common bound,
    // well beyond 2T, tells the two apart without timing the end against a loaded clock.
    ASSERT_EQ(trickling.wait_for(kWaitBound), std::future_status::ready);
    EXPECT_TRUE(
        output_.waitForTrace("TcpDaemon", "Unable to receive MERL signature message.", kWaitBound));
  }
}

// A prompt whose message boxes stay open until the test closes them, as boxes on a screen that
// nobody watches do.
class BoxesLeftOpen : public merl::ui::ScriptedLogonPrompt {
 public:
  merl::ui::BoxAnswer message(const merl::ui::MessageBox& box) override {
    const auto answer = ScriptedLogonPrompt::message(box);
    std::unique_lock guard(lock_);
    closed_.wait(guard, [&] { return open_ == false; });
    return answer;
  }
  void closeAll() {
    std::lock_guard guard(lock_);
    open_ = false;
    closed_.notify_all();
  }

 private:
  std::mutex lock_;  // guards open_
  std::condition_variable closed_;
  bool open_ = true;
};

// Strangers that connect without a signature, more than there are slots, while nobody closes the
// boxes: each is traced and ended at once, one box tells of them, and a real host job gets in.
TEST_F(ListenerTest, RefusedPeersHoldNoSlotAndShareOneBox) {
  constexpr int kStrangers = 70;
  auto boxes = std::make_shared<BoxesLeftOpen>();
  merl::ui::ScopedLogonPrompt scoped(boxes);
  start(0ms, nullptr, 1h);
  struct Stranger {
    explicit Stranger(int port) : fd(merl::daemon::testing::connectLoopback(port)) {}
    ~Stranger() { ::close(fd); }
    int fd;
  };
  std::vector<std::unique_ptr<Stranger>> strangers;
  const std::string zeros(275, '\0');
  for (int i = 0; i < kStrangers; ++i) {
    strangers.push_back(std::make_unique<Stranger>(port_));
    ASSERT_EQ(::send(strangers.back()->fd, zeros.data(), zeros.size(), MSG_NOSIGNAL), 275);
  }
  const auto refusals = [&] {
    const auto lines = trace("TcpDaemon");
    return std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
      return line == "Invalid signature message received." ||
             line == "Unable to receive MERL signature message.";
    });
  };
  merl::testing::waitUntil([&] { return refusals() >= kStrangers; });
  EXPECT_EQ(refusals(), kStrangers);

  auto job = connect();
  ASSERT_NE(job, nullptr);
  // A listener held by the open box would keep the job waiting until its connection's wait
  // ends, unanswered.
  EXPECT_EQ(merl::hostsim::identify(*job, goldenFields(), 1), Identification::kAccepted);
  EXPECT_FALSE(
      traced("TcpDaemon", "Too many connections await their signature. Connection ended."));
  // The boxes are shown by a thread of their own: the count once there are `count`, or after
  // the common bound.
  const auto shownOnceThereAre = [&](std::size_t count) {
    merl::testing::waitUntil([&] { return boxes->shown().size() >= count; });
    return boxes->shown().size();
  };
  EXPECT_EQ(shownOnceThereAre(1), 1u);

  // Once the box is closed and the interval has passed, the latest refusal gets the next one.
  boxes->closeAll();
  merl::daemon::setListenerSeams({0ms, nullptr, nullptr, 0ms});
  EXPECT_EQ(shownOnceThereAre(2), 2u);
}

// Silent strangers from as many addresses as there are places, less two, and two pending jobs of
// a host that has registered a job before fill every place: the next stranger takes the place of
// the oldest stranger, never a host job's, and both jobs register.
TEST_F(ListenerTest, StrangersFromManyAddressesEndNoPendingHostJob) {
  ipSetTimeout(60);  // nobody is dropped for silence while the places fill
  start();
  auto registered = connect();
  ASSERT_NE(registered, nullptr);
  ASSERT_EQ(merl::hostsim::identify(*registered, goldenFields(), 1), Identification::kAccepted);

  struct Stranger {
    Stranger(int port, const std::string& source)
        : fd(merl::daemon::testing::connectLoopback(port, source.c_str())) {}
    ~Stranger() {
      if (fd >= 0) ::close(fd);
    }
    int fd;
  };
  const auto stranger = [](int n) { return "127.0.0." + std::to_string(n); };
  std::vector<std::unique_ptr<Stranger>> strangers;
  for (int n = 2; n <= 63; ++n) {
    strangers.push_back(std::make_unique<Stranger>(port_, stranger(n)));
    ASSERT_GE(strangers.back()->fd, 0) << stranger(n);
  }
  auto firstJob = connect();
  auto secondJob = connect();
  ASSERT_NE(firstJob, nullptr);
  ASSERT_NE(secondJob, nullptr);
  strangers.push_back(std::make_unique<Stranger>(port_, stranger(64)));
  ASSERT_GE(strangers.back()->fd, 0);
  EXPECT_TRUE(output_.waitForTrace(
      "TcpDaemon",
      "Too many connections await their signature. The oldest from 127.0.0.2 was ended.", 30s));
  EXPECT_EQ(merl::hostsim::identify(*firstJob, goldenFields(), 1), Identification::kAccepted);
  EXPECT_EQ(merl::hostsim::identify(*secondJob, goldenFields(), 1), Identification::kAccepted);
}

// The record's end may come as an empty DONE of its own: the signature is whole all the same,
// and one byte more is not.
TEST_F(ListenerTest, TheSignatureEndsWhereTheRecordEnds) {
  start();
  std::vector<std::uint8_t> scrambled(merl::daemon::kScrambleGoldenScrambled.begin(),
                                      merl::daemon::kScrambleGoldenScrambled.end());
  for (const bool extraByte : {false, true}) {
    SCOPED_TRACE(extraByte);
    output_.clear();
    auto connection = connect();
    ASSERT_NE(connection, nullptr);
    ASSERT_TRUE(connection->sendMessage(merl::hostsim::kJobMsgData, scrambled));
    const std::vector<std::uint8_t> rest(extraByte ? 1 : 0, 0);
    ASSERT_TRUE(connection->sendMessage(merl::hostsim::kJobMsgDone, rest));
    std::vector<std::uint8_t> reply;
    EXPECT_EQ(connection->receiveRecord(reply), !extraByte);
    EXPECT_TRUE(connection->waitForClose());
    EXPECT_EQ(traced("TcpDaemon", "Invalid signature message received."), extraByte);
  }
}

}  // namespace
