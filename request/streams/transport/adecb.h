#pragma once
// The request control block of a stream (ADECB), as the library's own code uses it in memory.
// Callers hold it by pointer and never look inside. The opens make it (zeroed) and hand it out as
// soon as it exists; one teardown, AdeFreeADECB (request/ktxcreq.h), gives back all
// it holds. Its 505-byte image (common/adecb_image.h) is what travels to the daemon.
//
// A stream belongs to the thread that uses it; nothing here is locked.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/adecb_image.h"
#include "platform/ktxcglob/ipc_channel.h"
#include "request/services/daemon/named_shared_mem.h"
#include "request/streams/local/local_file_block.h"

namespace merl::request {

inline constexpr std::size_t kPartNameSize = adecb_image::kPartNameSize;  // a part name, NUL
inline constexpr std::size_t kServerFieldSize = adecb_image::kServerSize;
inline constexpr std::size_t kProgramNameSize = adecb_image::kProgramNameSize;
inline constexpr std::size_t kEditorBlockSize = 24;

// Stream kinds (the ADECB's opcode).
enum StreamOpcode : std::uint8_t {
  kOpMemberRead = 1,
  kOpList = 2,
  kOpFieldList = 3,
  kOpDatabaseFileList = 4,
  kOpMemberReadRange = 12,
  kOpMemberWrite = 13,
  kOpSyntaxCheck = 15,
  kOpCommand = 16,
  kOpListWithField = 17,
  kOpLanguageStream = 18,
  kOpLanguageWrite = 19,
  kOpEditorDocument = 20,
  kOpPartList = 21,
};

// Open flags (the flags argument of the opens, kept in openFlags).
inline constexpr std::uint32_t kOpenNoWait = 0x01;
inline constexpr std::uint32_t kOpenStreamMode = 0x02;
inline constexpr std::uint32_t kOpenUseCache = 0x10;
inline constexpr std::uint32_t kOpenEditorFirst = 0x20;
inline constexpr std::uint32_t kOpenModeBits = 0x60;  // sent as a member read's mode byte
inline constexpr std::uint32_t kOpenRefreshCache = 0x80;
inline constexpr std::uint32_t kOpenTranslateAlt = 0x40;  // the alternative translation direction
inline constexpr std::uint32_t kOpenNoCommandLog = 0x2000;
inline constexpr std::uint32_t kOpenEditorDocument = 0x8000;
inline constexpr std::uint32_t kOpenStamp = 0xC000;

}  // namespace merl::request

struct ADECB {
  IpcChannel* channel = nullptr;  // classic path: the session's client end
  std::uint32_t openFlags = 0;
  std::uint32_t partSelector = 0;
  std::uint32_t listOption = 0;
  std::vector<char> ioBuffer;  // empty when the stream has none
  // A workstation-local writer (opcode 13) that a member read writes through to its shadow file;
  // owned, ended by the teardown.
  ADECB* cacheWriter = nullptr;
  // The state of a workstation-local stream.
  std::unique_ptr<merl::request::LocalFileBlock> localFile;
  // Classic path: the editor's document block of an editor-document stream.
  std::unique_ptr<std::array<std::uint8_t, merl::request::kEditorBlockSize>> editDoc;
  std::uint32_t replyThreadId = 0;  // daemon path: the sender's thread; names the reply block
  std::uint16_t bufferedBytes = 0;
  std::uint16_t savedRequestLength = 0;
  std::uint32_t withFieldNames = 0;
  std::uint32_t partNames = 0;
  std::uint32_t cacheWrite = 0;
  std::uint8_t opcode = 0;
  char server[merl::request::kServerFieldSize] = {};  // NUL-terminated, at most 8 characters
  // The project-manager part name of the member, NUL-terminated; written by the file-information
  // decoder when the stream's answers carry part names.
  char partName[merl::request::kPartNameSize] = {};
  std::string shadowPath;
  std::FILE* localFp = nullptr;
  std::FILE* shadowFp = nullptr;
  // Daemon path: the request's program name, blank-padded; all zero on a classic stream.
  char programName[merl::request::kProgramNameSize] = {};
  std::uint32_t spacePos = 0;
  std::uint32_t spaceTotal = 0;
  // Daemon path, set by the daemon transport: the reply block of a member read (a named shared
  // block, given back with VDEFreeNamedSharedMem), else an upload buffer or a piece of a user
  // space (malloc'd); savedRequest malloc'd.
  void* spaceBlock = nullptr;
  void* savedRequest = nullptr;
  std::uint32_t pieceCount = 0;
  // List streams: blank-separated type patterns ('*' any run of characters, '?' any one), owned
  // by the stream (malloc'd), and whether they apply (1).
  char* typeFilter = nullptr;
  std::uint8_t filterOn = 0;

  // Not in the image. Whether this stream took the server's session (the busy byte of a
  // daemon-served server): only then does its teardown give the byte back.
  bool sessionTaken = false;
  // Whether a request that the host answers in a user space went out: only then is the space
  // deleted at the teardown.
  bool userSpaceReply = false;
  // Daemon path: the program name a stream had before its writes went to "VDEWRITE  ", when its
  // open left a reply in a user space of that name; all zero otherwise. The teardown deletes
  // that space too.
  char openProgram[merl::request::kProgramNameSize] = {};
  // Whether a stream that fills the cache read its answer to the end cleanly: only then is the
  // shadow file kept and the control file rewritten.
  bool fillComplete = false;
  // Whether a read of a stream that fills the cache failed, or its member answer ended without
  // its end record: the fill is then never complete.
  bool fillFailed = false;
  // Whether the end record of a classic put stream went out.
  bool putEnded = false;
  // Whether the daemon transport cut the record it delivered last to the reader's room.
  bool recordCut = false;
  // Daemon path: the daemon that took the stream's last request or upload piece (who made its
  // handle block). The waits for its work end once it has ended: no other daemon does that work.
  merl::request::BlockMaker daemon;
  // Daemon path: this process's own call to the host for the stream's answer could not reach the
  // host (the run-time library said why): the teardown deletes no user space there.
  bool hostUnreachable = false;
};

namespace merl::request {

// Writes the image of `adecb` into `image` (505 bytes): every data field at its offset, pointer
// slots zero, offset 32 the reply thread id on a daemon-path stream (programName set), else zero.
// A shadow path longer than its 259 characters is cut there.
void toImage(const ADECB& adecb, std::span<std::uint8_t, adecb_image::kSize> image);

// Copies the data fields of an image back into `adecb`; its pointers and owned members are left
// as they are. Text fields are taken bounded by their width.
void applyImage(std::span<const std::uint8_t, adecb_image::kSize> image, ADECB& adecb);

// Stores `server` (null: empty) into the ADECB's field, cut to its 8 characters.
void setServer(ADECB& adecb, const char* server);

// Whether the server names the workstation-local server: null, empty, "LOCAL" or "local".
bool isLocalServer(const char* server);

}  // namespace merl::request
