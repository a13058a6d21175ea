// The daemon request transport: request, put and reply blocks, and user-space replies.

#include "request/services/daemon/daemon_transport.h"

#include <poll.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "common/active_server_table.h"
#include "common/daemon_blocks.h"
#include "common/host_api_formats.h"
#include "common/host_call_results.h"
#include "common/request_protocol.h"
#include "outside/gwqchapi/gwqchapi.h"
#include "platform/base/byte_order.h"
#include "platform/ktxcglob/shared_data.h"
#include "platform/named/futex_word.h"
#include "platform/named/named_wait_deadline.h"
#include "platform/window_message/message_window.h"
#include "registry/ktxccdlg.h"
#include "request/ktxcreq.h"
#include "request/services/daemon/daemon_handle.h"
#include "request/services/daemon/named_shared_mem.h"
#include "request/services/daemon/sleeper.h"
#include "request/streams/transport/adecb.h"
#include "request/streams/transport/internal_error.h"

namespace merl::request {

std::uint32_t threadId() {
  // Asked of the system once per thread. A forked child's one thread, the one that forked, asks
  // again: the handler runs on it there.
  thread_local std::uint32_t id = 0;
  [[maybe_unused]] static const int forgotten = ::pthread_atfork(nullptr, nullptr, [] { id = 0; });
  if (id == 0) id = static_cast<std::uint32_t>(::gettid());
  return id;
}

namespace {

namespace blocks = daemonblocks;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kPiece = blocks::kUploadPieceSize;
static_assert(kPiece == blocks::kReplyBlockSize);
constexpr std::size_t kLengthWord = 2;
// The daemon wakes the reply block's word and the busy marker's: their intervals only bound how
// late an ended daemon or alias is seen.
constexpr std::uint32_t kReplyPollMs = 50;
constexpr std::uint32_t kMarkerPollMs = 50;
constexpr std::uint32_t kSpacePollMs = 15;
// A user space that is not there yet (or not that far): nothing wakes its reader.
constexpr std::uint32_t kSpaceAbsentPollMs = 5;
constexpr std::uint16_t kSignonRefused = 5;
constexpr char kCurrentLibrary[] = "*CURLIB   ";
constexpr std::string_view kSpaceMissing = "CPF9801";
constexpr std::string_view kSpaceDamaged = "CPF3C14";

std::atomic<std::int64_t> waitBoundMs{std::chrono::milliseconds(std::chrono::minutes(10)).count()};

// One bounded wait of a polling loop for what the daemon's workers do: for the work of the daemon
// that took the request, which no other daemon will do, not even one started since under the
// same name. The first looks follow each other closely (a piece is mostly there within a
// millisecond or two); the pauses then double up to the loop's interval.
class Deadline {
 public:
  // `daemon`: the daemon that took the request; when it is not known (pid 0), the one that runs
  // as the wait starts.
  explicit Deadline(const BlockMaker& daemon)
      : end_(Clock::now() + daemonWaitBound()),
        daemon_(daemon.pid != 0 ? daemon : runningDaemon()) {}
  // Pauses at most `interval` unless the bound has passed or the daemon has ended; false (no
  // pause) once it has.
  bool pause(std::uint32_t interval) {
    if (ended()) return false;
    request::pause(std::min(next_, interval));
    next_ = std::min(2 * next_, interval);
    return true;
  }
  // How a wait on a shared word ended.
  enum class Awaited {
    kWoken,   // the writer woke the word (or it had changed): its doing, no look at the daemon
    kWaited,  // nothing woke it within the interval; the daemon still runs
    kEnded,   // the bound has passed, or the daemon has ended
  };

  // Waits on the shared `word` while it holds `seen`, for at most `interval`: the writer wakes
  // the word, so the interval bounds the wait but is not its usual length.
  Awaited await(const std::uint32_t* word, std::uint32_t seen, std::uint32_t interval) {
    if (Clock::now() >= end_) return Awaited::kEnded;
    const timespec until = named::monotonicDeadline(std::chrono::milliseconds(interval));
    switch (named::futexWait(word, seen, &until)) {
      case named::WaitResult::kSignaled:
        return Awaited::kWoken;
      case named::WaitResult::kFailed:
        // A wait the system refuses pauses all the same: the caller's loop never spins.
        request::pause(interval);
        break;
      default:
        break;
    }
    return ended() ? Awaited::kEnded : Awaited::kWaited;
  }

  // Whether the wait ended because the daemon that took the request has ended (else the bound
  // passed).
  bool daemonEnded() const { return daemonEnded_; }

 private:
  bool ended() {
    daemonEnded_ = !sameMaker(runningDaemon(), daemon_);
    return daemonEnded_ || Clock::now() >= end_;
  }

