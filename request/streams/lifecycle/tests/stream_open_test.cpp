// Streams opened and closed on both variants: over a host server job of the simulated host behind
// its real IPC channel (classic), and through a daemon path answered by the same host's job, whose
// user spaces the teardown deletes with a real host command.

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/active_server_table.h"
#include "common/request_protocol.h"
#include "hostsim/host/host_sim.h"
#include "hostsim/testing/seed_data.h"
#include "platform/ktxcglob/shared_data.h"
#include "platform/ktxcglob/testing/empty_shared_data.h"
#include "platform/net/hosts_file.h"
#include "platform/testing/command_process.h"
#include "platform/testing/test_directory.h"
#include "registry/ktxccdlg.h"
#include "request/ktxcreq.h"
#include "request/streams/transport/adecb.h"
#include "request/streams/transport/file_information.h"
#include "request/streams/transport/session.h"
#include "request/streams/lifecycle/stream_hooks.h"
#include "request/testing/daemon_served_server.h"
#include "request/testing/host_job_channel.h"
#include "request/testing/host_job_daemon_path.h"
#include "runtime/host/api/host_server_exports.h"
#include "runtime/host/api/network_exports.h"

namespace merl::request {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr char kClassic[] = "MERLHOST";
constexpr char kServed[] = "VSERV";
constexpr char kHello[] = "MYLIB/QTXTSRC(HELLO)";

Bytes hex(const std::string& text) {
  Bytes out;
  for (std::size_t i = 0; i + 1 < text.size();) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    out.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    i += 2;
  }
  return out;
}

// The stamp of the seeded members: "20231114221320" in EBCDIC, with its length.
const Bytes kSeededStamp = hex("000E F2F0F2F3F1F1F1F4F2F2F1F3F2F0");

Bytes stampBytes(const MemberStamp& stamp) {
  return Bytes(stamp.bytes, stamp.bytes + 2 + ((stamp.bytes[0] << 8) | stamp.bytes[1]));
}

// A NUL-terminated name in a room of 11 bytes, as the list keys hold them.
void room(std::uint8_t* at, const char* text) { std::memcpy(at, text, std::strlen(text)); }

class StreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(merl::testing::emptySharedData());
    dir_ = merl::testing::freshTestDirectory("streams-");
    hostsim::testing::seedMyLib(dir_);

    hostsim::HostSimOptions options;
    options.dataDir = dir_;
    options.users = {{"ALICE", "SECRET"}};
    host_ = hostsim::HostSim::startOnFreeOffset(options);
    ASSERT_TRUE(host_);
    const hostsim::UserProfile alice = hostsim::testing::seedAlice(host_->model(), "SECRET");
    classic_ = std::make_unique<testing::HostJobChannel>(host_->model());

    // The daemon-served server, at a location the run-time library reaches the host by.
    static int locations = 0;
    location_ = "VSYS" + std::to_string(++locations);
    WVCC_Set_Network_Type(location_.c_str(), "*TCP");
    net::writeHostsEntry(location_, host_->address(), host_->portOffset());
    ASSERT_EQ(WVCC_Set_UserID_and_Password(location_.c_str(), "ALICE", "SECRET"), 0);
    ASSERT_EQ(testing::registerDaemonServed(kServed, 6, location_), 0);
    job_ = std::make_unique<hostsim::HostJobRequests>(
        host_->model(), hostsim::startJob(host_->model(), alice, "MERLSRV"));
    daemon_ = std::make_unique<testing::HostJobDaemonPath>(*job_, std::set<std::string>{kServed},
                                                           &host_->userSpaces());
  }
  void TearDown() override {
    daemon_.reset();
    classic_->stop();
  }

  static XCB& servedXcb() { return SMSDLGactive(kServed)->xcb; }
  bool userSpace(const char* name) const {
    return host_->userSpaces().get("QGPL", name).has_value();
  }
  // Whether the classic server's channel is free for the next client, which it then answers.
  static void expectChannelFree() {
    IpcChannel* channel = nullptr;
    ASSERT_EQ(AdeAcquireSession(kClassic, kFlagNoWait, &channel), kAdeOk);
    IpcClose(channel);
  }

  fs::path dir_;
  std::string location_;  // the served server's host location
  std::unique_ptr<hostsim::HostSim> host_;
  std::unique_ptr<testing::HostJobChannel> classic_;
  std::unique_ptr<hostsim::HostJobRequests> job_;
  std::unique_ptr<testing::HostJobDaemonPath> daemon_;
};

