#include "runtime/host/ddm/ddm_open_file.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "platform/base/byte_order.h"
#include "runtime/datastream/ddm/ddm_value_items.h"
#include "runtime/host/ddm/ddm_conversation.h"
#include "runtime/host/frame/message_text.h"
#include "runtime/host/frame/wvcc_exceptions.h"

namespace {

using merl::getU16BE;
using merl::getU32BE;

constexpr unsigned char kBlank = 0x20;      // in the open and I/O feedback areas
constexpr unsigned char kHostBlank = 0x40;  // in the output buffer
constexpr U2 kVariablePartAt = 144;
constexpr unsigned kMaxNameNumber = 99999;
constexpr unsigned long kBufferOverflow = 184;
constexpr unsigned long kBadLockLevel = 187;

// The files that exist, so that an openFile word is trusted only while its file lives.
std::mutex liveFilesLock;
std::unordered_set<const DdmOpenFile*> liveFiles;  // guarded by liveFilesLock

// "QRX" and the next number of the library-wide counter (0 to 99999, then 0 again).
std::string nextDeclaredName() {
  static std::atomic<unsigned> counter{0};
  unsigned number = counter.load();
  while (!counter.compare_exchange_weak(number, number >= kMaxNameNumber ? 0 : number + 1)) {
  }
  return "QRX" + std::to_string(number);
}

// Open feedback bytes copied as they are: feedback offset, width, area offset.
struct FieldCopy {
  unsigned from, width, to;
};
constexpr FieldCopy kOpenFeedbackFields[] = {
    {1, 10, 0x02}, {11, 10, 0x0C}, {21, 10, 0x30}, {31, 2, 0x2C}, {33, 2, 0x2E}, {35, 4, 0x3A},
    {39, 4, 0x3E}, {43, 4, 0x4B},  {47, 2, 0x4F},  {49, 1, 0x51}, {50, 1, 0x52}, {51, 10, 0x53},
    {61, 2, 0x69}, {63, 2, 0x6D},  {66, 2, 0x82},  {84, 2, 0x47}, {86, 2, 0x49}, {88, 2, 0x89},
};

// Single bits: feedback byte and bit, area (or flag area) byte and bit.
struct BitCopy {
  unsigned fromByte;
  unsigned char fromBit;
  unsigned toByte;
  unsigned char toBit;
};
constexpr BitCopy kOpenFeedbackBits[] = {
    {65, 0x80, 0x73, 0x10}, {65, 0x40, 0x73, 0x20}, {65, 0x20, 0x73, 0x40},
    {65, 0x10, 0x73, 0x80}, {65, 0x08, 0x84, 0x01}, {65, 0x04, 0x84, 0x02},
    {79, 0x40, 0x8B, 0x01}, {79, 0x80, 0x8B, 0x02}, {79, 0x20, 0x8B, 0x04},
};
constexpr BitCopy kFlagBits[] = {
    {0, 0x80, 0, 0x08}, {0, 0x40, 0, 0x80}, {0, 0x20, 1, 0x01},
    {0, 0x10, 1, 0x02}, {0, 0x08, 1, 0x04}, {0, 0x04, 2, 0x10},
};

template <std::size_t N>
void copyBits(const unsigned char* from, unsigned char* to, const BitCopy (&bits)[N]) {
  for (const BitCopy& b : bits) {
    if (from[b.fromByte] & b.fromBit)
      to[b.toByte] |= b.toBit;
    else
      to[b.toByte] &= static_cast<unsigned char>(~b.toBit);
  }
}

void initialOpenFeedback(unsigned char* area) {
  area[0] = 'D';
  area[1] = 'B';
  for (unsigned at : {0x16u, 0x20u, 0x5Du, 0x74u}) std::memset(area + at, kBlank, 10);
  std::memset(area + 0x44, kBlank, 3);
  std::memset(area + 0x85, kBlank, 2);
  merl::putU16BE(area + 0x7E, 1);  // host order, like the rest of the area
  area[0x84] = static_cast<unsigned char>((area[0x84] | 0x04) & ~0x80);
}

void initialIoFeedback(unsigned char* area) {
  std::memcpy(area + DdmOpenFile::kVariablePartOffset, &kVariablePartAt, sizeof kVariablePartAt);
  area[0x1F] = 10;
  std::memset(area + 0x20, kBlank, 10);
  std::memset(area + 0x2E, kBlank, 80);
}

// The host-order U2 at `p` as a native signed count.
std::int16_t hostCount(const unsigned char* p) { return static_cast<std::int16_t>(getU16BE(p)); }

}  // namespace