  Clock::time_point end_;
  BlockMaker daemon_;  // the daemon that took the request
  bool daemonEnded_ = false;
  std::uint32_t next_ = 1;
};

std::uint16_t fail(const std::string& text) {
  adeInternalError(text);
  return kAdeTransportFailed;
}

// The daemon that was to carry the work out has ended (the way to the host is lost): logged.
std::uint16_t daemonGone(const std::string& text) {
  adeInternalError(text);
  return kAdeConnectionLost;
}

std::string boundText() { return std::to_string(daemonWaitBound().count()) + " ms"; }

std::string serverOf(const ADECB& adecb) {
  return {adecb.server, ::strnlen(adecb.server, sizeof adecb.server)};
}

std::string_view programOf(const ADECB& adecb) { return {adecb.programName, kProgramNameSize}; }

// A copy of the server's connection record, taken under the table's lock (entries move when
// another is removed); nullopt when the server has no active entry.
std::optional<XCB> activeXcb(const char* server) {
  if (server == nullptr || server[0] == '\0') return std::nullopt;
  KtxcglobLock lock;
  const ActTabEntry* entry = SMSDLGactive(server);
  if (entry == nullptr) return std::nullopt;
  return entry->xcb;
}

std::optional<XCB> activeXcb(const ADECB& adecb) {
  return adecb.server[0] == '\0' ? std::nullopt : activeXcb(adecb.server);
}

// The calling thread's block for its messages to the daemon (see threadBlock()).
static_assert(blocks::kRequestBlockOverhead + blocks::kMaxRequestData <= blocks::kPutBlockSize);
class ThreadBlock {
 public:
  ThreadBlock() = default;
  ThreadBlock(const ThreadBlock&) = delete;
  ThreadBlock& operator=(const ThreadBlock&) = delete;
  ~ThreadBlock() { release(); }

  std::uint8_t* take(const char* caller) {
    const std::uint32_t id = threadId();
    if (data_ != nullptr && id == id_) return data_;
    release();
    const std::string name = blocks::threadBlockName(id);
    if (void* existing = VDEGetNamedSharedMem(name.c_str())) {
      VDEFreeNamedSharedMem(existing);
      adeInternalError(std::string(caller) + ":Error shared memory already in use " +
                       std::to_string(id));
      return nullptr;
    }
    data_ = static_cast<std::uint8_t*>(
        VDEAllocNamedSharedMem(name.c_str(), static_cast<std::uint32_t>(blocks::kPutBlockSize)));
    id_ = id;
    if (data_ == nullptr)
      adeInternalError(std::string(caller) + ":Error creating shared memory " + name);
    return data_;
  }

  bool kept() const { return data_ != nullptr && id_ == threadId(); }
  // A child made by fork() inherits the block of its parent's thread, named after that thread:
  // the child forgets it and leaves it to the parent.
  void release() {
    if (kept()) VDEFreeNamedSharedMem(data_);
    data_ = nullptr;
  }

 private:
  std::uint8_t* data_ = nullptr;
  std::uint32_t id_ = 0;  // the thread it is named after
};

thread_local ThreadBlock keptBlock;

// The busy marker that the calling thread looked at last, kept mapped for its next look: an
// upload looks once a piece, and the daemon keeps an alias's marker from one piece to the next.
// Holding the view keeps the block under its name, which the daemon then takes over when it makes
// the marker again. The view is kept with a pidfd of the process that made the block, so that
// the maker's end is seen even once its process id names another process.
class KeptMarker {
 public:
  KeptMarker() = default;
  KeptMarker(const KeptMarker&) = delete;
  KeptMarker& operator=(const KeptMarker&) = delete;
  ~KeptMarker() { release(); }

  // The word of the marker `name`; null when no such marker exists, it is shorter than a word or
  // its maker has ended (what it marks will never end). The kept view serves while its block's
  // maker is the one it was kept with and runs; a block that another process has made its marker
  // since (a daemon of the same token) is looked up anew, with a watch on its new maker.
  const std::uint32_t* word(const std::string& name) {
    BlockMaker ended;
    if (view_ != nullptr && name == name_) {
      if (sameMaker(namedSharedMemMaker(view_), maker_) && pidfd_ >= 0) {
        if (!makerEnded()) return kept();
        ended = maker_;
      }
    }
    release();
    view_ = VDEGetNamedSharedMem(name.c_str());
    if (view_ == nullptr) return nullptr;
    maker_ = namedSharedMemMaker(view_);
    // The block of the maker that has just been seen to end, its process id now another's.
    if (namedSharedMemSize(view_) < blocks::kBusyMarkerSize || sameMaker(maker_, ended)) {
      release();
      return nullptr;
    }
    name_ = name;
    pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(maker_.pid), 0));
    if (pidfd_ < 0 && errno == ESRCH) release();
    // Without a watch (no descriptor to spare) the view serves this look only.
    return kept();
  }

 private:
  const std::uint32_t* kept() const { return static_cast<const std::uint32_t*>(view_); }

  // A pidfd becomes readable when its process has ended.
  bool makerEnded() const {
    pollfd ended{pidfd_, POLLIN, 0};
    return ::poll(&ended, 1, 0) != 0;
  }

  void release() {
    if (view_ != nullptr) VDEFreeNamedSharedMem(view_);
    if (pidfd_ >= 0) ::close(pidfd_);
    view_ = nullptr;
    pidfd_ = -1;
    maker_ = {};
    name_.clear();
  }

  void* view_ = nullptr;
  int pidfd_ = -1;
  BlockMaker maker_;  // of the kept view, when it was kept
  std::string name_;
};

thread_local KeptMarker keptMarker;