// The data records of the opcodes, and the request each sends.
struct Opened {
  AdeOpenMember member{kHello, {}};
  AdeOpenMemberRange range{kHello, 7, 8, {}};
  std::array<std::uint8_t, 45> fieldKey{};
  std::array<std::uint8_t, 454> fieldResult{};
  AdeOpenFieldList fieldList{fieldKey.data(), fieldResult.data()};
  std::array<std::uint8_t, 36> dbKey{};
  std::array<std::uint8_t, 36> dbResult{};
  AdeOpenDatabaseFileList dbList{dbKey.data(), dbResult.data()};
  std::array<std::uint8_t, 4> field{0x00, 0x02, 0x01, 0x02};
  AdeOpenListWithField withField{"MYLIB/QCLSRC(B)", 1, 2, field.data()};
  AdeOpenLanguageStream language{
      kHello, 1, 2, 3, {'O', 'B', 'J', ' ', ' ', ' ', ' ', ' ', ' ', ' '}};

  Opened() {
    room(fieldKey.data(), "QTXTSRC");
    room(fieldKey.data() + 11, "MYLIB");
    room(fieldKey.data() + 22, "QTXTSRC");
    room(fieldKey.data() + 33, "SRCS*");
    room(dbKey.data(), "Z*");
    room(dbKey.data() + 11, "MYLIB");
  }
};

struct OpcodeCase {
  std::uint8_t opcode;
  std::uint32_t flags;
  void* (*data)(Opened&);
  std::uint16_t opened;
  const char* request;
};

const OpcodeCase kOpcodes[] = {
    {1, 0xC060, [](Opened& o) -> void* { return &o.member; }, 0,
     "0001 0001 0000C000 60 0014 D4E8D3C9C2 61 D8E3E7E3E2D9C3 4D C8C5D3D3D6 5D"},
    {12, 0, [](Opened& o) -> void* { return &o.range; }, 0,
     "0001 0002 00000000 00000007 00000008 00 0014 D4E8D3C9C2 61 D8E3E7E3E2D9C3 4D C8C5D3D3D6 5D"},
    {2, 0x08000001, [](Opened&) -> void* { return const_cast<char*>("MYLIB/QCLSRC(A*)"); }, 0,
     "0001 0005 08000000 0010 D4E8D3C9C2 61 D8C3D3E2D9C3 4D C15C 5D"},
    {2, 0, [](Opened&) -> void* { return const_cast<char*>("MYLIB/QCLSRC(Z*)"); }, kAdeListOpened,
     "0001 0005 00000000 0010 D4E8D3C9C2 61 D8C3D3E2D9C3 4D E95C 5D"},
    {17, 0x08000000, [](Opened& o) -> void* { return &o.withField; }, 0,
     "0001 0008 08000000 000F D4E8D3C9C2 61 D8C3D3E2D9C3 4D C2 5D 00000001 00000002 0002 0102"},
    {3, 0, [](Opened& o) -> void* { return &o.fieldList; }, 0,
     "0080 0001 D8E3E7E3E2D9C3 00000000 D4E8D3C9C2 000000000000 D8E3E7E3E2D9C3 00000000"
     " E2D9C3E25C 000000000000 00"},
    {4, 0, [](Opened& o) -> void* { return &o.dbList; }, kAdeDatabaseListOpened,
     "0080 0003 E95C 000000000000000000 D4E8D3C9C2 000000000000 0000000000000000000000 000000"},
    {13, 0, [](Opened&) -> void* { return const_cast<char*>("MYLIB/QTXTSRC(NEW)"); }, 0,
     "0001 0003 00000000 00 0012 D4E8D3C9C2 61 D8E3E7E3E2D9C3 4D D5C5E6 5D"},
    {18, 0, [](Opened& o) -> void* { return &o.language; }, 0,
     "0080 0006 0014 D4E8D3C9C2 61 D8E3E7E3E2D9C3 4D C8C5D3D3D6 5D 00000001 0002 0003"
     " D6C2D1 40404040404040"},
};

