// The daemon request transport through a stand-in of the daemon's window, answered by a host job
// of the simulated host in this process; user-space replies are downloaded from that host over
// TCP/IP.

#include "request/services/daemon/daemon_transport.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/daemon_blocks.h"
#include "common/request_protocol.h"
#include "hostsim/base/data_files.h"
#include "hostsim/host/host_sim.h"
#include "hostsim/model/host_job.h"
#include "hostsim/requests/host_job_requests.h"
#include "platform/base/byte_order.h"
#include "platform/named/named_file_mapping.h"
#include "platform/net/hosts_file.h"
#include "platform/testing/child_process.h"
#include "platform/testing/test_directory.h"
#include "platform/testing/wait_until.h"
#include "registry/active_entry.h"
#include "registry/ktxccdlg.h"
#include "request/ktxcreq.h"
#include "request/streams/transport/adecb.h"
#include "request/testing/daemon_served_server.h"
#include "request/testing/fake_daemon_window.h"
#include "request/testing/translation_fixture.h"
#include "runtime/host/api/host_server_exports.h"
#include "runtime/host/api/network_exports.h"
#include "runtime/host/security/security_manager.h"

namespace {

namespace fs = std::filesystem;
using namespace merl::request;
using merl::request::testing::FakeDaemonWindow;
using Bytes = std::vector<std::uint8_t>;
using Mode = FakeDaemonWindow::Mode;

constexpr char kAlias[] = "DTSRV";
constexpr std::size_t kPiece = 0x7000;
constexpr std::uint32_t kDataOnly = 0x400;  // member records without sequence numbers and dates

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A member text of `lines` lines of 80 characters: about 81 × lines bytes.
std::string bigText(int lines) {
  std::string text;
  for (int i = 0; i < lines; ++i) {
    std::string line = std::to_string(i) + ":";
    line += std::string(80 - line.size(), static_cast<char>('a' + i % 26));
    text += line + (i + 1 < lines ? "\n" : "");
  }
  return text;
}

class DaemonTransportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = merl::testing::freshTestDirectory("transport-");
    fs::create_directories(dir / "libraries/MYLIB/QTXTSRC");
    merl::hostsim::writeAtomically(dir / "libraries/MYLIB/QTXTSRC/BIG.TXT", bigText(1500));
    merl::hostsim::writeAtomically(dir / "libraries/MYLIB/QTXTSRC/AB.TXT", "A\nB\n");
    merl::hostsim::HostSimOptions options;
    options.dataDir = dir / "host";
    options.users = {{"ALICE", "SECRET"}};
    fs::create_directories(options.dataDir);
    fs::rename(dir / "libraries", options.dataDir / "libraries");
    host = merl::hostsim::HostSim::startOnFreeOffset(options);
    auto alice = *host->model().user("ALICE");
    alice.libraryList = {"MYLIB"};
    host->model().setUser(alice);

    static int locations = 0;
    const std::string location = "DTLOC" + std::to_string(++locations);
    WVCC_Set_Network_Type(location.c_str(), "*TCP");
    merl::net::writeHostsEntry(location, host->address(), host->portOffset());
    ASSERT_EQ(WVCC_Set_UserID_and_Password(location.c_str(), "ALICE", "SECRET"), 0);
    SecurityManager::setTempLogon("ALICE", "SECRET", location);
    ASSERT_EQ(merl::request::testing::registerDaemonServed(kAlias, 6, location), 0);
    job = std::make_unique<merl::hostsim::HostJobRequests>(
        host->model(), merl::hostsim::startJob(host->model(), alice, "MERLSRV"));
    daemon = std::make_unique<FakeDaemonWindow>(*job, host->userSpaces());
    setDaemonWaitBound(std::chrono::seconds(20));
  }
  void TearDown() override {
    // The thread keeps its block past a test's requests.
    releaseThreadBlock();
    daemon.reset();
    VDEExitProc(kAlias);
    setDaemonWaitBound(std::chrono::minutes(10));
  }

  // A fresh daemon-path request control block for `program` (10 characters).
  static std::unique_ptr<ADECB, void (*)(ADECB*)> request(const char* program,
                                                          std::uint8_t opcode = 0) {
    std::unique_ptr<ADECB, void (*)(ADECB*)> adecb(new ADECB, AdeFreeADECB);
    setServer(*adecb, kAlias);
    std::memcpy(adecb->programName, program, kProgramNameSize);
    adecb->opcode = opcode;
    return adecb;
  }
  Bytes space(const char* name) {
    return host->userSpaces().get(daemon->spaceLibrary(), name).value_or(Bytes{0xDE, 0xAD});
  }
  void putSpace(const char* name, Bytes bytes) {
    host->userSpaces().put(daemon->spaceLibrary(), name, std::move(bytes));
  }
  std::uint16_t get(const char* member, const fs::path& file, std::uint32_t options = kDataOnly) {
    std::string name = file.string();
    return VDEGetFile(kAlias, member, name.data(), options, nullptr);
  }

  fs::path dir;
  std::unique_ptr<merl::hostsim::HostSim> host;
  std::unique_ptr<merl::hostsim::HostJobRequests> job;
  std::unique_ptr<FakeDaemonWindow> daemon;
};