DdmOpenFile::DdmOpenFile(std::shared_ptr<DdmConversation> conversation, _UFCB_T* ufcb,
                         U2 ufcbLength)
    : conversation_(std::move(conversation)),
      declaredName_(DdmCodePoint::kDeclaredName,
                    std::make_unique<DdmCharString>(nextDeclaredName())),
      ufcb_(ufcb),
      ufcbLength_(ufcbLength),
      flagArea_(std::make_unique<unsigned char[]>(UFCB_FLAG_AREA_LENGTH)),
      openFeedback_(std::make_unique<unsigned char[]>(UFCB_OPEN_FEEDBACK_LENGTH)),
      ioFeedback_(std::make_unique<unsigned char[]>(UFCB_IO_FEEDBACK_LENGTH)) {
  initialOpenFeedback(openFeedback_.get());
  initialIoFeedback(ioFeedback_.get());
  ufcb_->flagArea = flagArea_.get();
  ufcb_->openFeedback = openFeedback_.get();
  ufcb_->ioFeedback = ioFeedback_.get();
  if (isBlocked()) {
    if (isOutput()) {
      outputControl_ = std::make_unique<WvcrBufferControl>();
      ufcb_->outputSide = outputControl_.get();
    }
    if (isInput()) {
      inputControl_ = std::make_unique<WvcrBufferControl>();
      ufcb_->inputSide = inputControl_.get();
    }
  } else {
    ufcb_->inputSide = nullptr;
    ufcb_->outputSide = nullptr;
  }
  {
    std::lock_guard guard(liveFilesLock);
    liveFiles.insert(this);
  }
  if (conversation_) conversation_->registerOpenFile(this);
}

DdmOpenFile::~DdmOpenFile() {
  if (conversation_) conversation_->unregisterOpenFile(this);
  {
    std::lock_guard guard(liveFilesLock);
    liveFiles.erase(this);
  }
  // Each word this file set goes back to 0; a blocked file's word it never set stays.
  if (isBlocked()) {
    if (inputControl_) ufcb_->inputSide = nullptr;
    if (outputControl_) ufcb_->outputSide = nullptr;
  } else {
    ufcb_->inputSide = nullptr;
    ufcb_->outputSide = nullptr;
  }
  ufcb_->flagArea = nullptr;
  ufcb_->openFeedback = nullptr;
  ufcb_->ioFeedback = nullptr;
}

DdmOpenFile* DdmOpenFile::live(const _UFCB_T* ufcb) {
  if (ufcb == nullptr) return nullptr;
  auto* file = static_cast<DdmOpenFile*>(ufcb->openFile);
  std::lock_guard guard(liveFilesLock);
  if (liveFiles.count(file) == 0 || file->ufcb_ != ufcb) return nullptr;
  return file;
}

unsigned char DdmOpenFile::ufcbByte(unsigned offset) const {
  return reinterpret_cast<const unsigned char*>(ufcb_)[offset];
}

bool DdmOpenFile::isInput() const { return (ufcbByte(UFCB_OPEN_BYTE) & UFCB_FOR_INPUT) != 0; }

bool DdmOpenFile::isOutput() const { return (ufcbByte(UFCB_OPEN_BYTE) & UFCB_FOR_OUTPUT) != 0; }

bool DdmOpenFile::isBlocked() const { return (ufcbByte(UFCB_BLOCK_BYTE) & UFCB_BLOCKED) != 0; }

U1 DdmOpenFile::closeOption() const {
  return static_cast<U1>((ufcbByte(UFCB_CLOSE_OPTION) & 0xE0) >> 5);
}