TEST_F(StreamTest, EveryOpcodeSendsItsRequestAndClosesWithNothingHeld) {
  for (const OpcodeCase& c : kOpcodes) {
    SCOPED_TRACE(static_cast<int>(c.opcode));
    Opened o;
    ADECB* stream = nullptr;
    const std::size_t sent = daemon_->requests().size();
    EXPECT_EQ(VDEOpen(kServed, c.opcode, c.flags, c.data(o), &stream), c.opened);
    ASSERT_NE(stream, nullptr);
    ASSERT_EQ(daemon_->requests().size(), sent + 1);
    EXPECT_EQ(daemon_->requests().back(), hex(c.request));
    EXPECT_EQ(servedXcb().busy, 1);
    EXPECT_EQ(VDEClose(stream), 0);
    EXPECT_EQ(servedXcb().busy, 0);
    // A read with 0x4000 locked the member for the served variant's job: released for the next.
    if (c.flags & 0x4000) {
      EXPECT_EQ(VDELock(kServed, kHello, 0, nullptr), 0);
    }

    // The same open on the classic variant, answered by the job behind the channel.
    Opened classic;
    EXPECT_EQ(AdeOpen(kClassic, c.opcode, c.flags, c.data(classic), &stream), c.opened);
    EXPECT_EQ(AdeClose(stream), 0);
    expectChannelFree();
  }
}

TEST_F(StreamTest, OpensDeliverWhatTheHostAnswers) {
  Opened o;
  ADECB* stream = nullptr;
  ASSERT_EQ(AdeOpen(kClassic, 1, 0x4000, &o.member, &stream), 0);
  EXPECT_EQ(stampBytes(o.member.stamp), kSeededStamp);
  EXPECT_EQ(stream->ioBuffer.size(), 4098u);
  EXPECT_EQ(AdeClose(stream), 0);

  ASSERT_EQ(AdeOpen(kClassic, 12, 0x8000, &o.range, &stream), 0);
  EXPECT_EQ(stampBytes(o.range.stamp), kSeededStamp);
  EXPECT_EQ(AdeClose(stream), 0);

  ASSERT_EQ(VDEOpen(kServed, 3, 0, &o.fieldList, &stream), 0);
  const auto& r = o.fieldResult;
  EXPECT_EQ(Bytes(r.begin(), r.begin() + 7), hex("0100 5C00 0000 00"));
  EXPECT_EQ(std::string(r.begin() + 7, r.begin() + 65), "Text members" + std::string(46, ' '));
  EXPECT_STREQ(reinterpret_cast<const char*>(r.data() + 65), "QTXTSRC");
  EXPECT_STREQ(reinterpret_cast<const char*>(r.data() + 86), "MYLIB");
  EXPECT_STREQ(reinterpret_cast<const char*>(r.data() + 128), "Text members");
  EXPECT_EQ(Bytes(r.begin() + 438, r.begin() + 440), hex("2500"));
  EXPECT_EQ(VDEClose(stream), 0);

  ASSERT_EQ(AdeOpen(kClassic, 4, 0, &o.dbList, &stream), kAdeDatabaseListOpened);
  EXPECT_EQ(std::string(o.dbResult.begin() + 12, o.dbResult.begin() + 35),
            "MYLIB" + std::string(18, ' '));
  EXPECT_EQ(AdeClose(stream), 0);

  ASSERT_EQ(AdeOpen(kClassic, 17, 0x08000000, &o.withField, &stream), 0);
  EXPECT_EQ(Bytes(o.field.begin(), o.field.end()), hex("0002 0102"));
  EXPECT_EQ(stream->partNames, 1u);  // host type 600, host class 6
  EXPECT_EQ(AdeClose(stream), 0);

  ASSERT_EQ(AdeOpen(kClassic, 2, 0, const_cast<char*>("MYLIB/QTXTSRC FLDNAME(SRCD*)"), &stream), 0);
  EXPECT_EQ(stream->withFieldNames, 1u);
  EXPECT_EQ(AdeClose(stream), 0);
  expectChannelFree();
}

