// The daemon window's user messages 5009, 5010, 5013 and 5015, sent by a requester process of its
// own (ktxctcpd_test_requester) with blocks it writes, against fake workers and a fake alias
// set-up that the test puts in place and holds at gates.

#include "daemon/window/user_messages.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/active_server_table.h"
#include "common/daemon_blocks.h"
#include "daemon/aliases/alias_setup.h"
#include "daemon/aliases/alias_threads.h"
#include "daemon/testing/request_images.h"
#include "daemon/window/daemon_quit.h"
#include "daemon/window/daemon_window.h"
#include "daemon/workers/request_worker.h"
#include "daemon/workers/upload_worker.h"
#include "platform/base/merl_home.h"
#include "platform/named/named_file_mapping.h"
#include "platform/named/named_object_dir.h"
#include "platform/testing/command_process.h"
#include "registry/ktxccdlg.h"
#include "request/ktxcreq.h"

namespace {

namespace fs = std::filesystem;
namespace blocks = merl::daemonblocks;
using Bytes = std::vector<std::uint8_t>;
using Strings = std::vector<std::string>;
using merl::testing::CommandProcess;

constexpr auto kBound = std::chrono::seconds(20);
constexpr char kServed[] = "SRVA";
constexpr char kOther[] = "SRVB";
constexpr char kLongAlias[] = "ALIAS123";

// ---- Blocks as the request library writes them ----

using merl::daemon::testing::adecbImage;
using merl::daemon::testing::requestBlock;

struct Request : merl::daemon::testing::RequestImage {
  Request() { alias = kServed; }
};

Bytes putBlock(const std::string& alias, std::uint8_t fill) {
  Request r;
  r.alias = alias;
  r.program = "VDEPUTFILE";
  Bytes block = adecbImage(r);
  block.resize(blocks::kPutBlockSize, fill);
  return block;
}

bool blockExists(const std::string& name) {
  std::error_code ec;
  merl::named::NamedFileMapping::open(name, ec);
  return !ec;
}

// The busy marker of `token` as it is now: its block and its word; nullopt when none exists.
struct Marker {
  std::pair<dev_t, ino_t> block;
  std::uint32_t word = 0;
};
std::optional<Marker> marker(std::uint32_t token) {
  std::error_code ec;
  auto mapping = merl::named::NamedFileMapping::open(blocks::busyMarkerName(token), ec);
  if (ec) return std::nullopt;
  const auto view = mapping.mapView(ec);
  if (ec) return std::nullopt;
  const auto* word =
      reinterpret_cast<const std::uint32_t*>(view.data() + blocks::kNamedSharedMemHeaderSize);
  return Marker{view.identity(), __atomic_load_n(word, __ATOMIC_ACQUIRE)};
}

// Whether the busy marker of `token` marks work: it exists and its word is even.
bool marksWork(std::uint32_t token) {
  const auto state = marker(token);
  return state && state->word % 2 == 0;
}

// The busy markers that mark work (by their tokens).
std::vector<std::uint32_t> markers() {
  std::error_code ec;
  const fs::path dir = merl::named::objectDirectory(ec);
  const std::string prefix = merl::named::encodeObjectName(blocks::kBusyMarkerPrefix);
  std::vector<std::uint32_t> tokens;
  for (const auto& file : fs::directory_iterator(dir)) {
    const std::string name = file.path().filename().string();
    if (name.rfind(prefix, 0) != 0) continue;
    const auto token = static_cast<std::uint32_t>(std::stoul(name.substr(prefix.size())));
    if (marksWork(token)) tokens.push_back(token);
  }
  return tokens;
}

// The lines of the run-time library's error log, the texts after program name and time stamp
// are compared by their ends.
bool logged(const std::string& detail) {
  std::ifstream in(merl::nvkcomDir() / "GWQCERRS.LOG");
  for (std::string line; std::getline(in, line);)
    if (line.size() > detail.size() &&
        line.compare(line.size() - detail.size() - 1, detail.size() + 1, " " + detail) == 0)
      return true;
  return false;
}

// ---- Fake workers ----

// Where a fake worker waits until the test lets it go on (at most kBound).
class Gate {
 public:
  void open() {
    {
      std::lock_guard guard(lock_);
      open_ = true;
    }
    changed_.notify_all();
  }
  void pass() {
    std::unique_lock guard(lock_);
    changed_.wait_for(guard, kBound, [&] { return open_; });
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool open_ = false;
};

// One run of a fake worker as it saw it.
struct WorkerRun {
  std::string kind;  // "request" or "upload"
  std::string alias;
  std::uint32_t token = 0;  // the XCB's aliasThread when it began
  std::uint8_t workerBusy = 0;
  std::uint8_t workerBusyAtEnd = 0;  // once a request worker has said that it ended
  bool markerMarksWork = false;
  bool senderBlockExists = false;  // the sender's block when the worker went on after its gate
  Bytes seen;                      // the request copy, or the image and piece of the put block
  std::uint16_t dataLength = 0;
  std::ptrdiff_t dataOffset = 0, optionOffset = 0;
  std::uint32_t requesterThreadId = 0;
  bool ended = false;
  Gate gate;
};

class UserMessages : public ::testing::Test {
 protected:
  void SetUp() override {
    merl::daemon::setRequestWorkerBody([this](SendRequestFn& fn) { requestWorker(fn); });
    merl::daemon::setUploadWorkerBody([this](SendPutRequestFn& fn) { uploadWorker(fn); });
    merl::daemon::setAliasSetup([this](const char* alias) { return aliasSetup(alias); });
    window_ = std::make_unique<TcpDaemonWindow>("MERL Daemon - Port 4200", 1, "");
    loop_ = std::thread([this] {
      windowThread_ = std::this_thread::get_id();
      window_->run();
    });
    for (const char* alias : {kServed, kOther, kLongAlias}) {
      XCB xcb{};
      xcb.daemonConnected = 1;
      xcb.hostCcsid = 37;
      std::memcpy(xcb.alias, alias, std::strlen(alias));
      ASSERT_EQ(SMSDLGregister(alias, "ZR/600", &xcb), 0) << alias;
    }
  }
  void TearDown() override {
    {
      std::lock_guard guard(lock_);
      for (auto& run : runs_) run.gate.open();
    }
    for (const char* alias : {kServed, kOther, kLongAlias}) waitUntilIdle(alias);
    merl::postWindowMessage(window_->windowHandle(),
                            {merl::ui::kSystemCommandMessage, merl::ui::kClose, 0});
    loop_.join();
    window_.reset();
    for (const char* alias : {kServed, kOther, kLongAlias}) VDEExitProc(alias);
    merl::daemon::setRequestWorkerBody(nullptr);
    merl::daemon::setUploadWorkerBody(nullptr);
    merl::daemon::setAliasSetup(nullptr);
  }

