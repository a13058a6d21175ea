// The request and upload workers of daemon-served aliases against the simulated host in this
// process: the parameters of KTXDSPCH byte for byte, the reply area as the requester's reply
// block receives it, the library lists around the call, the upload pieces in the host user space
// and the failures that end a requester's wait.

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "common/daemon_blocks.h"
#include "daemon/aliases/alias_setup.h"
#include "daemon/aliases/alias_threads.h"
#include "daemon/testing/request_images.h"
#include "daemon/testing/served_alias_fixture.h"
#include "daemon/workers/dispatcher_call.h"
#include "daemon/workers/request_worker.h"
#include "daemon/workers/upload_failures.h"
#include "daemon/workers/upload_worker.h"
#include "hostsim/programs/host_programs.h"
#include "platform/base/byte_order.h"
#include "outside/gwqchapi/gwqchapi.h"
#include "utility/settings/merl_profile.h"

namespace {

namespace blocks = merl::daemonblocks;
using Bytes = std::vector<std::uint8_t>;
using merl::hostsim::HostCall;
using merl::hostsim::ProgramParameter;

constexpr std::uint32_t kToken = 100'000'777;
// The requesting thread a worker of runRequest serves.
constexpr std::uint32_t kRequester = 4343;
constexpr std::size_t kArea = 0x7000;

Bytes hex(const std::string& text) {
  Bytes bytes;
  std::string digits;
  for (char c : text)
    if (c != ' ') digits += c;
  for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
    bytes.push_back(static_cast<std::uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  return bytes;
}

Bytes u32(std::uint32_t value) {
  Bytes bytes(4);
  merl::putU32BE(bytes.data(), value);
  return bytes;
}

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

using merl::daemon::testing::adecbImage;

struct Request : merl::daemon::testing::RequestImage {
  Request() {
    replyThreadId = 4242;
    spacePos = 0x01020304;
    pieceCount = 0x0A0B0C0D;
  }
};

bool exists(const std::string& name) {
  void* block = VDEGetNamedSharedMem(name.c_str());
  VDEFreeNamedSharedMem(block);
  return block != nullptr;
}

// The requester's reply block, zeroed, for as long as the object lives.
class ReplyBlock {
 public:
  explicit ReplyBlock(const Request& r)
      : bytes_(static_cast<std::uint8_t*>(VDEAllocNamedSharedMem(
            blocks::replyBlockName(r.alias, r.replyThreadId, r.program).c_str(), kArea))) {
    if (bytes_) std::memset(bytes_, 0, kArea);
  }
  ~ReplyBlock() { VDEFreeNamedSharedMem(bytes_); }
  Bytes bytes() const { return {bytes_, bytes_ + kArea}; }
  bool untouched() const { return bytes() == Bytes(kArea, 0); }
  // One failure record: a 10-byte reply header whose status is 2.
  bool failureRecord() const {
    return Bytes(bytes_, bytes_ + 12) == hex("000a 00000000 02 00000000 00");
  }
  // One record of a host that could not be reached: a 10-byte reply header, status done, whose
  // code is that of a lost connection (32756).
  bool hostLostRecord() const {
    return Bytes(bytes_, bytes_ + 12) == hex("000a 00000000 00 000000 7ff4");
  }
  // A later piece that will not come: the first length word FFFF and nothing else.
  bool failedPiece() const { return bytes() == hex("ffff") + Bytes(kArea - 2, 0); }

 private:
  std::uint8_t* bytes_;
};

// The golden parameters of KTXDSPCH for 10 bytes of data from alias SRV1 (CCSID 37).
TEST(DispatcherCall, ParameterAreaAndListForTenBytes) {
  struct Case {
    const char* program;
    std::uint8_t opcode;
    const char* programHex;
    bool replyArea;
  };
  const Case cases[] = {
      {"VDEEDITWRD", 6, "e5c4c5c5c4c9e3e6d9c4", true},
      {"VDEGETFILE", 1, "e5c4c5c7c5e3c6c9d3c5", true},
      {"VDERDLNS  ", 12, "e5c4c5d9c4d3d5e24040", true},
      {"VDEOPNLST ", 2, "e5c4c5d6d7d5d3e2e340", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    Request r;
    r.alias = "SRV1";
    r.program = c.program;
    r.opcode = c.opcode;
    r.data = hex("00010203040506070809");
    const auto call = merl::daemon::buildDispatcherCall(adecbImage(r), r.data, r.option, 37);
    ASSERT_TRUE(call);
    const Bytes head = r.data + u32(10) + hex("5cc3e4d9d3c9c2404040") + hex(c.programHex) +
                       hex("01020304") + hex("5ce8c5e2404040404040") + hex("e2d9e5f14040404040") +
                       (c.replyArea ? u32(kArea) : u32(0));
    const Bytes expected = head + Bytes(kArea, 0) + (c.replyArea ? hex("0a0b0c0d") : u32(0));
    EXPECT_EQ(call->area, expected);

    std::vector<U2> list(call->list.begin(), call->list.end());
    std::vector<U2> want = {28737, 10,                                // total, count
                            0,     10,    3, 10,    4, 3, 14, 10, 3,  // data, L, library
                            24,    10,    3, 34,    4, 3, 38, 10, 3,  // program, 480, option
                            48,    9,     3, 57,    4, 3,             // alias, area size
                            61,    28672, 2, 28733, 4, 3};            // area, 496
    want.resize(list.size(), 0);
    EXPECT_EQ(list, want);
  }
  // The largest request fills the 30,000 bytes the run-time library takes; one more byte is
  // refused (its 16-bit totals would wrap).
  Request big;
  big.alias = "SRV1";
  big.data.assign(1273, 0x11);
  const auto largest = merl::daemon::buildDispatcherCall(adecbImage(big), big.data, big.option, 37);
  ASSERT_TRUE(largest);
  EXPECT_EQ(largest->area.size(), 30000u);
  EXPECT_EQ(largest->list[0], 30000);
  big.data.push_back(0x11);
  EXPECT_FALSE(merl::daemon::buildDispatcherCall(adecbImage(big), big.data, big.option, 37));
}

class WorkersTest : public merl::daemon::testing::ServedAliasFixture {
 protected:
  void SetUp() override {
    ServedAliasFixture::SetUp();
    host->model().createLibrary("QMERL");
    host->programs().addProgram("QGPL", "KTXDSPCH", [this](HostCall& call, auto& parameters) {
      return dispatcher(call, parameters);
    });
  }

  // Runs a request worker on this thread as the window thread would start it.
  void runRequest(const Request& r) {
    Bytes copy = merl::daemon::testing::requestBlock(r);
    const std::uint8_t* start = copy.data();
    const auto length = static_cast<std::uint16_t>(r.data.size());
    merl::daemon::aliasThreadOf(r.alias)->requestTaken();
    SendRequestFn worker(start, length, start + 507,
                         reinterpret_cast<const char*>(start) + 507 + length, kRequester,
                         std::move(copy), merl::daemon::DaemonBusyMarker::make(kToken));
    ASSERT_TRUE(exists(blocks::busyMarkerName(kToken)));
    worker.run();
    EXPECT_FALSE(exists(blocks::busyMarkerName(kToken))) << "the marker is freed";
    if (SMSDLGactive(r.alias.c_str())) {
      EXPECT_EQ(xcb(r.alias).workerBusy, 0);
    }
  }

  // Runs an upload worker for piece `piece` of `requester`'s upload, filled with `fill`.
  void runPiece(const std::string& alias, std::uint32_t piece, std::uint8_t fill,
                std::uint64_t requester) {
    Request r;
    r.alias = alias;
    r.program = "VDEPUTFILE";
    r.pieceCount = piece;
    const std::string name = blocks::threadBlockName(requester);
    auto* put =
        static_cast<std::uint8_t*>(VDEAllocNamedSharedMem(name.c_str(), blocks::kPutBlockSize));
    ASSERT_TRUE(put);
    const Bytes image = adecbImage(r);
    std::memcpy(put, image.data(), image.size());
    std::memset(put + image.size(), fill, kArea);
    merl::daemon::ThreadBlockViews views;
    auto view = views.view(requester);
    VDEFreeNamedSharedMem(put);  // the requester lets go; the worker's view keeps the bytes
    ASSERT_TRUE(view);
    EXPECT_FALSE(exists(name)) << "the daemon's view does not hold the block";
    const std::uint8_t* start = view->data().data();
    SendPutRequestFn worker(start, start + 505, std::move(view),
                            merl::daemon::DaemonBusyMarker::make(kToken), requester);
    worker.run();
    EXPECT_FALSE(exists(blocks::busyMarkerName(kToken)));
    EXPECT_FALSE(worker.block) << "the worker let go of its view";
  }

  // What KTXDSPCH saw of each call, and the job's library list meanwhile.
  struct Seen {
    std::vector<ProgramParameter> parameters;
    std::vector<std::string> libraryList;
  };
  std::vector<Seen> seen() {
    std::lock_guard guard(lock_);
    return seen_;
  }

  // A reply area the host program fills: a first length word, then a pattern to its end.
  static Bytes replyPattern() {
    Bytes area(kArea);
    for (std::size_t i = 0; i < kArea; ++i) area[i] = static_cast<std::uint8_t>(i % 251 + 1);
    area[0] = 0x12;
    area[1] = 0x34;
    return area;
  }

  bool failCalls = false;
  bool emptyReply = false;  // the program answers with nothing in the reply area

 private:
  bool dispatcher(HostCall& call, std::vector<ProgramParameter>& parameters) {
    {
      std::lock_guard guard(lock_);
      seen_.push_back({parameters, call.job.libraryList()});
    }
    if (failCalls) return call.fail("CPF9898", "Request not valid: &1.", {"test"});
    if (!emptyReply && parameters.size() == 10 &&
        merl::getU32BE(parameters[7].data.data()) == kArea)
      parameters[8].data = replyPattern();
    return true;
  }

  std::mutex lock_;
  std::vector<Seen> seen_;
};

// The job's library list as RmtList gives it, seen from this thread's host.
std::string jobLibraryList(const XCB& xcb) {
  SetServer(xcb.address);
  std::vector<unsigned char> buffer(2048, 0);
  merl::putU32LE(buffer.data(), static_cast<std::uint32_t>(buffer.size()));
  if (RmtList("*LIBL", "", "*LIB", "", nullptr, buffer.data(), nullptr, nullptr, nullptr, nullptr,
              nullptr, nullptr, nullptr, nullptr) != 0)
    return "?";
  return reinterpret_cast<const char*>(buffer.data() + 32);
}

bool holds(const std::vector<std::string>& list, const std::string& library) {
  return std::find(list.begin(), list.end(), library) != list.end();
}

TEST_F(WorkersTest, TheLargestReplyBlockRequestReachesTheHostAndItsAreaTheRequester) {
  Request r;
  r.alias = alias();
  r.program = "VDEGETFILE";
  r.opcode = 1;
  for (int i = 0; i < 1273; ++i) r.data.push_back(static_cast<std::uint8_t>(i * 13));
  ReplyBlock reply(r);
  runRequest(r);

  const auto calls = seen();
  ASSERT_EQ(calls.size(), 1u);
  const auto& p = calls[0].parameters;
  ASSERT_EQ(p.size(), 10u);
  EXPECT_EQ(p[0].data, r.data);
  EXPECT_EQ(p[1].data, u32(1273));
  EXPECT_EQ(p[3].data, hex("e5c4c5c7c5e3c6c9d3c5"));
  const Bytes aliasField =
      hex("c4e2d9e5") + Bytes{static_cast<std::uint8_t>(0xf0 + r.alias[4] - '0')} + hex("40404040");
  EXPECT_EQ(p[6].data, aliasField);
  EXPECT_EQ(p[7].data, u32(kArea));
  EXPECT_EQ(p[9].data, hex("0a0b0c0d"));
  for (std::size_t i = 0; i < p.size(); ++i) EXPECT_EQ(p[i].usage, i == 8 ? 2 : 3) << i;
  EXPECT_EQ(p[8].data.size(), kArea);
  // The product library is in the list for the call, and gone after it.
  EXPECT_TRUE(holds(calls[0].libraryList, "QMERL"));
  EXPECT_EQ(jobLibraryList(xcb(r.alias)).find("QMERL"), std::string::npos);
  EXPECT_EQ(reply.bytes(), replyPattern());
}

TEST_F(WorkersTest, OrdinaryRequestsLeaveReplyAreaAndBlockAlone) {
  Request r;
  r.alias = alias();
  r.data = hex("0102");
  ReplyBlock reply(r);
  runRequest(r);
  const auto calls = seen();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].parameters[7].data, u32(0));
  EXPECT_EQ(calls[0].parameters[9].data, u32(0));
  EXPECT_TRUE(reply.untouched());
}

TEST_F(WorkersTest, APieceThatGetsNoAnswerGetsTheFailureRecord) {
  const std::string served = alias();
  Request tooLong;
  tooLong.alias = served;
  tooLong.program = "VDEEDITWRD";
  tooLong.opcode = 6;
  tooLong.data.assign(1274, 0x40);
  Request gone = tooLong;
  gone.alias = "GONE";
  gone.data = hex("01");
  Request failing = tooLong;
  failing.program = "VDEGETFILE";
  failing.opcode = 1;
  failing.data = hex("01");
  Request resend = failing;
  resend.option = "*NO       ";
  resend.replyThreadId = 4243;
  Request empty = failing;
  empty.replyThreadId = 4244;
  Request inSpace = failing;
  inSpace.program = "VDEMSGTEXT";
  inSpace.opcode = 0;
  // What tells the requester: the failure record, the record of a host that could not be
  // reached, the failed later piece, or the requester's thread id in the alias's XCB (an answer
  // in the host user space).
  enum class Mark { kRecord, kHostLost, kFailedPiece, kRequester };
  struct Case {
    const char* what;
    Request request;
    bool fail;
    bool empty;
    std::size_t calls;
    Mark mark;
  } cases[] = {
      {"1,274 bytes of data", tooLong, false, false, 0, Mark::kRecord},
      {"an alias no longer active", gone, false, false, 0, Mark::kRecord},
      {"a failed program call", failing, true, false, 1, Mark::kHostLost},
      {"a failed re-send", resend, true, false, 2, Mark::kFailedPiece},
      {"an empty reply area", empty, false, true, 3, Mark::kRecord},
      {"a failed call for an answer in the user space", inSpace, true, false, 4, Mark::kRequester},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    failCalls = c.fail;
    emptyReply = c.empty;
    xcb(served).failedRequester = 0;
    ReplyBlock reply(c.request);
    runRequest(c.request);
    EXPECT_EQ(seen().size(), c.calls);
    EXPECT_EQ(reply.failureRecord(), c.mark == Mark::kRecord);
    EXPECT_EQ(reply.hostLostRecord(), c.mark == Mark::kHostLost);
    EXPECT_EQ(reply.failedPiece(), c.mark == Mark::kFailedPiece);
    EXPECT_EQ(xcb(served).failedRequester, c.mark == Mark::kRequester ? kRequester : 0u);
  }
  // A failed call takes the product library out of the list all the same.
  EXPECT_EQ(jobLibraryList(xcb(served)).find("QMERL"), std::string::npos);
}

TEST_F(WorkersTest, TheSavedLibraryListIsAppliedBeforeTheNextRequest) {
  host->model().createLibrary("ULIB");
  Request r;
  r.alias = alias();
  runRequest(r);
  ASSERT_FALSE(holds(seen().back().libraryList, "ULIB"));
  // Saved through the library-list store: the marks of the processes that applied the old list
  // go with the save.
  MERLProfile store("Application settings", "KTXCMERL.INI", 0);
  const std::string application = "MERL Libarary List\\" + r.alias;
  store.setText("0", "ULIB", application.c_str());
  const std::string marks = application + "\\Application";
  if (store.containsApplication(marks.c_str())) store.removeApplication(marks.c_str());
  runRequest(r);
  EXPECT_TRUE(holds(seen().back().libraryList, "ULIB"));
}

TEST_F(WorkersTest, UploadPiecesFillTheSpaceInOrder) {
  const std::string served = alias();
  for (std::uint32_t piece = 0; piece < 3; ++piece)
    runPiece(served, piece, static_cast<std::uint8_t>(0xA0 + piece), 5151);
  const auto space = host->userSpaces().get("ALIB", "VDEPUTFILE");
  ASSERT_TRUE(space);
  ASSERT_EQ(space->size(), 3 * kArea + 1);
  Bytes want = Bytes(kArea, 0xA0) + Bytes(kArea, 0xA1) + Bytes(kArea, 0xA2) + Bytes{0};
  EXPECT_EQ(*space, want);
  EXPECT_FALSE(merl::daemon::takeUploadFailure(served, 5151));
  EXPECT_EQ(xcb(served).setupState, 0u);

  // A new upload's first piece replaces the space.
  runPiece(served, 0, 0x55, 5151);
  EXPECT_EQ(*host->userSpaces().get("ALIB", "VDEPUTFILE"), Bytes(kArea, 0x55) + Bytes{0});
}

TEST_F(WorkersTest, AFailedPieceMarksTheRequestersUploadFailed) {
  const std::string served = alias();
  // The host's QUSCHGUS fails its second call: the middle piece.
  auto spaces = std::make_shared<merl::hostsim::HostPrograms>();
  merl::hostsim::addUserSpacePrograms(*spaces, host->userSpaces());
  auto writes = std::make_shared<int>(0);
  host->programs().addProgram("QSYS", "QUSCHGUS", [spaces, writes](HostCall& call, auto& p) {
    if (++*writes == 2) return call.fail("CPF3C14", "No write.", {});
    return spaces->callProgram(call, "QSYS", "QUSCHGUS", p);
  });
  runPiece(served, 0, 1, 6161);
  EXPECT_EQ(xcb(served).setupState, 0u);
  runPiece(served, 1, 2, 6161);
  EXPECT_EQ(xcb(served).setupState, 133u);
  EXPECT_EQ(xcb(served).hostCcsid, 0u);
  runPiece(served, 2, 3, 6161);
  EXPECT_FALSE(merl::daemon::takeUploadFailure(served, 6262)) << "another requester's upload";
  EXPECT_TRUE(merl::daemon::takeUploadFailure(served, 6161));
  EXPECT_FALSE(merl::daemon::takeUploadFailure(served, 6161)) << "the mark goes when taken";

  // An alias that has gone: nothing written, the marker freed, the upload failed.
  runPiece("GONE", 0, 4, 7171);
  EXPECT_TRUE(merl::daemon::takeUploadFailure("GONE", 7171));
}

}  // namespace