TEST_F(StreamTest, ThePutStreamEndsWithItsEndRecordAndTheChannelServesTheNextClient) {
  ADECB* stream = nullptr;
  ASSERT_EQ(AdeOpen(kClassic, 13, 0, const_cast<char*>("MYLIB/QTXTSRC(NEW)"), &stream), 0);
  EXPECT_EQ(AdeClose(stream), 0);
  // Were the end record missing, the job would take this request for more of the member.
  Opened o;
  o.member.name = "MYLIB/QTXTSRC(NEW)";
  ASSERT_EQ(AdeOpen(kClassic, 1, 0x4000, &o.member, &stream), 0);
  EXPECT_EQ(AdeClose(stream), 0);

  // A put stream freed without its close is ended all the same.
  ASSERT_EQ(AdeOpen(kClassic, 13, 0, const_cast<char*>("MYLIB/QTXTSRC(NEW2)"), &stream), 0);
  AdeFreeADECB(stream);
  ASSERT_EQ(AdeOpen(kClassic, 1, 0x4000, &o.member, &stream), 0);
  EXPECT_EQ(AdeClose(stream), 0);

  // A language-service stream's close reads its final reply.
  ASSERT_EQ(AdeOpen(kClassic, 18, 0, &o.language, &stream), 0);
  EXPECT_EQ(AdeClose(stream), 0);
  expectChannelFree();
}

TEST_F(StreamTest, TheWorkstationLocalServerAndUnknownOpcodes) {
  ADECB* stream = nullptr;
  for (const char* local : {"LOCAL", "local", ""}) {
    EXPECT_EQ(AdeOpen(local, 2, 0, const_cast<char*>("X"), &stream), kAdeNotAvailable);
    EXPECT_EQ(AdeClose(stream), 0);
  }
  ASSERT_EQ(AdeOpen("LOCAL", 2, 0, const_cast<char*>("X"), &stream), kAdeNotAvailable);
  EXPECT_STREQ(stream->server, "LOCAL");
  EXPECT_EQ(AdeClose(stream), 0);
  EXPECT_EQ(AdeOpen(kClassic, 99, 0, nullptr, &stream), kAdeUnknownOpcode);
  EXPECT_EQ(AdeClose(stream), 0);
  EXPECT_EQ(AdeOpen("NOSUCH", 2, 0, const_cast<char*>("X"), &stream), kAdeNotConfigured);
  EXPECT_EQ(AdeClose(stream), 0);
  EXPECT_EQ(AdeClose(nullptr), 0);
  EXPECT_EQ(VDEClose(nullptr), 0);
  AdeFreeADECB(nullptr);
  expectChannelFree();
}

TEST_F(StreamTest, MemberOpensHandOutInformationAndStamp) {
  const std::uint32_t flags = kInfoName | kInfoType | kInfoRecordLength | 0x4000;
  for (bool daemon : {false, true}) {
    SCOPED_TRACE(daemon);
    char info[64] = {};
    MemberStamp stamp{};
    ADECB* stream = nullptr;
    const auto open = daemon ? VDEOpenGet : AdeOpenGet;
    ASSERT_EQ(open(daemon ? kServed : kClassic, kHello, nullptr, flags, info, sizeof info, &stamp,
                   &stream),
              0);
    EXPECT_STREQ(info, "HELLO     92 TXT ");
    EXPECT_EQ(stampBytes(stamp), kSeededStamp);
    EXPECT_EQ(stream->opcode, 1);
    EXPECT_EQ(stream->spaceBlock != nullptr, daemon);
    EXPECT_EQ(daemon ? VDEClose(stream) : AdeClose(stream), 0);
    // The read locked the member for the variant's job: released for the other variant's.
    EXPECT_EQ((daemon ? VDELock : AdeLock)(daemon ? kServed : kClassic, kHello, 0, nullptr), 0);
  }
  // The daemon-path member read gave its reply block back and left no user space behind.
  EXPECT_EQ(VDEGetNamedSharedMem(daemon_->lastReplyBlock().c_str()), nullptr);
  EXPECT_FALSE(userSpace("VDEOPENGET"));
  EXPECT_EQ(servedXcb().busy, 0);
  expectChannelFree();

  // A missing member: the host's code; the stream is closed all the same.
  char info[64];
  ADECB* stream = nullptr;
  EXPECT_EQ(AdeOpenGet(kClassic, "MYLIB/QTXTSRC(NONE)", nullptr, flags, info, sizeof info, nullptr,
                       &stream),
            295);
  EXPECT_EQ(AdeClose(stream), 0);
  expectChannelFree();
}