  // A requester process of its own.
  std::unique_ptr<CommandProcess> requester() {
    return std::make_unique<CommandProcess>("ktxctcpd_test_requester",
                                            Strings{std::to_string(window_->windowHandle())});
  }
  // Sends message {message, threadId} with the block "/SHAREMEM/<threadId>" (when given).
  void send(CommandProcess& process, std::uint32_t message, std::uint32_t threadId,
            const Bytes& block = {}, std::string name = "") {
    std::string line = "send " + std::to_string(message) + " " + std::to_string(threadId);
    if (!block.empty()) {
      if (name.empty()) name = blocks::threadBlockName(threadId);
      const fs::path file = merl::merlHome() / ("block" + std::to_string(files_++));
      std::ofstream(file, std::ios::binary)
          .write(reinterpret_cast<const char*>(block.data()),
                 static_cast<std::streamsize>(block.size()));
      line += " " + name + " " + file.string();
    }
    process.send(line);
  }
  // Sends and waits for the send to return: true when the daemon took the message.
  bool sendAndWait(std::uint32_t message, std::uint32_t threadId, const Bytes& block = {},
                   const std::string& name = "") {
    auto process = requester();
    send(*process, message, threadId, block, name);
    return process->readLine() == "sent 0 0";
  }

  XCB& xcb(const char* alias) { return SMSDLGactive(alias)->xcb; }

