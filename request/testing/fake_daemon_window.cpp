#include "request/testing/fake_daemon_window.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <string_view>
#include <system_error>

#include "common/active_server_table.h"
#include "common/daemon_blocks.h"
#include "platform/base/byte_order.h"
#include "platform/named/futex_word.h"
#include "registry/ktxccdlg.h"
#include "request/ktxcreq.h"
#include "request/services/daemon/named_shared_mem.h"
#include "request/services/daemon/sleeper.h"
#include "request/streams/transport/adecb.h"

namespace merl::request::testing {

namespace {

namespace blocks = daemonblocks;
using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kPiece = blocks::kUploadPieceSize;
constexpr std::uint32_t kTokenBase = 900'000'000;
constexpr std::uint8_t kPutMember[4] = {0, 1, 0, 3};

XCB* activeXcb(const std::string& alias) {
  if (alias.empty()) return nullptr;
  ActTabEntry* entry = SMSDLGactive(alias.c_str());
  return entry ? &entry->xcb : nullptr;
}

std::uint32_t tokenOf(const std::string& alias) {
  std::uint32_t hash = 0;
  for (const char c : alias) hash = hash * 31 + static_cast<unsigned char>(c);
  return kTokenBase + hash % 1'000'000;
}

std::string trimmed(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

void pauseBriefly() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

struct PauseCount {
  std::mutex lock;  // guards count and lengths
  std::condition_variable grew;
  std::uint64_t count = 0;
  std::vector<std::uint32_t> lengths;  // of every pause, in order
};

PauseCount& pauseCount() {
  static auto* const count = new PauseCount;  // never destroyed: a worker may still pause
  return *count;
}

void countedPause(std::uint32_t milliseconds) {
  {
    std::lock_guard guard(pauseCount().lock);
    ++pauseCount().count;
    pauseCount().lengths.push_back(milliseconds);
  }
  pauseCount().grew.notify_all();
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// The data of the uploaded records of a space ({u16 big-endian length, bytes} each) up to and
// with the first end record (FF FF).
Bytes uploadedData(const Bytes& space) {
  Bytes data;
  for (std::size_t at = 0; at + 2 <= space.size();) {
    const std::size_t length = getU16BE(space.data() + at);
    if (at + 2 + length > space.size()) break;
    data.insert(data.end(), space.begin() + at + 2, space.begin() + at + 2 + length);
    if (length == 2 && space[at + 2] == 0xFF && space[at + 3] == 0xFF) break;
    at += 2 + length;
  }
  return data;
}

}  // namespace

FakeDaemonWindow::FakeDaemonWindow(hostsim::HostJobRequests& job, hostsim::UserSpaces& spaces)
    : job_(job), spaces_(spaces) {
  std::error_code ec;
  window_ = MessageWindow::create([this](const WindowMessage& m) { return handle(m); }, ec);
  if (!window_) return;
  const std::string handleText = std::to_string(window_->handle());
  handleBlock_ = VDEAllocNamedSharedMem(blocks::kDaemonHandleBlock, 16);
  if (handleBlock_) std::memcpy(handleBlock_, handleText.c_str(), handleText.size() + 1);
  thread_ = std::thread([this] { window_->run(); });
  previousSleeper_ = setSleeper(countedPause);
}

std::uint64_t FakeDaemonWindow::readerPauses() {
  std::lock_guard guard(pauseCount().lock);
  return pauseCount().count;
}

std::vector<std::uint32_t> FakeDaemonWindow::readerPauseLengths(std::uint64_t seen) {
  std::lock_guard guard(pauseCount().lock);
  const auto& lengths = pauseCount().lengths;
  return {
      lengths.begin() + static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(seen, lengths.size())),
      lengths.end()};
}

bool FakeDaemonWindow::waitForReaderPause(std::uint64_t seen) {
  std::unique_lock guard(pauseCount().lock);
  return pauseCount().grew.wait_for(guard, std::chrono::seconds(10),
                                    [&] { return pauseCount().count > seen; });
}

FakeDaemonWindow::~FakeDaemonWindow() {
  setSleeper(previousSleeper_);
  VDEFreeNamedSharedMem(handleBlock_);
  if (window_) window_->quit();
  if (thread_.joinable()) thread_.join();
  for (auto& [alias, worker] : workers_)
    if (worker.joinable()) worker.join();
}

std::vector<FakeDaemonWindow::Taken> FakeDaemonWindow::requests() const {
  std::lock_guard lock(mutex_);
  return taken_;
}

std::string FakeDaemonWindow::spaceLibrary() const { return hostsim::currentLibraryOf(job_.job()); }

std::int64_t FakeDaemonWindow::handle(const WindowMessage& message) {
  switch (message.message) {
    case blocks::kDaemonConnectXcbVde:
      connect(message.param1);
      break;
    case blocks::kDaemonSendRequestVde:
      takeRequest(message.param1);
      break;
    case blocks::kDaemonSendPutVde:
      takePut(message.param1);
      break;
    default:
      break;
  }
  return 0;
}

void FakeDaemonWindow::connect(std::uint64_t threadId) {
  void* block = VDEGetNamedSharedMem(blocks::threadBlockName(threadId).c_str());
  if (block == nullptr) return;
  const std::string alias(static_cast<const char*>(block),
                          ::strnlen(static_cast<const char*>(block), blocks::kAliasBlockSize - 1));
  VDEFreeNamedSharedMem(block);
  if (XCB* xcb = activeXcb(alias)) {
    const bool fails = mode_ == Mode::kSetupFailed;
    xcb->setupState = fails ? 5 : 0;
    xcb->hostCcsid = fails ? 0 : job_.job().ccsid;
  }
}

void* FakeDaemonWindow::prepareWorker(const std::string& alias, bool request) {
  if (auto worker = workers_.find(alias); worker != workers_.end() && worker->second.joinable())
    worker->second.join();
  XCB* xcb = activeXcb(alias);
  if (xcb == nullptr) return nullptr;
  xcb->aliasThread = tokenOf(alias);
  void* marker = VDEAllocNamedSharedMem(blocks::busyMarkerName(xcb->aliasThread).c_str(),
                                        blocks::kBusyMarkerSize);
  if (marker != nullptr) blocks::markBusyMarkerWork(marker);
  if (request) xcb->workerBusy = 1;
  return marker;
}

void FakeDaemonWindow::takeRequest(std::uint64_t threadId) {
  auto* block =
      static_cast<std::uint8_t*>(VDEGetNamedSharedMem(blocks::threadBlockName(threadId).c_str()));
  if (block == nullptr) return;
  const std::size_t size = namedSharedMemSize(block);
  const std::size_t length =
      size >= blocks::kRequestBlockOverhead ? getU16LE(block + blocks::kRequestLengthOffset) : 0;
  Bytes copy;
  if (size >= blocks::kRequestBlockOverhead + length)
    copy.assign(block, block + blocks::kRequestBlockOverhead + length);
  VDEFreeNamedSharedMem(block);
  if (copy.empty()) return;
  ADECB adecb;
  applyImage(std::span<const std::uint8_t, adecb_image::kSize>(copy.data(), adecb_image::kSize),
             adecb);
  const std::string alias = adecb.server;
  const Mode mode = mode_;
  if (mode == Mode::kSetupFailed || mode == Mode::kNotTaken) {
    if (XCB* xcb = activeXcb(alias)) {
      xcb->setupState = mode == Mode::kSetupFailed ? 5 : 13;
      xcb->hostCcsid = 0;
    }
    return;
  }
  Taken taken;
  taken.program.assign(adecb.programName, kProgramNameSize);
  taken.opcode = adecb.opcode;
  taken.option.assign(
      reinterpret_cast<const char*>(copy.data()) + blocks::kRequestDataOffset + length,
      blocks::kOptionSize);
  taken.pieceCount = adecb.pieceCount;
  taken.data.assign(copy.begin() + blocks::kRequestDataOffset,
                    copy.begin() + blocks::kRequestDataOffset + length);
  const std::string replyBlock = blocks::replyBlockName(alias, adecb.replyThreadId, taken.program);
  void* marker = prepareWorker(alias, true);
  if (marker == nullptr) return;
  {
    std::lock_guard lock(mutex_);
    taken_.push_back(taken);
  }
  workers_[alias] = std::thread([this, taken = std::move(taken), replyBlock, mode, alias, marker] {
    runRequest(taken, replyBlock, mode);
    endWorker(alias, true, marker);
  });
}

void FakeDaemonWindow::takePut(std::uint64_t threadId) {
  auto* block =
      static_cast<std::uint8_t*>(VDEGetNamedSharedMem(blocks::threadBlockName(threadId).c_str()));
  if (block == nullptr) return;
  if (namedSharedMemSize(block) < blocks::kPutBlockSize) {
    VDEFreeNamedSharedMem(block);
    return;
  }
  const std::string alias(reinterpret_cast<const char*>(block) + adecb_image::kServer,
                          ::strnlen(reinterpret_cast<const char*>(block) + adecb_image::kServer,
                                    adecb_image::kServerSize - 1));
  void* marker = prepareWorker(alias, false);
  if (marker == nullptr) {
    VDEFreeNamedSharedMem(block);
    return;
  }
  const Mode mode = mode_;
  workers_[alias] = std::thread([this, block, mode, alias, marker] {
    runPut(block, mode);
    VDEFreeNamedSharedMem(block);
    endWorker(alias, false, marker);
  });
}

void FakeDaemonWindow::endWorker(const std::string& alias, bool request, void* marker) {
  if (request) {
    if (XCB* xcb = activeXcb(alias)) xcb->workerBusy = 0;
  }
  blocks::markBusyMarkerEnded(marker);
  VDEFreeNamedSharedMem(marker);
}

void FakeDaemonWindow::runRequest(const Taken& taken, const std::string& replyBlock, Mode mode) {
  if (mode == Mode::kSilent) return;
  const std::uint64_t seen = readerPauses();
  if (blocks::isReplyBlockRequest(taken.opcode, taken.program))
    answerInReplyBlock(taken, replyBlock, mode, seen);
  else
    answerInSpace(taken, mode, seen);
}

void FakeDaemonWindow::answerInReplyBlock(const Taken& taken, const std::string& blockName,
                                          Mode mode, std::uint64_t seen) {
  std::shared_ptr<const std::vector<hostsim::AnswerRecord>> answer;
  {
    // The host program answers a first send anew; a re-send continues that answer.
    std::lock_guard lock(mutex_);
    auto& kept = answers_[blockName];
    if (taken.option == blocks::kOptionFirstSend || !kept)
      kept = std::make_shared<const std::vector<hostsim::AnswerRecord>>(job_.answer(taken.data));
    answer = kept;
  }
  const auto& records = *answer;
  Bytes piece(kPiece);
  std::size_t at = 0;
  for (std::size_t i = taken.pieceCount; i < records.size(); ++i) {
    const auto& record = records[i];
    if (at + 2 + record.size() > kPiece) break;
    putU16BE(piece.data() + at, static_cast<std::uint16_t>(record.size()));
    std::copy(record.begin(), record.end(), piece.begin() + at + 2);
    at += 2 + record.size();
    if (taken.program == blocks::kEditWordProgram) break;
  }
  if (mode == Mode::kSlow) waitForReaderPause(seen);
  auto* block = static_cast<std::uint8_t*>(VDEGetNamedSharedMem(blockName.c_str()));
  if (block == nullptr) return;
  if (namedSharedMemSize(block) >= kPiece) {
    // The first length goes last: the reader takes a nonzero one as the whole piece written.
    // Then the reader waiting on the block's first word is woken, as the daemon does.
    std::memcpy(block + 2, piece.data() + 2, kPiece - 2);
    std::uint16_t first;
    std::memcpy(&first, piece.data(), sizeof first);
    __atomic_store_n(reinterpret_cast<std::uint16_t*>(block), first, __ATOMIC_RELEASE);
    named::futexWakeAll(reinterpret_cast<std::uint32_t*>(block));
  }
  VDEFreeNamedSharedMem(block);
}

void FakeDaemonWindow::answerInSpace(const Taken& taken, Mode mode, std::uint64_t seen) {
  const std::string library = spaceLibrary();
  const std::string name = trimmed(taken.program);
  Bytes uploaded;
  if (taken.data.size() >= 4 && std::equal(kPutMember, kPutMember + 4, taken.data.begin()))
    uploaded = uploadedData(spaces_.get(library, name).value_or(Bytes{}));
  Bytes space;
  for (const auto& record : job_.answer(taken.data, uploaded)) {
    // An empty record ends an answer; the space's end mark says that.
    if (record.empty()) break;
    space.resize(space.size() + 2);
    putU16BE(space.data() + space.size() - 2, static_cast<std::uint16_t>(record.size()));
    space.insert(space.end(), record.begin(), record.end());
  }
  for (const std::uint8_t b : {0x00, 0x02, 0xFF, 0xFF, 0x00, 0x00}) space.push_back(b);
  if (mode != Mode::kSlow) {
    spaces_.put(library, name, std::move(space));
    return;
  }
  // Late and piecemeal: no space until the requester has looked for it, then one of half the
  // size, each record's data before its length.
  waitForReaderPause(seen);
  spaces_.put(library, name, Bytes(space.size() / 2));
  bool grown = false;
  for (std::size_t at = 0; at < space.size();) {
    const std::size_t length = getU16BE(space.data() + at);
    const std::size_t end = at + 2 + length;
    if (end > space.size() / 2 && !grown) {
      pauseBriefly();
      spaces_.resize(library, name, space.size());
      grown = true;
    }
    spaces_.change(library, name, at + 2, {space.data() + at + 2, length});
    pauseBriefly();
    spaces_.change(library, name, at, {space.data() + at, 2});
    if (length == 0) break;
    at = end;
  }
}

void FakeDaemonWindow::runPut(std::uint8_t* block, Mode mode) {
  if (mode == Mode::kSilent) return;
  ADECB adecb;
  applyImage(std::span<const std::uint8_t, adecb_image::kSize>(block, adecb_image::kSize), adecb);
  const std::string library = spaceLibrary();
  const std::string name = trimmed(std::string(adecb.programName, kProgramNameSize));
  const std::size_t piece = adecb.pieceCount;
  if (piece == 0) spaces_.put(library, name, Bytes(1));
  spaces_.resize(library, name, (piece + 1) * kPiece + 1);
  spaces_.change(library, name, piece * kPiece, {block + adecb_image::kSize, kPiece});
  ++pieces_;
}

}  // namespace merl::request::testing