// The u16 big-endian length at `at` of a block that another process writes: read before the
// bytes it announces, which the writer stores before it. The first length of a reply block, the
// one written last, is aligned and read whole.
std::uint16_t loadLength(const std::uint8_t* at) {
  if (reinterpret_cast<std::uintptr_t>(at) % alignof(std::uint16_t) == 0) {
    const std::uint16_t raw =
        __atomic_load_n(reinterpret_cast<const std::uint16_t*>(at), __ATOMIC_ACQUIRE);
    std::uint8_t bytes[2];
    std::memcpy(bytes, &raw, sizeof bytes);
    return getU16BE(bytes);
  }
  const std::uint8_t high = __atomic_load_n(at, __ATOMIC_ACQUIRE);
  const std::uint8_t low = __atomic_load_n(at + 1, __ATOMIC_ACQUIRE);
  return static_cast<std::uint16_t>(high << 8 | low);
}

std::uint16_t notDaemonServed(const char* caller, const ADECB& adecb) {
  return fail(std::string(caller) + ":server was not a LURPG server.  Server is " +
              serverOf(adecb));
}

// A reply-block request: the block named after the first send's thread keeps serving the
// re-sends, and the request is kept for them.
std::uint16_t prepareReplyBlock(ADECB& adecb, std::uint32_t id, const void* data,
                                std::uint16_t length) {
  if (adecb.spaceBlock == nullptr) {
    const std::string name = blocks::replyBlockName(serverOf(adecb), id, programOf(adecb));
    void* block = VDEGetNamedSharedMem(name.c_str());
    if (block != nullptr && namedSharedMemSize(block) < blocks::kReplyBlockSize) {
      VDEFreeNamedSharedMem(block);
      return fail("VSendRequest:reply block " + name + " is too small");
    }
    if (block == nullptr)
      block = VDEAllocNamedSharedMem(name.c_str(), static_cast<std::uint32_t>(kPiece));
    if (block == nullptr) return fail("VSendRequest:Error creating reply block " + name);
    // A block that outlived an earlier request may hold its answer.
    std::memset(block, 0, kPiece);
    adecb.spaceBlock = block;
    adecb.replyThreadId = id;
  }
  if (adecb.savedRequest == nullptr) {
    adecb.savedRequest = std::malloc(std::max<std::size_t>(length, 1));
    if (adecb.savedRequest == nullptr) {
      adeInternalError("VSendRequest:Error allocating space for the saved request");
      return kAdeNoMemory;
    }
    if (length != 0) std::memcpy(adecb.savedRequest, data, length);
  }
  adecb.savedRequestLength = length;
  adecb.spacePos = 0;
  return kAdeOk;
}

std::uint16_t sendRequestBlock(ADECB& adecb, const void* data, std::uint16_t length,
                               const char* option) {
  const std::optional<XCB> before = activeXcb(adecb);
  if (before && before->daemonConnected == 0) return notDaemonServed("VSendRequest", adecb);
  // The daemon's worker hands the data to the host program with a parameter area of its own; a
  // request that cannot fit there would never be answered.
  if (length > blocks::kMaxRequestData) {
    adeInternalError("VSendRequest:request of " + std::to_string(length) +
                     " bytes is longer than " + std::to_string(blocks::kMaxRequestData) +
                     " for server " + serverOf(adecb));
    return kAdeRequestTooLong;
  }
  const std::uint32_t id = threadId();
  std::uint8_t* bytes = threadBlock("VSendRequest");
  if (bytes == nullptr) return kAdeTransportFailed;
  if (blocks::isReplyBlockRequest(adecb.opcode, programOf(adecb))) {
    if (const std::uint16_t rc = prepareReplyBlock(adecb, id, data, length); rc != kAdeOk)
      return rc;
  } else {
    // The daemon marks an answer in the user space that will not come with the sender's id.
    adecb.replyThreadId = id;
  }
  toImage(adecb, std::span<std::uint8_t, adecb_image::kSize>(bytes, adecb_image::kSize));
  putU16LE(bytes + blocks::kRequestLengthOffset, length);
  if (length != 0) std::memcpy(bytes + blocks::kRequestDataOffset, data, length);
  std::memcpy(bytes + blocks::kRequestDataOffset + length, option, blocks::kOptionSize);
  if (const std::uint16_t rc = sendThreadBlock("VSendRequest", adecb.server,
                                               blocks::kDaemonSendRequestVde, &adecb.daemon);
      rc != kAdeOk)
    return rc;
  if (const std::optional<XCB> after = activeXcb(adecb); after && after->setupState != 0)
    return static_cast<std::uint16_t>(after->setupState);
  return kAdeOk;
}