TEST_F(StreamTest, ClosingADaemonListDeletesItsUserSpaceOnTheHost) {
  ADECB* stream = nullptr;
  ASSERT_EQ(VDEOpen(kServed, 2, 0, const_cast<char*>("MYLIB/QCLSRC(A*)"), &stream), 0);
  EXPECT_TRUE(userSpace("VDEOPEN"));
  EXPECT_EQ(VDEClose(stream), 0);
  EXPECT_FALSE(userSpace("VDEOPEN"));  // "DLTUSRSPC *CURLIB/VDEOPEN   " ran on the host
  EXPECT_EQ(servedXcb().busy, 0);

  // A server whose set-up failed keeps its space; its set-up state is reset.
  ASSERT_EQ(VDEOpen(kServed, 2, 0, const_cast<char*>("MYLIB/QCLSRC(A*)"), &stream), 0);
  servedXcb().setupState = 5;
  EXPECT_EQ(VDEClose(stream), 0);
  EXPECT_TRUE(userSpace("VDEOPEN"));
  EXPECT_EQ(servedXcb().setupState, 0u);
  EXPECT_EQ(servedXcb().busy, 0);
}

TEST_F(StreamTest, AnOpenRefusedBusyLeavesTheHoldersByte) {
  ASSERT_EQ(AdeAcquireSession(kServed, kFlagNoWait, nullptr), 0);
  host_->userSpaces().put("QGPL", "VDEOPEN", {1});
  ADECB* stream = nullptr;
  EXPECT_EQ(VDEOpen(kServed, 2, kOpenNoWait, const_cast<char*>("MYLIB/QCLSRC(A*)"), &stream),
            kAdeBusy);
  EXPECT_EQ(VDEClose(stream), 0);
  EXPECT_EQ(servedXcb().busy, 1);
  EXPECT_EQ(servedXcb().busyHolder, static_cast<std::uint32_t>(::getpid()));
  EXPECT_TRUE(userSpace("VDEOPEN"));  // the holder's answer, not this stream's
  releaseDaemonSession(&servedXcb());
}

// ---- The branches that reach other services, with fakes of them ----

int controlUpdates = 0;
int unlocks = 0;
std::string editorCommand;
std::string shadowFile;
std::uint16_t shadowCode = 0;

bool fakeLocate(const ShadowLookup&, std::string* path, std::uint16_t* code) {
  *path = shadowFile;
  *code = shadowCode;
  return true;
}

// A failed fill's shadow file goes, as the cache removes it.
void fakeEndFill(const std::string& path, bool complete) {
  if (!complete) fs::remove(path);
}

TEST_F(StreamTest, ACacheHitSendsNothingAndTakesNoSession) {
  StreamHooksOverride hooks;
  hooks->locateShadowFile = fakeLocate;
  shadowFile = (dir_ / "list.lsf").string();
  std::ofstream(shadowFile) << "cached";
  shadowCode = 0;
  ADECB* stream = nullptr;
  ASSERT_EQ(VDEOpen(kServed, 2, kOpenUseCache, const_cast<char*>("MYLIB/QCLSRC(A*)"), &stream), 0);
  EXPECT_TRUE(daemon_->requests().empty());
  EXPECT_EQ(servedXcb().busy, 0);
  EXPECT_NE(stream->shadowFp, nullptr);
  EXPECT_EQ(VDEClose(stream), 0);
  EXPECT_TRUE(fs::exists(shadowFile));
}

TEST_F(StreamTest, AShortCachedFieldListRecordFailsTheOpen) {
  StreamHooksOverride hooks;
  hooks->locateShadowFile = fakeLocate;
  hooks->readShadowRecord = [](std::FILE*, void*, std::uint16_t* length) -> std::uint16_t {
    *length = 453;
    return 0;
  };
  shadowFile = (dir_ / "fields.lsf").string();
  std::ofstream(shadowFile) << "x";
  shadowCode = 0;
  Opened o;
  ADECB* stream = nullptr;
  EXPECT_EQ(AdeOpen(kClassic, 3, kOpenUseCache, &o.fieldList, &stream), kAdeShadowFileFailed);
  EXPECT_EQ(AdeClose(stream), 0);
  expectChannelFree();
}