// Records [u16 length][data] as an upload stores them.
Bytes frame(std::uint16_t length, std::uint8_t fill) {
  Bytes bytes{static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
  bytes.insert(bytes.end(), length, fill);
  return bytes;
}

TEST_F(DaemonTransportTest, UploadPiecesMatchAModelOfTheRecords) {
  const Bytes endTwice{0x00, 0x02, 0xFF, 0xFF, 0x00, 0x02, 0xFF, 0xFF};
  struct Case {
    const char* name;
    std::vector<std::uint16_t> lengths;  // data lengths of the records before the end record
  };
  const Case cases[] = {
      {"end record first", {}},
      {"a record filling the buffer exactly", {kPiece - 2}},
      {"a record split across pieces", {100, kPiece - 50}},
      {"a record longer than two pieces", {10, 0xFFFF}},
      {"the end record split", {kPiece - 2 - 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int before = daemon->piecesWritten();
    auto adecb = request("VDEPUTFILE");
    adecb->spacePos = 1;
    Bytes model;
    for (std::size_t i = 0; i < c.lengths.size(); ++i) {
      const Bytes data(c.lengths[i], static_cast<std::uint8_t>('a' + i));
      ASSERT_EQ(VSendRequest(adecb.get(), data.data(), c.lengths[i], "*NO       "), 0);
      const Bytes framed = frame(c.lengths[i], static_cast<std::uint8_t>('a' + i));
      model.insert(model.end(), framed.begin(), framed.end());
    }
    const std::uint8_t end[2] = {0xFF, 0xFF};
    ASSERT_EQ(VSendRequest(adecb.get(), end, 2, "*NO       "), 0);
    model.insert(model.end(), endTwice.begin(), endTwice.end());
    // Every full buffer is a piece, and the last piece goes after the end record.
    const std::size_t pieces = model.size() / kPiece + 1;
    model.resize(pieces * kPiece + 1);
    EXPECT_EQ(daemon->piecesWritten() - before, static_cast<int>(pieces));
    EXPECT_TRUE(space("VDEPUTFILE") == model);
    EXPECT_EQ(adecb->spacePos, 0u);
    EXPECT_EQ(adecb->pieceCount, 0u);
    EXPECT_EQ(adecb->spaceBlock, nullptr);
  }
}

TEST_F(DaemonTransportTest, MembersRoundTripByteExactInEveryWorkerPace) {
  const std::string big = readFile(dir / "host/libraries/MYLIB/QTXTSRC/BIG.TXT");
  for (const Mode mode : {Mode::kAnswer, Mode::kSlow}) {
    SCOPED_TRACE(static_cast<int>(mode));
    daemon->setMode(mode);
    const std::size_t before = daemon->requests().size();
    const fs::path got = dir / "big.txt";
    ASSERT_EQ(get("MYLIB/QTXTSRC(BIG)", got), 0);
    ASSERT_EQ(readFile(got).size(), big.size());
    EXPECT_TRUE(readFile(got) == big);
    // The reply came in several pieces; each re-send continued after the records delivered.
    std::vector<std::uint32_t> resent;
    const auto taken = daemon->requests();
    for (std::size_t i = before; i < taken.size(); ++i)
      if (taken[i].program == "VDEGETFILE" && taken[i].option == "*NO       ")
        resent.push_back(taken[i].pieceCount);
    ASSERT_GE(resent.size(), 3u);
    for (std::size_t i = 1; i < resent.size(); ++i) EXPECT_GT(resent[i], resent[i - 1]);

    // The same member back up as another one, through the upload pieces, and down again.
    char member[] = "MYLIB/QTXTSRC(COPY)";
    ASSERT_EQ(VDEPutFile(kAlias, got.c_str(), member, kDataOnly, nullptr), 0);
    const fs::path again = dir / "copy.txt";
    ASSERT_EQ(get("MYLIB/QTXTSRC(COPY)", again), 0);
    EXPECT_TRUE(readFile(again) == big);
  }
}

TEST_F(DaemonTransportTest, AThreadsRequestsAndUploadsAllGoInTheOneBlockItKeeps) {
  const fs::path got = dir / "ab.txt";
  ASSERT_EQ(get("MYLIB/QTXTSRC(AB)", got), 0);
  // Held here like a view the daemon would keep: a block made anew for a later message would
  // find it and be refused.
  std::error_code ec;
  const auto held = merl::named::NamedFileMapping::open(
      merl::daemonblocks::threadBlockName(static_cast<std::uint32_t>(::gettid())), ec);
  ASSERT_FALSE(ec) << "the thread's block outlives its request";
  EXPECT_GE(held.size(),
            merl::daemonblocks::kPutBlockSize + merl::daemonblocks::kNamedSharedMemHeaderSize);

  const std::string big = readFile(dir / "host/libraries/MYLIB/QTXTSRC/BIG.TXT");
  const std::size_t before = daemon->requests().size();
  const int piecesBefore = daemon->piecesWritten();
  const fs::path down = dir / "big.txt";
  ASSERT_EQ(get("MYLIB/QTXTSRC(BIG)", down), 0);
  char member[] = "MYLIB/QTXTSRC(COPY)";
  ASSERT_EQ(VDEPutFile(kAlias, down.c_str(), member, kDataOnly, nullptr), 0);
  const fs::path again = dir / "copy.txt";
  ASSERT_EQ(get("MYLIB/QTXTSRC(COPY)", again), 0);
  EXPECT_TRUE(readFile(again) == big);
  EXPECT_GE(daemon->requests().size() - before, 6u) << "several messages each way";
  EXPECT_GE(daemon->piecesWritten() - piecesBefore, 3);
}

// The id that names a thread's block is the thread's own, also in a child forked by a thread
// that has asked for it before: the child's thread must not take its parent's block.
TEST(DaemonThreadId, IsTheCallingThreadsOwnAlsoInAForkedChild) {
  const std::uint32_t parent = merl::request::threadId();
  EXPECT_EQ(parent, static_cast<std::uint32_t>(::gettid()));
  merl::testing::ChildProcess child([parent] {
    const std::uint32_t own = merl::request::threadId();
    return own == static_cast<std::uint32_t>(::gettid()) && own != parent ? 0 : 1;
  });
  EXPECT_EQ(child.wait(), 0);
}

TEST_F(DaemonTransportTest, ListAnsweredInAUserSpaceIsReadAndItsSpaceDeletedAtTheClose) {
  for (const Mode mode : {Mode::kAnswer, Mode::kSlow}) {
    SCOPED_TRACE(static_cast<int>(mode));
    daemon->setMode(mode);
    ADECB* stream = nullptr;
    ASSERT_EQ(VDEOpen(kAlias, 2, 0, const_cast<char*>("MYLIB/QTXTSRC(*ALL)"), &stream), 0);
    std::vector<std::string> names;
    char buffer[4096];
    std::uint16_t length = 0;
    std::uint16_t rc = 0;
    while ((rc = VDERead(stream, buffer, sizeof buffer, &length)) == 0)
      names.emplace_back(buffer, strnlen(buffer, 10));
    EXPECT_EQ(rc, kAdeEndOfData);
    EXPECT_EQ(names.size(), 2u);
    EXPECT_TRUE(host->userSpaces().get(daemon->spaceLibrary(), "VDEOPEN").has_value());
    EXPECT_EQ(VDEClose(stream), 0);
    EXPECT_FALSE(host->userSpaces().get(daemon->spaceLibrary(), "VDEOPEN").has_value());
  }
}

// Reads every record of a user-space answer up to its end.
std::vector<Bytes> readAll(ADECB& adecb, int capacity, std::uint16_t* rc) {
  std::vector<Bytes> records;
  for (;;) {
    Bytes buffer(capacity);
    int length = capacity;
    *rc = VDESpaceRead(buffer.data(), &length, &adecb);
    if (*rc != 0 || length == 0) return records;
    buffer.resize(length);
    records.push_back(buffer);
  }
}

TEST_F(DaemonTransportTest, UserSpaceRecordsAcrossPiecesAndTheEndResetsTheState) {
  // The first record leaves one byte of the first piece: the next length is split.
  Bytes bytes = frame(kPiece - 3, 'x');
  for (const Bytes& more : {frame(5, 'h'), Bytes{0x00, 0x02, 0xFF, 0xFF}, frame(3, 'c'),
                            Bytes{0x00, 0x02, 0xFF, 0xFF, 0x00, 0x00}})
    bytes.insert(bytes.end(), more.begin(), more.end());
  putSpace("VDEMSGTEXT", bytes);
  auto adecb = request("VDEMSGTEXT");
  std::uint16_t rc = 1;
  const auto records = readAll(*adecb, 0x7000, &rc);
  EXPECT_EQ(rc, 0);
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0], Bytes(kPiece - 3, 'x'));
  EXPECT_EQ(records[1], Bytes(5, 'h'));
  // FF FF followed by a nonzero length is an ordinary record.
  EXPECT_EQ(records[2], (Bytes{0xFF, 0xFF}));
  EXPECT_EQ(records[3], Bytes(3, 'c'));
  EXPECT_EQ(adecb->spaceBlock, nullptr);
  EXPECT_EQ(adecb->spacePos, 0u);
  EXPECT_EQ(adecb->pieceCount, 0u);
}

TEST_F(DaemonTransportTest, AUserSpaceRecordLongerThanTheRoomIsCutAndLogged) {
  Bytes bytes = frame(100, 'l');
  for (const Bytes& more : {frame(4, 'n'), Bytes{0x00, 0x02, 0xFF, 0xFF, 0x00, 0x00}})
    bytes.insert(bytes.end(), more.begin(), more.end());
  putSpace("VDEMSGTEXT", bytes);
  auto adecb = request("VDEMSGTEXT");
  const int logged = merl::request::testing::errorLogCount("VDESpaceRead:");
  Bytes buffer(10);
  int length = 10;
  ASSERT_EQ(VDESpaceRead(buffer.data(), &length, adecb.get()), 0);
  EXPECT_EQ(length, 10);
  EXPECT_TRUE(adecb->recordCut);
  EXPECT_EQ(merl::request::testing::errorLogCount("VDESpaceRead:"), logged + 1);
  length = 10;
  ASSERT_EQ(VDESpaceRead(buffer.data(), &length, adecb.get()), 0);
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + length), Bytes(4, 'n'));
  EXPECT_FALSE(adecb->recordCut);
}