  // Waits until `count` fake workers have begun; a pointer to the last of them.
  WorkerRun* waitForRuns(std::size_t count) {
    std::unique_lock guard(lock_);
    if (!changed_.wait_for(guard, kBound, [&] { return runs_.size() >= count; })) return nullptr;
    return &runs_[count - 1];
  }
  bool waitForEnd(WorkerRun& run) {
    std::unique_lock guard(lock_);
    return changed_.wait_for(guard, kBound, [&] { return run.ended; });
  }
  std::size_t runCount() {
    std::lock_guard guard(lock_);
    return runs_.size();
  }
  // Waits until the alias's worker thread has ended everything (its worker object included).
  static bool waitUntilIdle(const char* alias) {
    const auto deadline = std::chrono::steady_clock::now() + kBound;
    while (merl::daemon::aliasThreadOf(alias)->runs()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  std::unique_ptr<TcpDaemonWindow> window_;
  std::thread loop_;
  std::thread::id windowThread_;
  int files_ = 0;

  std::mutex lock_;  // guards runs_, events_, setups_
  std::condition_variable changed_;
  std::deque<WorkerRun> runs_;
  Strings events_;
  Strings setups_;  // "alias on-window-thread marker-marks-work"

 private:
  WorkerRun& begin(const std::string& kind, const std::uint8_t* adecb) {
    const std::string alias(reinterpret_cast<const char*>(adecb) + 53);
    std::lock_guard guard(lock_);
    WorkerRun& run = runs_.emplace_back();
    run.kind = kind;
    run.alias = alias;
    run.token = xcb(alias.c_str()).aliasThread;
    run.workerBusy = xcb(alias.c_str()).workerBusy;
    run.markerMarksWork = marksWork(run.token);
    events_.push_back("begin " + alias);
    changed_.notify_all();
    return run;
  }
  void end(WorkerRun& run) {
    std::lock_guard guard(lock_);
    run.ended = true;
    events_.push_back("end " + run.alias);
    changed_.notify_all();
  }
  void requestWorker(SendRequestFn& fn) {
    WorkerRun& run = begin("request", fn.adecb);
    run.gate.pass();
    run.senderBlockExists = blockExists(blocks::threadBlockName(fn.requesterThreadId));
    run.seen = fn.requestCopy;
    run.dataLength = fn.dataLength;
    run.dataOffset = fn.data - fn.requestCopy.data();
    run.optionOffset = reinterpret_cast<const std::uint8_t*>(fn.option) - fn.requestCopy.data();
    run.requesterThreadId = fn.requesterThreadId;
    merl::daemon::aliasThreadOf(run.alias)->requestEnded();
    run.workerBusyAtEnd = xcb(run.alias.c_str()).workerBusy;
    end(run);
  }
  void uploadWorker(SendPutRequestFn& fn) {
    WorkerRun& run = begin("upload", fn.adecb);
    run.gate.pass();
    run.seen.assign(fn.adecb, fn.adecb + 505);
    run.seen.insert(run.seen.end(), fn.data, fn.data + blocks::kUploadPieceSize);
    end(run);
  }
  int aliasSetup(const char* alias) {
    std::lock_guard guard(lock_);
    const ActTabEntry* entry = SMSDLGactive(alias);
    const bool marked = entry && marksWork(entry->xcb.aliasThread);
    setups_.push_back(std::string(alias) + " " +
                      std::to_string(std::this_thread::get_id() == windowThread_) + " " +
                      std::to_string(marked));
    return 0;
  }
};

TEST_F(UserMessages, RequestIsCopiedSoTheSenderMayFreeItsBlock) {
  for (const std::size_t n : {std::size_t{0}, std::size_t{1273}}) {
    SCOPED_TRACE(n);
    Request r;
    for (std::size_t i = 0; i < n; ++i) r.data.push_back(static_cast<std::uint8_t>(i * 7));
    const Bytes block = requestBlock(r);
    const std::uint32_t threadId = 7001 + static_cast<std::uint32_t>(n);
    const std::size_t before = runCount();
    ASSERT_TRUE(sendAndWait(blocks::kDaemonSendRequestVde, threadId, block));
    // The sender has freed its block; the worker still waits at its gate.
    EXPECT_FALSE(blockExists(blocks::threadBlockName(threadId)));
    WorkerRun* run = waitForRuns(before + 1);
    ASSERT_TRUE(run);
    run->gate.open();
    ASSERT_TRUE(waitForEnd(*run));
    EXPECT_FALSE(run->senderBlockExists);
    EXPECT_EQ(run->seen, block);
    EXPECT_EQ(run->seen.size(), 517 + n);
    EXPECT_EQ(run->dataLength, n);
    EXPECT_EQ(run->dataOffset, 507);
    EXPECT_EQ(run->optionOffset, static_cast<std::ptrdiff_t>(507 + n));
    EXPECT_EQ(run->requesterThreadId, threadId);
  }
}

TEST_F(UserMessages, WorkersRunUnderAMarkerNamedByANineDigitToken) {
  xcb(kServed).workerBusy = 0;
  xcb(kOther).workerBusy = 0x5A;
  ASSERT_TRUE(sendAndWait(blocks::kDaemonSendRequestVde, 7101, requestBlock(Request())));
  const Bytes piece = putBlock(kOther, 0xC3);
  ASSERT_TRUE(sendAndWait(blocks::kDaemonSendPutVde, 7102, piece));
  WorkerRun* request = waitForRuns(1);
  WorkerRun* upload = waitForRuns(2);
  ASSERT_TRUE(request && upload);

  EXPECT_EQ(request->kind, "request");
  EXPECT_EQ(request->workerBusy, 1);
  EXPECT_EQ(upload->kind, "upload");
  EXPECT_EQ(upload->workerBusy, 0x5A) << "an upload leaves workerBusy alone";
  for (const WorkerRun* run : {request, upload}) {
    EXPECT_GE(run->token, 100'000'000u);
    EXPECT_LE(run->token, 999'999'999u);
    EXPECT_TRUE(run->markerMarksWork);
  }
  EXPECT_NE(request->token, upload->token);
  EXPECT_EQ(markers().size(), 2u);

  // The upload worker reads the sender's block through the daemon's own view, after the sender
  // has let go of it; the view goes with the worker.
  upload->gate.open();
  request->gate.open();
  ASSERT_TRUE(waitForEnd(*upload) && waitForEnd(*request));
  EXPECT_EQ(upload->seen, piece);
  EXPECT_EQ(xcb(kServed).workerBusy, 0);
  for (const char* alias : {kServed, kOther}) ASSERT_TRUE(waitUntilIdle(alias));
  EXPECT_FALSE(blockExists(blocks::threadBlockName(7102)));
  EXPECT_TRUE(markers().empty());
  // The alias keeps its marker, which marks the end of its work; a second worker of the alias
  // runs on the same thread object, under the same marker marking work again.
  const auto ended = marker(request->token);
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->word % 2, 1u);
  ASSERT_TRUE(sendAndWait(blocks::kDaemonSendRequestVde, 7103, requestBlock(Request())));
  WorkerRun* again = waitForRuns(3);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->token, request->token);
  const auto working = marker(request->token);
  ASSERT_TRUE(working);
  EXPECT_EQ(working->block, ended->block);
  EXPECT_EQ(working->word, ended->word + 1);
  again->gate.open();
  ASSERT_TRUE(waitUntilIdle(kServed));
  const auto endedAgain = marker(request->token);
  ASSERT_TRUE(endedAgain);
  EXPECT_EQ(endedAgain->word, ended->word + 2);
}

// The window thread only queues: while an alias's worker is held, a second request and a set-up
// of that alias are taken at once, and run in turn behind it under the alias's busy marker.
TEST_F(UserMessages, WorkForABusyAliasIsQueuedBehindItsWorker) {
  ASSERT_TRUE(sendAndWait(blocks::kDaemonSendRequestVde, 7201, requestBlock(Request())));
  WorkerRun* first = waitForRuns(1);
  ASSERT_TRUE(first);
  ASSERT_TRUE(sendAndWait(blocks::kDaemonSendRequestVde, 7202, requestBlock(Request())));
  ASSERT_TRUE(
      sendAndWait(blocks::kDaemonConnectXcbVde, 7203, Bytes{'S', 'R', 'V', 'A', 0, 0, 0, 0, 0}));
  {
    std::lock_guard guard(lock_);
    EXPECT_EQ(events_, Strings{"begin SRVA"});
    EXPECT_TRUE(setups_.empty());
  }

  first->gate.open();
  WorkerRun* second = waitForRuns(2);
  ASSERT_TRUE(second);
  {
    std::lock_guard guard(lock_);
    EXPECT_TRUE(first->ended);
    // The second request was queued when the first worker ended: its requester must not find
    // the alias's worker ended meanwhile.
    EXPECT_EQ(first->workerBusyAtEnd, 1);
    EXPECT_TRUE(second->markerMarksWork);
    EXPECT_EQ(second->workerBusy, 1);
    EXPECT_EQ(second->token, first->token);
  }
  second->gate.open();
  ASSERT_TRUE(waitUntilIdle(kServed));
  std::lock_guard guard(lock_);
  EXPECT_EQ(second->workerBusyAtEnd, 0);
  EXPECT_EQ(events_, (Strings{"begin SRVA", "end SRVA", "begin SRVA", "end SRVA"}));
  EXPECT_EQ(setups_, Strings{"SRVA 0 1"});
  EXPECT_TRUE(markers().empty());
}

TEST_F(UserMessages, TwoAliasesRunSideBySide) {
  ASSERT_TRUE(sendAndWait(blocks::kDaemonSendRequestVde, 7301, requestBlock(Request())));
  Request other;
  other.alias = kOther;
  ASSERT_TRUE(sendAndWait(blocks::kDaemonSendRequestVde, 7302, requestBlock(other)));
  WorkerRun* first = waitForRuns(1);
  WorkerRun* second = waitForRuns(2);
  ASSERT_TRUE(first && second);
  {
    std::lock_guard guard(lock_);
    EXPECT_FALSE(first->ended);
    EXPECT_EQ(events_, (Strings{"begin SRVA", "begin SRVB"}));
  }
  second->gate.open();
  first->gate.open();
  EXPECT_TRUE(waitForEnd(*first) && waitForEnd(*second));
}

TEST_F(UserMessages, RequestForAnInactiveOrEmptyAliasStartsNoWorker) {
  // Reply blocks that the requesters made, as the request library makes them.
  struct Case {
    const char* what;
    Request request;
    Strings lines;
    Bytes head;  // the reply block's first bytes; empty: untouched
  };
  // One record of 10 bytes: a reply header whose status (byte 4) is 2.
  const Bytes failureRecord{0, 10, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0};
  // A later piece that will not come: its first length word FFFF.
  const Bytes failedPiece{0xFF, 0xFF, 0, 0};
  Request inactive;
  inactive.alias = "NOSUCH";
  inactive.program = "VDEOPEN   ";
  inactive.opcode = 1;
  inactive.replyThreadId = 7401;
  Request empty;
  empty.alias = "";
  empty.program = "VDEEDITWRD";
  empty.opcode = 6;
  empty.replyThreadId = 7402;
  Request resend = inactive;
  resend.option = "*NO       ";
  resend.replyThreadId = 7403;
  Request listing = inactive;
  listing.program = "VDEOPNLST ";
  listing.opcode = 2;
  listing.replyThreadId = 7404;
  const Case cases[] = {
      {"inactive, reply block",
       inactive,
       {"Daemon thread: server NOSUCH not active"},
       failureRecord},
      {"empty alias, edit word",
       empty,
       {"Daemon thread:DAEMON_SEND_REQUEST_VDE: error no alias sent for requestVDEEDITWRD",
        "Daemon thread: server  not active"},
       failureRecord},
      {"a re-send for the next piece", resend, {}, failedPiece},
      {"an answer in a user space", listing, {}, {}},
  };
  std::uint32_t threadId = 7410;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string replyName =
        blocks::replyBlockName(c.request.alias, c.request.replyThreadId, c.request.program);
    auto* reply = static_cast<std::uint8_t*>(
        VDEAllocNamedSharedMem(replyName.c_str(), blocks::kReplyBlockSize));
    ASSERT_TRUE(reply);
    ASSERT_TRUE(sendAndWait(blocks::kDaemonSendRequestVde, ++threadId, requestBlock(c.request)));
    for (const std::string& line : c.lines) EXPECT_TRUE(logged(line)) << line;
    if (!c.head.empty()) {
      EXPECT_EQ(Bytes(reply, reply + c.head.size()), c.head);
    } else {
      EXPECT_EQ(std::count(reply, reply + blocks::kReplyBlockSize, 0),
                static_cast<std::ptrdiff_t>(blocks::kReplyBlockSize));
    }
    VDEFreeNamedSharedMem(reply);
  }
  EXPECT_TRUE(logged("Daemon thread: server NOSUCH not active"));
  EXPECT_EQ(runCount(), 0u);
  EXPECT_TRUE(markers().empty());
}

TEST_F(UserMessages, UploadForAnInactiveAliasLeavesNoMarker) {
  ASSERT_TRUE(sendAndWait(blocks::kDaemonSendPutVde, 7501, putBlock("GONE", 1)));
  EXPECT_TRUE(logged("Daemon thread: server GONE not active"));
  // A put block short of a whole piece is refused as well.
  Bytes shortPut = putBlock(kServed, 1);
  shortPut.pop_back();
  ASSERT_TRUE(sendAndWait(blocks::kDaemonSendPutVde, 7502, shortPut));
  EXPECT_EQ(runCount(), 0u);
  EXPECT_TRUE(markers().empty());
  // The daemon holds no view of either block.
  EXPECT_FALSE(blockExists(blocks::threadBlockName(7501)));
  EXPECT_FALSE(blockExists(blocks::threadBlockName(7502)));
}

TEST_F(UserMessages, RequestBlocksThatBreakTheirLayoutAreRefusedWith13) {
  struct Case {
    const char* what;
    Bytes block;
    const char* alias;
  };
  Request limit;
  limit.data.assign(1274, 1);
  Bytes tooLong = requestBlock(Request());
  tooLong[505] = 65019 & 0xFF;
  tooLong[506] = 65019 >> 8;
  Request cut;
  cut.data.assign(100, 1);
  Bytes shorter = requestBlock(cut);
  shorter.resize(517 + 50);
  Request nine;
  nine.alias = "ALIAS1234";
  const Case cases[] = {
      {"data over the limit", requestBlock(limit), kServed},
      {"n 65,019", tooLong, kServed},
      {"a block shorter than its n", shorter, kServed},
      {"a 9-byte alias without terminator", requestBlock(nine), kLongAlias},
  };
  std::uint32_t threadId = 7600;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    xcb(c.alias).setupState = 0;
    xcb(c.alias).hostCcsid = 37;
    ASSERT_TRUE(sendAndWait(blocks::kDaemonSendRequestVde, ++threadId, c.block));
    EXPECT_EQ(xcb(c.alias).setupState, 13u);
    EXPECT_EQ(xcb(c.alias).hostCcsid, 0u);
  }
  EXPECT_EQ(runCount(), 0u);
  EXPECT_TRUE(markers().empty());
}