TEST_F(StreamTest, AnEmptyMemberShadowFileIsRefused) {
  StreamHooksOverride hooks;
  hooks->locateShadowFile = fakeLocate;
  shadowFile = (dir_ / "member.lsf").string();
  std::ofstream{shadowFile};
  shadowCode = 0;
  ADECB* stream = nullptr;
  char info[16];
  EXPECT_EQ(
      AdeOpenGet(kClassic, kHello, nullptr, kOpenUseCache, info, sizeof info, nullptr, &stream),
      kAdeCacheEmpty);
  EXPECT_EQ(AdeClose(stream), 0);
}

TEST_F(StreamTest, AMemberOpenInTheEditorIsHandedOutAsItsDocument) {
  StreamHooksOverride hooks;
  hooks->editInvokeCommand = [](std::uint8_t*, const char* verb, const char* command) {
    editorCommand = std::string(verb) + " " + command;
    return 3;
  };
  hooks->editUnlockEdit = [](std::uint8_t*) { ++unlocks; };
  unlocks = 0;
  char info[8];
  std::memset(info, 'x', sizeof info);
  ADECB* stream = nullptr;
  ASSERT_EQ(
      AdeOpenGet(kClassic, kHello, nullptr, kOpenEditorFirst, info, sizeof info, nullptr, &stream),
      0);
  EXPECT_EQ(editorCommand, "GODOC NOACT FIND <MERLHOST>MYLIB/QTXTSRC(HELLO)");
  EXPECT_EQ(stream->opcode, kOpEditorDocument);
  EXPECT_EQ(stream->openFlags, kOpenEditorFirst | kOpenEditorDocument);
  EXPECT_EQ(std::string(info, sizeof info), std::string(sizeof info, '\0'));
  EXPECT_EQ(AdeClose(stream), 0);
  EXPECT_EQ(unlocks, 1);

  ASSERT_EQ(AdeOpenGet("LOCAL", "/tmp/x.txt", nullptr, kOpenEditorFirst, info, sizeof info, nullptr,
                       &stream),
            0);
  EXPECT_EQ(editorCommand, "GODOC NOACT FIND /tmp/x.txt");
  EXPECT_EQ(AdeClose(stream), 0);

  hooks->editInvokeCommand = [](std::uint8_t*, const char*, const char*) { return -1; };
  EXPECT_EQ(
      AdeOpenGet(kClassic, kHello, nullptr, kOpenEditorFirst, info, sizeof info, nullptr, &stream),
      kAdeSessionFailed);
  EXPECT_EQ(AdeClose(stream), 0);
  expectChannelFree();
}

TEST_F(StreamTest, OnlyACompleteFillIsKeptInTheCache) {
  StreamHooksOverride hooks;
  hooks->locateShadowFile = fakeLocate;
  hooks->endShadowFill = fakeEndFill;
  hooks->updateCacheControl = []() -> std::uint16_t {
    ++controlUpdates;
    return 0;
  };
  controlUpdates = 0;
  shadowCode = kCacheNewShadowFile;
  for (bool complete : {false, true}) {
    shadowFile = (dir_ / (complete ? "done.lsf" : "abandoned.lsf")).string();
    std::ofstream{shadowFile};
    ADECB* stream = nullptr;
    ASSERT_EQ(AdeOpen(kClassic, 2, kOpenUseCache, const_cast<char*>("MYLIB/QCLSRC(A*)"), &stream),
              0);
    EXPECT_EQ(stream->cacheWrite, 1u);
    stream->fillComplete = complete;  // as the read that reaches the end of the list sets it
    EXPECT_EQ(AdeClose(stream), 0);
    EXPECT_EQ(fs::exists(shadowFile), complete);
    EXPECT_EQ(controlUpdates, complete ? 1 : 0);
  }
  expectChannelFree();
}