// Marks the alias's worker as running (the host program writes its answer's space meanwhile) or
// as ended, as the daemon does around its call of the host.
void setWorkerBusy(std::uint8_t busy) {
  merl::registry::withActiveEntry(kAlias, [&](ActTabEntry& entry) { entry.xcb.workerBusy = busy; });
}

TEST_F(DaemonTransportTest, AUserSpaceStillShorterThanTheNextPieceIsWaitedFor) {
  // The first piece is whole; the host has not yet grown the space to the second.
  putSpace("VDEMSGTEXT", frame(kPiece - 2, 'f'));
  auto adecb = request("VDEMSGTEXT");
  setWorkerBusy(1);
  const std::uint64_t seen = FakeDaemonWindow::readerPauses();
  std::thread writer([&] {
    // Once the reader has found the space short and waits for it.
    ASSERT_TRUE(FakeDaemonWindow::waitForReaderPause(seen));
    const std::string library = daemon->spaceLibrary();
    host->userSpaces().resize(library, "VDEMSGTEXT", kPiece + 6);
    const Bytes data{0xFF, 0xFF}, length{0x00, 0x02};
    host->userSpaces().change(library, "VDEMSGTEXT", kPiece + 2, data);
    host->userSpaces().change(library, "VDEMSGTEXT", kPiece, length);
    setWorkerBusy(0);
  });
  std::uint16_t rc = 1;
  const auto records = readAll(*adecb, 0x7000, &rc);
  writer.join();
  EXPECT_EQ(rc, 0);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0], Bytes(kPiece - 2, 'f'));
}