// The set-up signs on and calls the host: it runs on the alias's thread, under its busy marker,
// which the sender waits for.
TEST_F(UserMessages, ConnectSetsTheAliasUpOnItsThread) {
  ASSERT_TRUE(
      sendAndWait(blocks::kDaemonConnectXcbVde, 7701, Bytes{'S', 'R', 'V', 'A', 0, 0, 0, 0, 0}));
  // The view is released: with the sender's block gone, nothing is left.
  EXPECT_FALSE(blockExists(blocks::threadBlockName(7701)));
  // No block, or an alias without its NUL: nothing is set up.
  ASSERT_TRUE(sendAndWait(blocks::kDaemonConnectXcbVde, 7702));
  ASSERT_TRUE(sendAndWait(blocks::kDaemonConnectXcbVde, 7703,
                          Bytes{'A', 'L', 'I', 'A', 'S', '1', '2', '3', '4'}));
  ASSERT_TRUE(waitUntilIdle(kServed));
  std::lock_guard guard(lock_);
  EXPECT_EQ(setups_, Strings{"SRVA 0 1"});
}

TEST_F(UserMessages, OtherMessagesChangeNothing) {
  const auto* table = reinterpret_cast<const std::uint8_t*>(SMSDLGactive(nullptr));
  const Bytes before(table, table + 20 * sizeof(ActTabEntry));
  // A 5013 block (a 9-byte name and three u32 values) stays as its maker left it.
  Bytes qtqgrdc(21, 0x11);
  auto process = requester();
  send(*process, blocks::kDaemonQtqgrdc, 42, qtqgrdc, "/SHAREMEM/QTQGRDC/42");
  ASSERT_EQ(process->readLine(), "sent 0 0");
  for (std::uint32_t message : {5008u, 5011u, 5014u, 5016u}) {
    ASSERT_TRUE(sendAndWait(message, 7801, requestBlock(Request()))) << message;
  }
  EXPECT_EQ(Bytes(table, table + 20 * sizeof(ActTabEntry)), before);
  EXPECT_EQ(runCount(), 0u);
  EXPECT_TRUE(markers().empty());
  std::lock_guard guard(lock_);
  EXPECT_TRUE(setups_.empty());
}