U2 DdmOpenFile::recordLength() const {
  const bool from6D = (ufcbByte(UFCB_LENGTH_BYTE) & UFCB_LENGTH_FROM_6D) != 0;
  return getU16BE(openFeedback_.get() + (from6D ? 0x6D : 0x2C));
}

std::unique_ptr<unsigned char[]> DdmOpenFile::newBuffer(U4 length) {
  if (length == 0) return nullptr;
  if (length > kMaxBufferLength)
    throw located(IException("A record buffer of " + std::to_string(length) +
                                 " bytes is beyond the most a file may have.",
                             0));
  return std::make_unique<unsigned char[]>(length);
}

void DdmOpenFile::allocateBuffers() {
  // A blocked buffer holds the control block's record count times its record length; no
  // buffer for a count of 0 or less.
  auto blockLength = [](const WvcrBufferControl& control) {
    return control.bufferRecords > 0 ? U4(control.bufferRecords) * control.recordLength : 0;
  };
  if (isBlocked()) {
    if (isOutput()) {
      outputLength_ = blockLength(*outputControl_);
      outputBuffer_ = newBuffer(outputLength_);
      resetOutput();
    } else if (isInput()) {
      inputLength_ = blockLength(*inputControl_);
      inputBuffer_ = newBuffer(inputLength_);
      if (!slotFromFeedback_)
        inputControl_->slotLength = slotLength_;
      else if (openFeedback_[0x8B] & 0x04)
        inputControl_->slotLength = static_cast<U2>(recordLength() + 2);
      else
        inputControl_->slotLength = getU16BE(openFeedback_.get() + 0x2C);
      resetInput();
    }
    return;
  }
  inputLength_ = getU32BE(openFeedback_.get() + 0x3A);
  outputLength_ = getU32BE(openFeedback_.get() + 0x3E);
  if (isOutput()) {
    outputBuffer_ = newBuffer(outputLength_);
    ufcb_->outputSide = outputBuffer_.get();
    resetOutput();
  }
  if (isInput()) {
    inputBuffer_ = newBuffer(inputLength_);
    ufcb_->inputSide = inputBuffer_.get();
    resetInput();
  }
}

void DdmOpenFile::updateOpenFeedback(DdmChain& reply) {
  const DdmOpenFeedbackItem* item = reply.openFeedback();
  if (item == nullptr) return;
  const unsigned char* feedback = item->bytes().data();
  unsigned char* area = openFeedback_.get();
  for (const FieldCopy& f : kOpenFeedbackFields)
    std::memcpy(area + f.to, feedback + f.from, f.width);
  copyBits(feedback, area, kOpenFeedbackBits);
  copyBits(feedback, flagArea_.get(), kFlagBits);
  if (isBlocked()) {
    for (WvcrBufferControl* control : {inputControl_.get(), outputControl_.get()}) {
      if (control == nullptr) continue;
      control->bufferRecords = hostCount(feedback + 61);
      control->recordLength = getU16BE(feedback + 63);
      control->hostWord12 = getU16BE(feedback + 80);
      control->hostWord14 = getU16BE(feedback + 82);
    }
  }
  slotFromFeedback_ = (feedback[70] & 0x80) != 0;
  underCommitmentControl_ = (feedback[70] & 0x01) != 0;
  slotLength_ = getU16BE(feedback + 72);
}

void DdmOpenFile::updateIoFeedback(DdmChain& reply) {
  const DdmIoFeedbackItem* item = reply.ioFeedback();
  if (item == nullptr) return;
  const unsigned char* fixed = item->fixedPart().data();
  unsigned char* area = ioFeedback_.get();
  std::memcpy(area + 0x14, fixed, 10);
  std::memcpy(area + 0x2A, fixed + 10, 4);
  std::memcpy(area + 0x7E, fixed + 14, 2);
  // The variable part goes where field 0 says, as far as the area reaches.
  U2 at = 0;
  std::memcpy(&at, area + kVariablePartOffset, sizeof at);
  const std::string& variable = item->variablePart();
  if (at < UFCB_IO_FEEDBACK_LENGTH)
    std::memcpy(area + at, variable.data(),
                std::min<std::size_t>(variable.size(), UFCB_IO_FEEDBACK_LENGTH - at));
  if (isBlocked() && inputControl_) {
    inputControl_->count = hostCount(fixed + 14);
    inputControl_->bufferRecords = inputControl_->count;
  }
}