// A user space that the host has not made yet is looked for again within 5 ms: nothing wakes its
// reader when it comes.
TEST_F(DaemonTransportTest, AUserSpaceNotThereYetIsLookedForEvery5Ms) {
  constexpr std::uint64_t kLooks = 8;
  auto adecb = request("VDEMSGTEXT");
  setWorkerBusy(1);
  const std::uint64_t seen = FakeDaemonWindow::readerPauses();
  std::thread writer([&] {
    for (std::uint64_t looked = seen; looked < seen + kLooks; ++looked)
      ASSERT_TRUE(FakeDaemonWindow::waitForReaderPause(looked));
    Bytes bytes = frame(4, 's');
    for (const std::uint8_t b : {0x00, 0x02, 0xFF, 0xFF, 0x00, 0x00}) bytes.push_back(b);
    putSpace("VDEMSGTEXT", bytes);
    setWorkerBusy(0);
  });
  std::uint16_t rc = 1;
  const auto records = readAll(*adecb, 100, &rc);
  writer.join();
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(records, std::vector<Bytes>{Bytes(4, 's')});
  const std::vector<std::uint32_t> pauses = FakeDaemonWindow::readerPauseLengths(seen);
  ASSERT_GE(pauses.size(), kLooks);
  EXPECT_LE(*std::max_element(pauses.begin(), pauses.end()), 5u)
      << ::testing::PrintToString(pauses);
}