// Stores bytes of an upload record at spacePos; every time the buffer fills it goes to the
// daemon as the next piece, so a record of any length spans as many pieces as it needs.
std::uint16_t placeInUpload(ADECB& adecb, std::span<const std::uint8_t> bytes) {
  auto* buffer = static_cast<std::uint8_t*>(adecb.spaceBlock);
  while (!bytes.empty()) {
    const std::size_t room = kPiece + 1 - adecb.spacePos;
    if (bytes.size() < room) {
      std::memcpy(buffer + adecb.spacePos - 1, bytes.data(), bytes.size());
      adecb.spacePos += static_cast<std::uint32_t>(bytes.size());
      return kAdeOk;
    }
    std::memcpy(buffer + adecb.spacePos - 1, bytes.data(), room);
    bytes = bytes.subspan(room);
    if (const std::uint16_t rc = sendPutBuffer(&adecb); rc != kAdeOk) return rc;
    ++adecb.pieceCount;
    adecb.spacePos = 1;
    std::memset(buffer, 0, kPiece);
  }
  return kAdeOk;
}

void endUpload(ADECB& adecb) {
  std::free(adecb.spaceBlock);
  adecb.spaceBlock = nullptr;
  adecb.spacePos = 0;
  adecb.pieceCount = 0;
}

std::uint16_t addUploadRecord(ADECB& adecb, const void* data, std::uint16_t length) {
  // The server is looked at once a piece, at its first record, not for every record.
  if (const std::optional<XCB> xcb = adecb.spacePos == 1 ? activeXcb(adecb) : std::nullopt;
      xcb && xcb->daemonConnected == 0)
    return notDaemonServed("VSendRequest", adecb);
  if (adecb.spacePos == 1) {
    if (adecb.spaceBlock == nullptr) {
      adecb.spaceBlock = std::malloc(kPiece);
      if (adecb.spaceBlock == nullptr) {
        adeInternalError("VSendRequest:Error allocating space for upload buffer");
        return kAdeNoMemory;
      }
      adecb.pieceCount = 0;
    }
    std::memset(adecb.spaceBlock, 0, kPiece);
  } else if (adecb.spaceBlock == nullptr || adecb.spacePos > kPiece) {
    return fail("VSendRequest:upload of server " + serverOf(adecb) +
                " was interrupted: no upload buffer");
  }
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  const bool end = length == 2 && bytes[0] == 0xFF && bytes[1] == 0xFF;
  std::uint8_t head[kLengthWord];
  putU16BE(head, length);
  std::uint16_t rc = kAdeOk;
  // The end record goes twice in a row.
  for (int copies = end ? 2 : 1; copies > 0 && rc == kAdeOk; --copies) {
    rc = placeInUpload(adecb, head);
    if (rc == kAdeOk) rc = placeInUpload(adecb, {bytes, length});
  }
  if (rc == kAdeOk && end) rc = sendPutBuffer(&adecb);
  if (rc != kAdeOk) {
    // The upload cannot go on: a later record finds no buffer and fails too.
    std::free(adecb.spaceBlock);
    adecb.spaceBlock = nullptr;
    adecb.spacePos = kPiece + 1;
    return rc;
  }
  if (end) endUpload(adecb);
  return kAdeOk;
}

// Delivers `record` cut to the room, noting a cut in the ADECB.
std::uint16_t deliver(std::span<const std::uint8_t> record, void* buffer, int capacity, int* length,
                      ADECB& adecb) {
  const std::size_t take = std::min(record.size(), static_cast<std::size_t>(capacity));
  if (take != 0) std::memcpy(buffer, record.data(), take);
  *length = static_cast<int>(take);
  adecb.recordCut = take < record.size();
  return kAdeOk;
}

std::uint16_t noReply(const ADECB& adecb, const Deadline& deadline) {
  if (deadline.daemonEnded())
    return daemonGone("VDESpaceRead:the daemon ended before it answered " +
                      std::string(programOf(adecb)) + " of server " + serverOf(adecb));
  return fail("VDESpaceRead:no reply from the daemon for " + std::string(programOf(adecb)) +
              " of server " + serverOf(adecb) + " within " + boundText());
}

// The daemon's worker could not bring the answer about: the host connection failed.
std::uint16_t answerLost(const char* caller, const ADECB& adecb) {
  adeInternalError(std::string(caller) + ":the daemon could not get the answer of " +
                   std::string(programOf(adecb)) + " from server " + serverOf(adecb) +
                   ": its call of the host failed or the connection to the host was lost");
  return kAdeConnectionLost;
}

std::uint16_t corruptLength(const ADECB& adecb, std::size_t at) {
  return fail("VDESpaceRead:record length at offset " + std::to_string(at) +
              " passes the reply block of " + std::string(programOf(adecb)));
}

// Waits until the daemon's worker has filled the stream's reply block: it writes the first length
// last and then wakes the block's first 32-bit word (the block is aligned in its mapping). 0, else
// the failure (logged) when the bound passed or the daemon that took the request ended first.
std::uint16_t awaitPiece(const ADECB& adecb) {
  const auto* block = static_cast<const std::uint8_t*>(adecb.spaceBlock);
  const auto* word = reinterpret_cast<const std::uint32_t*>(block);
  Deadline deadline(adecb.daemon);
  if (reinterpret_cast<std::uintptr_t>(block) % alignof(std::uint32_t) != 0) {
    while (loadLength(block) == 0)
      if (!deadline.pause(kReplyPollMs))
        return loadLength(block) != 0 ? std::uint16_t{kAdeOk} : noReply(adecb, deadline);
    return kAdeOk;
  }
  for (;;) {
    const std::uint32_t seen = __atomic_load_n(word, __ATOMIC_ACQUIRE);
    if (loadLength(block) != 0) return kAdeOk;
    if (deadline.await(word, seen, kReplyPollMs) == Deadline::Awaited::kEnded)
      return loadLength(block) != 0 ? std::uint16_t{kAdeOk} : noReply(adecb, deadline);
  }
}