// A piece that was not written: the sender's upload may never become a member. A piece whose
// host could not be reached is said to its sender, which ends its upload itself, at once; any
// other marks the upload failed, so that the sender's next request, the one that would use it,
// is refused.
TEST_F(UserMessages, AFailedUploadPieceRefusesTheRequestThatWouldUseIt) {
  // The real upload worker, with no host behind the alias: the piece cannot be written.
  merl::daemon::setUploadWorkerBody(nullptr);
  ASSERT_TRUE(sendAndWait(blocks::kDaemonSendPutVde, 7901, putBlock(kServed, 1)));
  ASSERT_TRUE(waitUntilIdle(kServed));
  EXPECT_EQ(xcb(kServed).setupState, 133u);
  EXPECT_EQ(xcb(kServed).failedRequester, 7901u) << "its sender learns it at once";
  EXPECT_TRUE(markers().empty());
  EXPECT_FALSE(blockExists(blocks::threadBlockName(7901)));
  // A put block short of a whole piece fails the sender's upload.
  Bytes shortPut = putBlock(kOther, 1);
  shortPut.pop_back();
  ASSERT_TRUE(sendAndWait(blocks::kDaemonSendPutVde, 7902, shortPut));
  EXPECT_EQ(xcb(kOther).setupState, 133u);

  Request get;
  get.alias = kOther;
  get.program = "VDEGETFILE";
  get.opcode = 1;
  get.replyThreadId = 7902;
  const std::string replyName = blocks::replyBlockName(kOther, 7902, get.program);
  auto* reply = static_cast<std::uint8_t*>(
      VDEAllocNamedSharedMem(replyName.c_str(), blocks::kReplyBlockSize));
  ASSERT_TRUE(reply);
  // Another requester's request for the alias is not refused.
  xcb(kOther).setupState = 0;
  ASSERT_TRUE(sendAndWait(blocks::kDaemonSendRequestVde, 7903, requestBlock(get)));
  WorkerRun* other = waitForRuns(1);
  ASSERT_TRUE(other);
  other->gate.open();
  ASSERT_TRUE(waitForEnd(*other));
  ASSERT_TRUE(waitUntilIdle(kOther));
  EXPECT_EQ(reply[1], 0) << "the fake worker answers nothing";

  // The sender of the failed piece: no worker, 133 to read after the send, and the requester
  // reads a failed reply instead of waiting for one.
  ASSERT_TRUE(sendAndWait(blocks::kDaemonSendRequestVde, 7902, requestBlock(get)));
  EXPECT_EQ(runCount(), 1u);
  EXPECT_EQ(xcb(kOther).setupState, 133u);
  EXPECT_EQ(reply[1], 10);
  EXPECT_EQ(reply[2 + 4], 2);
  EXPECT_TRUE(markers().empty());
  VDEFreeNamedSharedMem(reply);
  // The mark is gone: its next request runs; so does the next request of the sender that was
  // told, which takes its mark in the XCB away.
  Request next;
  next.alias = kOther;
  ASSERT_TRUE(sendAndWait(blocks::kDaemonSendRequestVde, 7902, requestBlock(next)));
  WorkerRun* again = waitForRuns(2);
  ASSERT_TRUE(again);
  again->gate.open();
  ASSERT_TRUE(waitForEnd(*again));
  ASSERT_TRUE(sendAndWait(blocks::kDaemonSendRequestVde, 7901, requestBlock(Request())));
  WorkerRun* told = waitForRuns(3);
  ASSERT_TRUE(told);
  EXPECT_EQ(xcb(kServed).failedRequester, 0u);
  told->gate.open();
}