// Once the worker that runs the host program has ended, its answer's user space is all there
// will be: a space that is not there, or that breaks off before its end mark, ends the read at
// once, where waiting would last the whole bound.
TEST_F(DaemonTransportTest, AnAnswerThatBreaksOffAfterTheWorkerEndedFailsAtOnce) {
  const struct {
    const char* what;
    std::optional<Bytes> space;
    std::size_t records;  // delivered before the failure
    const char* logged;
  } cases[] = {
      {"no space", std::nullopt, 0, "DownloadUserSpace:piece 0 of the answer of VDEMSGTEXT"},
      {"a record and no end", frame(3, 'r'), 1,
       "VDESpaceRead:a record of the answer of VDEMSGTEXT"},
  };
  setWorkerBusy(0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    host->userSpaces().remove(daemon->spaceLibrary(), "VDEMSGTEXT");
    if (c.space) putSpace("VDEMSGTEXT", *c.space);
    auto adecb = request("VDEMSGTEXT");
    const int logged = merl::request::testing::errorLogCount(c.logged);
    const auto start = std::chrono::steady_clock::now();
    std::uint16_t rc = 0;
    const auto records = readAll(*adecb, 100, &rc);
    EXPECT_EQ(rc, kAdeTransportFailed);
    EXPECT_EQ(records.size(), c.records);
    // The fixture's bound is 20 s: half of it tells the two apart, however loaded the machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(merl::request::testing::errorLogCount(c.logged), logged + 1);
  }
}

// A read of the space that the host refuses fails the answer at once: its piece holds nothing,
// which is not the host's "not written yet".
TEST_F(DaemonTransportTest, AFailedReadOfTheUserSpaceFailsAtOnce) {
  putSpace("VDEMSGTEXT", frame(10, 'r'));
  host->faults().add("program=QUSRTVUS");
  auto adecb = request("VDEMSGTEXT");
  const int logged = merl::request::testing::errorLogCount("DownloadUserSpace:QUSRTVUS:");
  const auto start = std::chrono::steady_clock::now();
  Bytes buffer(100);
  int length = 100;
  EXPECT_EQ(VDESpaceRead(buffer.data(), &length, adecb.get()), kAdeTransportFailed);
  EXPECT_LT(std::chrono::steady_clock::now() - start, daemonWaitBound() / 4);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(merl::request::testing::errorLogCount("DownloadUserSpace:QUSRTVUS:"), logged + 1);
}

TEST_F(DaemonTransportTest, ReplyBlockLengthsThatPassTheBlockFail) {
  daemon->setMode(Mode::kSilent);
  for (const char* program : {"VDEGETFILE", "VDEEDITWRD"}) {
    SCOPED_TRACE(program);
    auto adecb = request(program, std::string_view(program) == "VDEGETFILE" ? 1 : 0);
    const std::uint8_t data[4] = {0, 1, 0, 1};
    ASSERT_EQ(VSendRequest(adecb.get(), data, sizeof data, "*YES      "), 0);
    ASSERT_NE(adecb->spaceBlock, nullptr);
    auto* block = static_cast<std::uint8_t*>(adecb->spaceBlock);
    merl::putU16BE(block, kPiece - 1);
    Bytes buffer(kPiece);
    int length = static_cast<int>(kPiece);
    EXPECT_EQ(VDESpaceRead(buffer.data(), &length, adecb.get()), kAdeTransportFailed);
  }
}