// The edit-word answer: one record at offset 0 of the reply block.
std::uint16_t readEditWord(void* buffer, int capacity, int* length, ADECB& adecb) {
  const auto* block = static_cast<const std::uint8_t*>(adecb.spaceBlock);
  if (block == nullptr) return fail("VDESpaceRead:no reply block for VDEEDITWRD");
  if (const std::uint16_t rc = awaitPiece(adecb); rc != kAdeOk) return rc;
  const PieceRecord record = replyRecordAt({block, kPiece}, 0);
  if (record.kind != PieceRecord::kRecord) return corruptLength(adecb, 0);
  return deliver(record.bytes, buffer, capacity, length, adecb);
}

// A member read's answer: the records of the reply block, piece after piece.
std::uint16_t readReplyBlock(void* buffer, int capacity, int* length, ADECB& adecb) {
  auto* block = static_cast<std::uint8_t*>(adecb.spaceBlock);
  if (block == nullptr || adecb.savedRequest == nullptr)
    return fail("VDESpaceRead:no reply block for " + std::string(programOf(adecb)));
  for (;;) {
    if (adecb.spacePos == 0) {
      if (const std::uint16_t rc = awaitPiece(adecb); rc != kAdeOk) return rc;
    }
    if (adecb.spacePos == 0 && loadLength(block) == blocks::kFailedPieceLength)
      return answerLost("VDESpaceRead", adecb);
    const PieceRecord record = replyRecordAt({block, kPiece}, adecb.spacePos);
    if (record.kind == PieceRecord::kCorrupt) return corruptLength(adecb, adecb.spacePos);
    if (record.kind == PieceRecord::kRecord) {
      adecb.spacePos += static_cast<std::uint32_t>(kLengthWord + record.bytes.size());
      ++adecb.pieceCount;
      return deliver(record.bytes, buffer, capacity, length, adecb);
    }
    // The piece is used up: the daemon fills the block anew with the records after those
    // delivered (pieceCount travels with the re-send).
    std::memset(block, 0, kPiece);
    adecb.spacePos = 0;
    if (const std::uint16_t rc = VSendRequest(&adecb, adecb.savedRequest, adecb.savedRequestLength,
                                              blocks::kOptionNextPiece.data());
        rc != kAdeOk)
      return rc;
  }
}

// Copies `count` bytes from offset `at` of the reply's user space into `out` (null: only makes
// sure they are there), fetching the pieces that hold them. `fresh` fetches each piece anew
// even when it is the one held.
std::uint16_t copyFromSpace(ADECB& adecb, std::uint64_t at, std::uint8_t* out, std::size_t count,
                            bool fresh) {
  while (count > 0) {
    const auto piece = static_cast<std::uint32_t>(at / kPiece);
    if (piece != adecb.pieceCount || adecb.spaceBlock == nullptr || fresh) {
      adecb.pieceCount = piece;
      if (const std::uint16_t rc = DownloadUserSpace(&adecb); rc != kAdeOk) return rc;
    }
    const std::size_t offset = at - std::uint64_t{piece} * kPiece;
    const std::size_t take = std::min(count, kPiece - offset);
    if (out != nullptr) {
      std::memcpy(out, static_cast<const std::uint8_t*>(adecb.spaceBlock) + offset, take);
      out += take;
    }
    at += take;
    count -= take;
  }
  return kAdeOk;
}

// Whether the alias's worker, which runs the host program that writes the answer's user space,
// has ended: the space is then all the answer there will be. Requests for an alias run one at a
// time (its session), so the worker is the one of the stream's request.
bool workerEnded(const XCB& xcb) { return xcb.workerBusy == 0; }

// An answer whose user space lacks its rest once the host program has ended: the host stopped
// writing it, and no wait brings the rest.
std::uint16_t answerBrokenOff(const char* caller, const ADECB& adecb, const std::string& what) {
  return fail(std::string(caller) + ":" + what + " of the answer of " +
              std::string(programOf(adecb)) + " of server " + serverOf(adecb) +
              " is not there and the daemon's worker has ended: the host stopped writing it");
}

