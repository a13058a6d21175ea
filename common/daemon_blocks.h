#pragma once
// What the request library and the workstation daemon agree on to find each other: the names and
// sizes of the named shared-memory blocks they exchange and the window messages between them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/adecb_image.h"
#include "platform/named/futex_word.h"

namespace merl::daemonblocks {

// Every block carries this header in front of its data: {the creating process's 32-bit token of
// its mapping handle, the creating process's id}.
inline constexpr std::size_t kNamedSharedMemHeaderSize = 8;

// Exists while the daemon runs: its window handle as NUL-terminated decimal text.
inline constexpr char kDaemonHandleBlock[] = "/SHAREMEM/MERLDaemon/Unique";

// The alias, request and put blocks of a requesting thread: "/SHAREMEM/" + its thread id (the
// first parameter of the window message that names the block).
inline std::string threadBlockName(std::uint64_t threadId) {
  return "/SHAREMEM/" + std::to_string(threadId);
}

// Held by the daemon while a daemon-served alias has failed its set-up: why, as NUL-terminated
// text (the host connection's last failure), empty once the alias is set up.
inline std::string setUpReasonBlockName(std::string_view alias) {
  return "/SHAREMEM/SETUP/" + std::string(alias);
}
inline constexpr std::size_t kSetUpReasonSize = 256;

// The alias block: an alias of at most 8 characters and its NUL.
inline constexpr std::size_t kAliasBlockSize = 9;

// Sent to the daemon's window: set the alias in the sender thread's alias block up (parameter 1
// the thread id, parameter 2 0). The daemon answers once the set-up is done or has failed.
inline constexpr std::uint32_t kDaemonConnectXcbVde = 5009;
// Sent: hand the request in the sender thread's request block to a worker for its alias.
inline constexpr std::uint32_t kDaemonSendRequestVde = 5010;
// Names a block "/SHAREMEM/QTQGRDC/" + parameter 1 that the daemon opens and releases.
inline constexpr std::uint32_t kDaemonQtqgrdc = 5013;
inline constexpr char kQtqgrdcBlockPrefix[] = "/SHAREMEM/QTQGRDC/";
// Sent: hand the upload piece in the sender thread's put block to a worker for its alias.
inline constexpr std::uint32_t kDaemonSendPutVde = 5015;

// The request block: the 505-byte ADECB image, the data length n (u16 little-endian), n bytes of
// request data, the 10-character option. n + 517 bytes.
inline constexpr std::size_t kRequestLengthOffset = adecb_image::kSize;
inline constexpr std::size_t kRequestDataOffset = kRequestLengthOffset + 2;
inline constexpr std::size_t kOptionSize = 10;
inline constexpr std::size_t kRequestBlockOverhead = kRequestDataOffset + kOptionSize;
static_assert(kRequestBlockOverhead == 517);
inline constexpr std::string_view kOptionFirstSend = "*YES      ";  // a request's first send
inline constexpr std::string_view kOptionNextPiece = "*NO       ";  // a re-send for the next piece
static_assert(kOptionFirstSend.size() == kOptionSize && kOptionNextPiece.size() == kOptionSize);

// The most request data one request can carry: the daemon's worker hands the data to the host
// program together with 28,727 bytes of its own, and the run-time library's program call takes
// at most 30,000 bytes of parameters.
inline constexpr std::size_t kMaxRequestData = 30000 - 28727;

// The put block: the ADECB image and one whole upload piece.
inline constexpr std::size_t kUploadPieceSize = 0x7000;
inline constexpr std::size_t kPutBlockSize = adecb_image::kSize + kUploadPieceSize;
static_assert(kPutBlockSize == 29177);

// The busy marker of a daemon-served alias: "/SHAREMEM/MERLDaemon/" + the alias's aliasThread
// token in decimal. Its one 32-bit word is a generation: even while work of the alias is queued
// or runs, odd once it has all ended, with a wake (a shared futex) for the requesters that sleep
// on it. The daemon makes the block with the alias's first work and may keep
// it from then on, or free it (marking the end first); a block that a requester's view kept is
// taken over by the next work with the next even word. So no block, an odd word or a change of
// the word all mean that the work the requester saw has ended.
inline constexpr char kBusyMarkerPrefix[] = "/SHAREMEM/MERLDaemon/";
inline constexpr std::size_t kBusyMarkerSize = 4;
inline std::string busyMarkerName(std::uint32_t token) {
  return kBusyMarkerPrefix + std::to_string(token);
}
// The maker's two steps on the word of a marker's block (`block`): marking work (a block just made
// or taken over, or one that marks no work), and marking its end (before it frees the block, or
// to keep it).
inline void markBusyMarkerWork(void* block) {
  auto* word = static_cast<std::uint32_t*>(block);
  const std::uint32_t was = __atomic_load_n(word, __ATOMIC_ACQUIRE);
  if (was % 2 != 0) __atomic_store_n(word, was + 1, __ATOMIC_RELEASE);
}
inline void markBusyMarkerEnded(void* block) {
  auto* word = static_cast<std::uint32_t*>(block);
  __atomic_fetch_or(word, 1u, __ATOMIC_ACQ_REL);
  named::futexWakeAll(word);
}

// The reply block of a request whose answer comes back through the daemon: made by the
// requester, 0x7000 bytes, named "/SHAREMEM/" + alias + the requester's thread id in decimal +
// the 10-character program name (trailing blanks kept). It holds records {u16 big-endian length,
// bytes} from offset 0. A piece after the first that will not come (its host call failed) has the
// first length word kFailedPieceLength, which no record of a piece can have.
inline constexpr std::size_t kReplyBlockSize = 0x7000;
inline constexpr std::uint16_t kFailedPieceLength = 0xFFFF;
inline std::string replyBlockName(std::string_view alias, std::uint32_t threadId,
                                  std::string_view programName) {
  std::string name = "/SHAREMEM/";
  name.append(alias).append(std::to_string(threadId)).append(programName);
  return name;
}
// Requests whose answer comes back in the reply block: the edit-word request and member reads.
inline constexpr std::string_view kEditWordProgram = "VDEEDITWRD";
inline constexpr bool isReplyBlockRequest(std::uint8_t opcode, std::string_view programName) {
  return programName == kEditWordProgram || opcode == 1 || opcode == 12;
}

}  // namespace merl::daemonblocks