// A worker whose call for a later piece failed marks the piece so: the read fails at once and
// says why, instead of waiting out the bound.
TEST_F(DaemonTransportTest, AnAnswerTheWorkerCouldNotGetFailsTheReadAtOnce) {
  // The daemon's worker marks the answer it could not get from the host: a later piece of a
  // member read in its reply block, an answer in the user space with the sender's id in the XCB.
  struct Case {
    const char* program;
    std::uint8_t opcode;
    const char* option;
    const char* logged;
  };
  for (const Case& c :
       {Case{"VDEGETFILE", 1, "*NO       ", "VDESpaceRead:the daemon could not get"},
        Case{"VDEMSGTEXT", 0, "*YES      ", "DownloadUserSpace:the daemon could not get"}}) {
    daemon->setMode(Mode::kSilent);
    auto adecb = request(c.program, c.opcode);
    const std::uint8_t data[4] = {0, 1, 0, 1};
    ASSERT_EQ(VSendRequest(adecb.get(), data, sizeof data, c.option), 0) << c.program;
    if (c.opcode == 1) {
      ASSERT_NE(adecb->spaceBlock, nullptr);
      merl::putU16BE(static_cast<std::uint8_t*>(adecb->spaceBlock), 0xFFFF);
    } else {
      ASSERT_EQ(adecb->replyThreadId, static_cast<std::uint32_t>(::gettid()));
      merl::registry::withActiveEntry(
          kAlias, [&](ActTabEntry& entry) { entry.xcb.failedRequester = adecb->replyThreadId; });
    }
    const int logged = merl::request::testing::errorLogCount(c.logged);
    Bytes buffer(kPiece);
    int length = static_cast<int>(kPiece);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(VDESpaceRead(buffer.data(), &length, adecb.get()), kAdeConnectionLost) << c.program;
    // A read that missed the end waited for the daemon's bound of 20 s: half of it tells the two
    // apart, however loaded the machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << c.program;
    EXPECT_EQ(merl::request::testing::errorLogCount(c.logged), logged + 1) << c.program;
  }
}

TEST_F(DaemonTransportTest, ASilentWorkerEndsTheWaitWithinTheBound) {
  daemon->setMode(Mode::kSilent);
  setDaemonWaitBound(std::chrono::milliseconds(300));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(get("MYLIB/QTXTSRC(AB)", dir / "ab.txt"), kAdeTransportFailed);
  auto adecb = request("VDEMSGTEXT");
  const std::uint8_t data[4] = {0, 1, 0, 1};
  ASSERT_EQ(VSendRequest(adecb.get(), data, sizeof data, "*YES      "), 0);
  Bytes buffer(100);
  int length = 100;
  EXPECT_EQ(VDESpaceRead(buffer.data(), &length, adecb.get()), kAdeTransportFailed);
  // A wait that did not keep to its bound would wait for the silent worker for good.
  EXPECT_LT(std::chrono::steady_clock::now() - start, merl::testing::kWaitBound);
}

TEST_F(DaemonTransportTest, WhatTheDaemonSetsWhileTakingARequestIsTheResult) {
  const std::uint8_t data[4] = {0, 1, 0, 1};
  for (const auto& [mode, expected] : {std::pair{Mode::kNotTaken, 13}, {Mode::kSetupFailed, 5}}) {
    daemon->setMode(mode);
    auto adecb = request("VDEMSGTEXT");
    EXPECT_EQ(VSendRequest(adecb.get(), data, sizeof data, "*YES      "), expected);
  }
}

TEST_F(DaemonTransportTest, RequestsThatCannotReachTheHostAreRefusedBeforeAnyBlock) {
  daemon->setMode(Mode::kSilent);
  const Bytes data(merl::daemonblocks::kMaxRequestData + 1, 0x40);
  auto adecb = request("VDEMSGTEXT");
  EXPECT_EQ(
      VSendRequest(adecb.get(), data.data(), static_cast<std::uint16_t>(data.size()), "*YES      "),
      kAdeRequestTooLong);
  EXPECT_TRUE(daemon->requests().empty());
  // The thread's block held elsewhere: nothing goes.
  void* held = VDEAllocNamedSharedMem(
      merl::daemonblocks::threadBlockName(static_cast<std::uint32_t>(::gettid())).c_str(), 16);
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(VSendRequest(adecb.get(), data.data(), 10, "*YES      "), kAdeTransportFailed);
  VDEFreeNamedSharedMem(held);
  EXPECT_TRUE(daemon->requests().empty());
  EXPECT_EQ(
      VSendRequest(adecb.get(), data.data(),
                   static_cast<std::uint16_t>(merl::daemonblocks::kMaxRequestData), "*YES      "),
      0);
  EXPECT_EQ(daemon->requests().size(), 1u);
}

}  // namespace