// Any other answer: the records of the host user space.
std::uint16_t readUserSpace(void* buffer, int capacity, int* length, ADECB& adecb) {
  bool fresh = false;     // the host may have written since the pieces were fetched
  bool retaken = false;   // a 2-byte record was taken again
  bool lastLook = false;  // the worker had ended before the fetch: what it found is final
  for (Deadline deadline(adecb.daemon);;) {
    std::uint8_t head[2 * kLengthWord + 2] = {};
    if (const std::uint16_t rc = copyFromSpace(adecb, adecb.spacePos, head, kLengthWord, fresh);
        rc != kAdeOk)
      return rc;
    const std::uint16_t recordLength = getU16BE(head);
    if (recordLength == 0) {
      // The host has not written that far, while it writes at all.
      if (lastLook) return answerBrokenOff("VDESpaceRead", adecb, "a record");
      const std::optional<XCB> xcb = activeXcb(adecb);
      lastLook = xcb && workerEnded(*xcb);
      if (!deadline.pause(kSpacePollMs)) return noReply(adecb, deadline);
      fresh = true;
      continue;
    }
    if (recordLength == 2) {
      if (const std::uint16_t rc = copyFromSpace(adecb, adecb.spacePos + kLengthWord,
                                                 head + kLengthWord, 2 * kLengthWord, fresh);
          rc != kAdeOk)
        return rc;
      const bool endMark = getU16BE(head + kLengthWord) == 0xFFFF;
      if (!endMark && !retaken) {
        // The host may have been writing it.
        retaken = fresh = true;
        continue;
      }
      if (endMark && getU16BE(head + 2 * kLengthWord) == 0) {
        std::free(adecb.spaceBlock);
        adecb.spaceBlock = nullptr;
        adecb.spacePos = adecb.pieceCount = adecb.spaceTotal = 0;
        *length = 0;
        adecb.recordCut = false;
        return kAdeOk;
      }
    }
    const std::size_t take =
        std::min<std::size_t>(recordLength, static_cast<std::size_t>(capacity));
    if (take < recordLength)
      adeInternalError("VDESpaceRead:data length adjusted... " + std::to_string(recordLength) +
                       " to " + std::to_string(take));
    if (const std::uint16_t rc = copyFromSpace(adecb, adecb.spacePos + kLengthWord,
                                               static_cast<std::uint8_t*>(buffer), take, fresh);
        rc != kAdeOk)
      return rc;
    adecb.spacePos += kLengthWord + recordLength;
    *length = static_cast<int>(take);
    adecb.recordCut = take < recordLength;
    return kAdeOk;
  }
}

// The host API error structure as the workstation provides it.
struct ErrorCode {
  ErrorCode() { putU32LE(bytes, hostapi::kErrorCodeSize); }
  bool reported() const { return getU32LE(bytes + hostapi::kErrorAvailableOffset) != 0; }
  std::string id() const {
    const char* text = reinterpret_cast<const char*>(bytes + hostapi::kErrorIdOffset);
    return {text, ::strnlen(text, hostapi::kErrorIdLength)};
  }
  std::uint8_t bytes[hostapi::kErrorCodeSize] = {};
};

// The code of a failed host API call of the requester's own, logged with `text`: 32756 when the
// call could not reach the host (the run-time library's code of that, or 333: the host's CCSID,
// which the call asks of the host first, could not be had), else 133 (the host refused, or the
// API library refused the call itself: 133 no active entry, 901 to 904). The run-time library
// has then said why it could not connect; the stream keeps that its host could not be reached,
// so that its teardown does not try again and say it twice.
std::uint16_t callFailed(ADECB& adecb, int rc, const std::string& text) {
  adeInternalError(text + " rc=" + std::to_string(rc));
  switch (rc) {
    case kAdeAliasNotSetUp:
      break;
    case kAdeTransportFailed:
    case GWQCHAPI_NO_SERVER:
    case GWQCHAPI_INVALID:
    case GWQCHAPI_EXCEPTION:
    case GWQCHAPI_NO_MEMORY:
      return kAdeTransportFailed;
    default:
      if (!hostNotReached(rc)) return kAdeTransportFailed;
  }
  adecb.hostUnreachable = true;
  return kAdeConnectionLost;
}

// The space's size as the host reports it into *size; 0 while it does not exist. Else the
// failure (logged) that waiting will not mend: a call that did not go through (no connection,
// sign-on refused: asking again only fails again, callFailed), or an exception other than a
// space not made yet (133).
std::uint16_t spaceSize(ADECB& adecb, const std::string& qualifiedName, std::uint32_t* size) {
  std::uint8_t receiver[hostapi::kSpca0100Length] = {};
  ErrorCode error;
  const int rc = QUSRUSAT(adecb.server, receiver, sizeof receiver, hostapi::kSpca0100,
                          qualifiedName.c_str(), error.bytes);
  if (rc != 0) {
    return callFailed(adecb, rc,
                      "DownloadUserSpace:QUSRUSAT:Error retrieving attributes of " + qualifiedName +
                          " from server " + serverOf(adecb));
  }
  *size = 0;
  if (error.reported()) {
    const std::optional<XCB> xcb = activeXcb(adecb);
    if (error.id() != kSpaceMissing && xcb && xcb->workerBusy == 0)
      return fail("DownloadUserSpace:QUSRUSAT:Error retrieving attributes " + error.id());
    return kAdeOk;
  }
  std::memcpy(size, receiver + hostapi::kSpcaSizeOffset, sizeof *size);
  return kAdeOk;
}

}  // namespace

PieceRecord replyRecordAt(std::span<const std::uint8_t> piece, std::size_t at) {
  if (at > piece.size() || piece.size() - at < kLengthWord) return {PieceRecord::kUsedUp, {}};
  const std::uint16_t length = getU16BE(piece.data() + at);
  if (length == 0) return {PieceRecord::kUsedUp, {}};
  if (piece.size() - at - kLengthWord < length) return {PieceRecord::kCorrupt, {}};
  return {PieceRecord::kRecord, piece.subspan(at + kLengthWord, length)};
}