TEST_F(UserMessages, AnOverlongFirstSendGetsTheFailureRecord) {
  Request edit;
  edit.program = "VDEEDITWRD";
  edit.opcode = 6;
  edit.replyThreadId = 7951;
  edit.data.assign(1274, 0x40);
  const std::string replyName = blocks::replyBlockName(kServed, 7951, edit.program);
  auto* reply = static_cast<std::uint8_t*>(
      VDEAllocNamedSharedMem(replyName.c_str(), blocks::kReplyBlockSize));
  ASSERT_TRUE(reply);
  ASSERT_TRUE(sendAndWait(blocks::kDaemonSendRequestVde, 7952, requestBlock(edit)));
  EXPECT_EQ(xcb(kServed).setupState, 13u);
  EXPECT_EQ(reply[1], 10);
  EXPECT_EQ(reply[2 + 4], 2);
  EXPECT_EQ(runCount(), 0u);
  VDEFreeNamedSharedMem(reply);
}

TEST(UserMessageHandler, OnlyQuitIsHandled) {
  auto window = std::make_unique<TcpDaemonWindow>("MERL Daemon - Port 4200", 1, "");
  TcpUserMsgHandler handler(window.get());
  for (std::uint32_t message : {5008u, 5009u, 5010u, 5011u, 5013u, 5014u, 5015u})
    EXPECT_FALSE(handler.handleEvent({message, 99, 0})) << message;
  EXPECT_TRUE(handler.handleEvent({kDaemonQuit, 0, 0}));
}

}  // namespace