// The fixture's daemon path, installed for the object's life, which runs `beforeFirstRead` when
// the first record of an answer is read.
class FirstReadHook final : public DaemonPath {
 public:
  FirstReadHook(DaemonPath& inner, std::function<void()> beforeFirstRead)
      : inner_(inner), hook_(std::move(beforeFirstRead)), previous_(setDaemonPath(this)) {}
  ~FirstReadHook() override { setDaemonPath(previous_); }
  FirstReadHook(const FirstReadHook&) = delete;
  FirstReadHook& operator=(const FirstReadHook&) = delete;

  int isVDEServer(const char* server) override { return inner_.isVDEServer(server); }
  std::uint16_t connectXcb(const char* server) override { return inner_.connectXcb(server); }
  std::optional<XCB> xcb(const char* server) override { return inner_.xcb(server); }
  std::uint16_t sendRequest(ADECB* adecb, const void* data, std::uint16_t length,
                            const char* option) override {
    return inner_.sendRequest(adecb, data, length, option);
  }
  std::uint16_t spaceRead(void* buffer, int* length, ADECB* adecb) override {
    if (hook_) std::exchange(hook_, nullptr)();
    return inner_.spaceRead(buffer, length, adecb);
  }

 private:
  DaemonPath& inner_;
  std::function<void()> hook_;
  DaemonPath* previous_;
};

std::uint16_t getMember(const char* server, const fs::path& file) {
  std::string name = file.string();
  name.resize(260, '\0');
  return VDEGetFile(server, kHello, name.data(), 0x400, nullptr);
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Another process removes a server in front of the served one while its member is read: the
// entries behind move down a place, and the records are translated all the same with the
// served server's own code pages, not with those of the server that moved into its place.
TEST_F(StreamTest, ARemovalInFrontOfTheServerLeavesItsTranslation) {
  ASSERT_EQ(getMember(kServed, dir_ / "before.txt"), 0);
  const std::string expected = readFile(dir_ / "before.txt");
  ASSERT_FALSE(expected.empty());

  // FRONT (the other process's), then the served server, then OTHER, with no code pages.
  merl::testing::CommandProcess other("registry_helper");
  ASSERT_EQ(other.readLine(), "ready");
  ASSERT_TRUE(SMSDLGremoveOwned(kServed));
  ASSERT_EQ(other.ask("register FRONT 600"), "0");
  ASSERT_EQ(testing::registerDaemonServed(kServed, 6, location_), 0);
  ASSERT_EQ(other.ask("register OTHER 600"), "0");

  FirstReadHook removal(*daemon_, [&] {
    EXPECT_TRUE(other.ask("remove FRONT").has_value());
    EXPECT_EQ(SMSDLGactive("FRONT"), nullptr);
  });
  ASSERT_EQ(getMember(kServed, dir_ / "after.txt"), 0);
  EXPECT_EQ(readFile(dir_ / "after.txt"), expected);
}

TEST_F(StreamTest, ACommandTheDaemonCannotRunGoesToAnActiveAlias) {
  // An alias whose set-up the daemon refused as not daemon-served.
  servedXcb().hostCcsid = 0;
  servedXcb().setupState = kAdeNotDaemonServed;
  StreamHooksOverride hooks;
  hooks->activeAliases = [] { return std::string(); };
  ADECB* stream = nullptr;
  char command[] = "CRTLIB LIB(NEWLIB)";
  EXPECT_EQ(VDEOpen(kServed, 16, kOpenNoCommandLog, command, &stream), kAdeNotDaemonServed);
  EXPECT_EQ(VDEClose(stream), 0);
  EXPECT_EQ(servedXcb().busy, 0);
  EXPECT_TRUE(daemon_->requests().empty());

  servedXcb().setupState = kAdeNotDaemonServed;  // the close gave the state back
  hooks->activeAliases = [] { return std::string("MERLHOST VSERV"); };
  ASSERT_EQ(VDEOpen(kServed, 16, kOpenNoCommandLog, command, &stream), 0);
  EXPECT_STREQ(stream->server, kClassic);
  EXPECT_NE(stream->channel, nullptr);
  EXPECT_EQ(servedXcb().busy, 0);
  EXPECT_EQ(AdeClose(stream), 0);
  expectChannelFree();
  EXPECT_TRUE(host_->model().libraryExists("NEWLIB"));
}

}  // namespace
}  // namespace merl::request