std::uint8_t* threadBlock(const char* caller) { return keptBlock.take(caller); }

std::uint16_t sendThreadBlock(const char* caller, const char* server, std::uint32_t message,
                              BlockMaker* taker) {
  DaemonHandle daemon = keptDaemon();
  if (daemon.window == 0) daemon = startedDaemon(server);
  std::int64_t result = 0;
  const std::error_code sent =
      sendWindowMessage(daemon.window, {message, threadId(), 0}, result, daemonWaitBound());
  if (!sent) {
    *taker = daemon.maker;
    return kAdeOk;
  }
  // The daemon may not have taken the block yet, or may still hold it.
  releaseThreadBlock();
  const std::string text = std::string(caller) + ":Error sending message " +
                           std::to_string(message) +
                           " to the daemon errno=" + std::to_string(sent.value());
  // No window of that handle, or its process has gone, or it went before it answered: the daemon
  // of the window has ended, unless it still runs (its handle block is its own).
  const int error = sent.value();
  if ((error == ENOENT || error == ECONNREFUSED || error == ECONNRESET) &&
      !sameMaker(runningDaemon(), daemon.maker))
    return daemonGone(text + ": the daemon has ended");
  return fail(text);
}

bool threadBlockKept() { return keptBlock.kept(); }

void releaseThreadBlock() { keptBlock.release(); }

std::chrono::milliseconds daemonWaitBound() {
  return std::chrono::milliseconds(waitBoundMs.load(std::memory_order_relaxed));
}

void setDaemonWaitBound(std::chrono::milliseconds bound) {
  waitBoundMs.store(bound.count(), std::memory_order_relaxed);
}

std::uint16_t VSendRequest(ADECB* adecb, const void* data, std::uint16_t length,
                           const char* option) {
  if (adecb == nullptr || (data == nullptr && length != 0)) return kAdeTransportFailed;
  return adecb->spacePos == 0 ? sendRequestBlock(*adecb, data, length, option)
                              : addUploadRecord(*adecb, data, length);
}

std::uint16_t sendPutBuffer(ADECB* adecb) {
  const std::optional<XCB> xcb = activeXcb(*adecb);
  if (!xcb || xcb->daemonConnected == 0)
    return fail("sendPutBuffer:invalid server sent -" + serverOf(*adecb));
  std::uint8_t* bytes = threadBlock("sendPutBuffer");
  if (bytes == nullptr) return kAdeTransportFailed;
  const std::span<std::uint8_t, adecb_image::kSize> image(bytes, adecb_image::kSize);
  toImage(*adecb, image);
  std::memcpy(bytes + adecb_image::kSize, adecb->spaceBlock, kPiece);
  BlockMaker taker;
  if (const std::uint16_t rc =
          sendThreadBlock("sendPutBuffer", adecb->server, blocks::kDaemonSendPutVde, &taker);
      rc != kAdeOk)
    return rc;
  applyImage(image, *adecb);
  adecb->daemon = taker;
  // The daemon made the alias's busy marker before the send returned; its worker releases its
  // view of the block and then frees the marker once the buffer is written. Until then the block
  // is not the thread's to fill again: a wait that ends otherwise gives it up.
  const AliasWork work = awaitAliasWork(adecb->server, taker);
  if (work != AliasWork::kDone) releaseThreadBlock();
  const std::string piece =
      "piece " + std::to_string(adecb->pieceCount) + " of server " + serverOf(*adecb);
  switch (work) {
    case AliasWork::kDone:
      // The worker marks a piece it could not write because the host could not be reached.
      if (const std::optional<XCB> done = activeXcb(*adecb);
          done && done->failedRequester != 0 && done->failedRequester == threadId()) {
        adeInternalError("sendPutBuffer:the daemon could not write " + piece +
                         " to the host: its call of the host failed or the connection to the "
                         "host was lost");
        return kAdeConnectionLost;
      }
      return kAdeOk;
    case AliasWork::kInactive:
      return fail("sendPutBuffer:server " + serverOf(*adecb) + " ended during an upload");
    case AliasWork::kDaemonEnded:
      return daemonGone("sendPutBuffer:the daemon ended before it wrote " + piece);
    default:
      return fail("sendPutBuffer:the daemon did not write " + piece + " within " + boundText());
  }
}

AliasWork awaitAliasWork(const char* server, const BlockMaker& daemon) {
  const std::optional<XCB> first = activeXcb(server);
  if (!first) return AliasWork::kInactive;
  const std::uint32_t* word = keptMarker.word(blocks::busyMarkerName(first->aliasThread));
  if (word == nullptr) return AliasWork::kDone;
  // The marker's word is a generation, odd once the work it marked has ended: the work seen now
  // has ended when the word is odd or has moved on, even when the block was taken over meanwhile.
  const std::uint32_t seen = __atomic_load_n(word, __ATOMIC_ACQUIRE);
  // The alias's entry is looked at again only when a wait passed without news.
  for (Deadline deadline(daemon);;) {
    if (seen % 2 != 0 || __atomic_load_n(word, __ATOMIC_ACQUIRE) != seen) return AliasWork::kDone;
    switch (deadline.await(word, seen, kMarkerPollMs)) {
      case Deadline::Awaited::kEnded:
        return deadline.daemonEnded() ? AliasWork::kDaemonEnded : AliasWork::kBusy;
      case Deadline::Awaited::kWaited:
        if (!activeXcb(server)) return AliasWork::kInactive;
        break;
      case Deadline::Awaited::kWoken:
        break;
    }
  }
}