void DdmOpenFile::receiveRecords(DdmChain& reply) {
  const DsBytes records = reply.records();
  if (records.size() > inputLength_) {
    const std::string text =
        wvcc::logMessageText(kBufferOverflow, std::to_string(records.size()).c_str(),
                             std::to_string(inputLength_).c_str());
    throw located(WvccInputBufferOverflow(text, kBufferOverflow));
  }
  if (!records.empty()) std::memcpy(inputBuffer_.get(), records.data(), records.size());
}

void DdmOpenFile::resetInput() {
  if (!isBlocked() || !inputControl_) return;
  inputControl_->count = 0;
  inputControl_->currentSlot = inputBuffer_.get();
}

void DdmOpenFile::resetOutput() {
  unsigned char* buffer = outputBuffer_.get();
  if (!isBlocked() || !outputControl_) {
    if (buffer) std::memset(buffer, kHostBlank, outputLength_);
    return;
  }
  WvcrBufferControl& control = *outputControl_;
  const U4 length = control.recordLength;
  // The counts the caller and the host gave are kept within the buffer.
  const int capacity = length == 0 ? 0 : static_cast<int>(outputLength_ / length);
  const int sent = std::clamp<int>(control.count, 0, capacity);
  const int unsent = std::clamp(sent == 0 ? 0 : unsentOutputRecords(), 0, sent);
  U4 kept = 0;
  if (unsent > 0) {
    // Records f+1 .. sent-1 to the front, then record f (the refused one) behind them.
    const U4 first = U4(sent - unsent) * length;
    std::rotate(buffer + first, buffer + first + length, buffer + U4(sent) * length);
    std::memmove(buffer, buffer + first, U4(unsent) * length);
    kept = U4(unsent) * length;
    control.count = static_cast<std::int16_t>(unsent - 1);
    control.currentSlot = buffer + kept - length;
  } else {
    control.count = 0;
    control.currentSlot = buffer;
  }
  if (buffer) std::memset(buffer + kept, kHostBlank, outputLength_ - kept);
}

int DdmOpenFile::pendingOutputRecords() const {
  return isBlocked() && outputControl_ ? outputControl_->count : 0;
}

U4 DdmOpenFile::pendingOutputBytes() const {
  if (isBlocked() && outputControl_)
    return U4(recordLength()) * U4(std::max<int>(outputControl_->count, 0));
  return recordLength();
}

int DdmOpenFile::unsentOutputRecords() const {
  const int count = pendingOutputRecords();
  if (count == 0) return 0;
  return count - getU16BE(ioFeedback_.get() + 0x7E);
}

DsBytes DdmOpenFile::pendingOutput() const {
  const U4 bytes = pendingOutputBytes();
  if (pendingOutputRecords() < 0 || bytes > outputLength_)
    throw located(IException("The pending output of " + std::to_string(bytes) +
                                 " bytes passes the output buffer of " +
                                 std::to_string(outputLength_) + " bytes.",
                             0));
  return {outputBuffer_.get(), bytes};
}

void DdmOpenFile::setOperation(Operation operation) {
  const U2 code = operation;
  std::memcpy(ioFeedback_.get() + kOperationCode, &code, sizeof code);
}

void DdmOpenFile::count(unsigned offset) {
  U4 value = 0;
  std::memcpy(&value, ioFeedback_.get() + offset, sizeof value);
  ++value;
  std::memcpy(ioFeedback_.get() + offset, &value, sizeof value);
}

U2 parseLockLevel(std::string text) {
  struct Level {
    const char* text;
    U2 value;
  };
  static constexpr Level kLevels[] = {
      {"*CHG", 0x2441}, {"*CS", 0x2442}, {"*ALL", 0x2443}, {"*NONE", 0x2444}};
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  for (const Level& level : kLevels)
    if (text == level.text) return level.value;
  const std::string message = wvcc::logMessageText(kBadLockLevel, text.c_str());
  throw located(IInvalidParameter(message, kBadLockLevel));
}