std::uint16_t VDESpaceRead(void* buffer, int* length, ADECB* adecb) {
  if (length == nullptr) return kAdeTransportFailed;
  const int capacity = std::max(*length, 0);
  *length = 0;
  if (adecb == nullptr) return kAdeTransportFailed;
  if (buffer == nullptr && capacity != 0) return kAdeTransportFailed;
  if (programOf(*adecb) == blocks::kEditWordProgram)
    return readEditWord(buffer, capacity, length, *adecb);
  if (blocks::isReplyBlockRequest(adecb->opcode, programOf(*adecb)))
    return readReplyBlock(buffer, capacity, length, *adecb);
  return readUserSpace(buffer, capacity, length, *adecb);
}

std::uint16_t DownloadUserSpace(ADECB* adecb) {
  std::optional<XCB> xcb = activeXcb(*adecb);
  if (!xcb) return fail("DownloadUserSpace:server " + serverOf(*adecb) + " not active");
  const std::string qualifiedName = std::string(programOf(*adecb)) + kCurrentLibrary;
  if (adecb->spaceBlock == nullptr) {
    adecb->spaceBlock = std::malloc(kPiece);
    if (adecb->spaceBlock == nullptr)
      return fail("DownloadUserSpace:Error allocating space for the reply");
    if (signon(adecb->server) != kAdeOk) {
      std::free(adecb->spaceBlock);
      adecb->spaceBlock = nullptr;
      return kSignonRefused;
    }
  }
  const std::uint64_t start = std::uint64_t{adecb->pieceCount} * kPiece;
  for (Deadline deadline(adecb->daemon);;) {
    std::memset(adecb->spaceBlock, 0, kPiece);
    xcb = activeXcb(*adecb);
    if (!xcb) return fail("DownloadUserSpace:server " + serverOf(*adecb) + " not active");
    if (xcb->failedRequester != 0 && xcb->failedRequester == adecb->replyThreadId)
      return answerLost("DownloadUserSpace", *adecb);
    std::uint32_t pauseMs = 0;
    if (xcb->workerBusy != 0 && xcb->putActive != 0) {
      // The final request of a put replaces the space while its worker runs.
      pauseMs = kSpacePollMs;
    } else if (adecb->spaceTotal < start + kPiece) {
      std::uint32_t size = 0;
      if (const std::uint16_t rc = spaceSize(*adecb, qualifiedName, &size); rc != kAdeOk) return rc;
      adecb->spaceTotal = size;
      // A space that does not reach the piece yet (or not there yet) is still being written,
      // while the worker that writes it runs: it was looked at before the size was asked.
      if (adecb->spaceTotal <= start && workerEnded(*xcb))
        return answerBrokenOff("DownloadUserSpace", *adecb,
                               "piece " + std::to_string(adecb->pieceCount));
      if (adecb->spaceTotal <= start) pauseMs = kSpaceAbsentPollMs;
    }
    if (pauseMs != 0) {
      if (deadline.pause(pauseMs)) continue;
      const std::string missing =
          "DownloadUserSpace:piece " + std::to_string(adecb->pieceCount) + " of " + qualifiedName;
      if (deadline.daemonEnded())
        return daemonGone(missing + " not there: the daemon that took the request ended");
      return fail(missing + " not there within " + boundText());
    }
    const auto count =
        static_cast<std::int32_t>(std::min<std::uint64_t>(kPiece, adecb->spaceTotal - start));
    const std::string address(xcb->address, ::strnlen(xcb->address, sizeof xcb->address));
    SetServer(address.c_str());
    // A failed read ends the fetch as a failure: its piece holds nothing, and a reader that took
    // its zero lengths for "not written yet" would wait out the whole bound. A damaged space may
    // be one the host is still writing: it is read again, and said once.
    for (bool damageLogged = false;;) {
      ErrorCode error;
      const int rc = QUSRTVUS(qualifiedName.c_str(), static_cast<std::int32_t>(start + 1), count,
                              adecb->spaceBlock, error.bytes);
      if (rc != 0 && rc != GWQCHAPI_EXCEPTION)
        return callFailed(*adecb, rc, "DownloadUserSpace:QUSRTVUS:Error downloading info");
      if (!error.reported()) return kAdeOk;
      if (error.id() != kSpaceDamaged)
        return fail("DownloadUserSpace:QUSRTVUS:Error downloading info " + error.id() + "\n");
      if (!damageLogged)
        adeInternalError("DownloadUserSpace:QUSRTVUS:Error downloading info " + error.id() + "\n");
      damageLogged = true;
      if (!deadline.pause(kSpacePollMs))
        return fail("DownloadUserSpace:" + qualifiedName + " still damaged after " + boundText());
    }
  }
}

}  // namespace merl::request
