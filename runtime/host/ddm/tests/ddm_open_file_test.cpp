// DdmOpenFile byte by byte: the work areas it attaches to a UFCB, the open and I/O feedback
// copied from replies decoded from literal bytes, the record buffers, the output reset after a
// partly refused block, the input overflow and the lock levels.

#include "runtime/host/ddm/ddm_open_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/base/byte_order.h"
#include "runtime/datastream/ddm/ddm_value_items.h"
#include "runtime/datastream/ddm/tests/ddm_bytes.h"
#include "runtime/host/frame/wvcc_exceptions.h"
#include "runtime/testing/error_log_file.h"

namespace {

using namespace ddm_test;

constexpr U1 kIn = UFCB_FOR_INPUT;
constexpr U1 kOut = UFCB_FOR_OUTPUT;

// A UFCB opened with `intent`, blocked or not; a longer host part behind it than the minimum.
struct Ufcb {
  _UFCB_T block{};
  explicit Ufcb(U1 intent, bool blocked = false, U1 lengthByte = 0) {
    auto* bytes = reinterpret_cast<unsigned char*>(&block);
    bytes[UFCB_OPEN_BYTE] = intent;
    bytes[UFCB_BLOCK_BYTE] = blocked ? UFCB_BLOCKED : 0;
    bytes[UFCB_LENGTH_BYTE] = lengthByte;
  }
  WvcrBufferControl& input() { return *static_cast<WvcrBufferControl*>(block.inputSide); }
  WvcrBufferControl& output() { return *static_cast<WvcrBufferControl*>(block.outputSide); }
};

// 94 distinct bytes (k + 1 at k), but for the bytes whose bits and numbers the library reads.
Bytes openFeedback(U2 records, U2 recordLength, U4 inputLength = 0, U4 outputLength = 0) {
  Bytes fb(94);
  for (std::size_t k = 0; k < fb.size(); ++k) fb[k] = static_cast<unsigned char>(k + 1);
  fb[0] = 0xFC;
  fb[65] = 0xFC;
  fb[70] = 0x00;
  fb[79] = 0xE0;
  merl::putU16BE(&fb[31], recordLength);
  merl::putU32BE(&fb[35], inputLength);
  merl::putU32BE(&fb[39], outputLength);
  merl::putU16BE(&fb[61], records);
  merl::putU16BE(&fb[63], recordLength);
  merl::putU16BE(&fb[72], static_cast<U2>(recordLength + 6));
  return fb;
}

DdmChain reply(const Bytes& body) { return replyChain({dss(0x03, 1, body)}); }

Bytes ioFeedback(U2 processed, const Bytes& variable = {}) {
  Bytes fb(25);
  for (std::size_t k = 0; k < fb.size(); ++k) fb[k] = static_cast<unsigned char>(0x60 + k);
  merl::putU16BE(&fb[14], processed);
  return cat({fb, variable});
}

// A file opened with this open feedback, its buffers allocated.
std::unique_ptr<DdmOpenFile> opened(Ufcb& ufcb, const Bytes& feedback) {
  auto file = std::make_unique<DdmOpenFile>(nullptr, &ufcb.block, UFCB_MIN_LENGTH);
  DdmChain open = reply(ll(0xD404, feedback));
  file->updateOpenFeedback(open);
  file->allocateBuffers();
  return file;
}

Bytes area(const unsigned char* at, std::size_t length) { return Bytes(at, at + length); }

TEST(DdmOpenFile, TheOpenFeedbackFillsTheAreasAsLaidOut) {
  Ufcb ufcb(kIn);
  const Bytes fb = openFeedback(1, 20, 20, 0);
  auto file = opened(ufcb, fb);
  const unsigned char* a = ufcb.block.openFeedback;
  const unsigned char* flags = ufcb.block.flagArea;
  auto feedback = [&](std::size_t from, std::size_t length) { return area(&fb[from], length); };
  // Field copies (feedback byte, width, area offset), spot-checked across the table.
  EXPECT_EQ(area(a + 0x02, 10), feedback(1, 10));
  EXPECT_EQ(area(a + 0x0C, 10), feedback(11, 10));
  EXPECT_EQ(area(a + 0x30, 10), feedback(21, 10));
  EXPECT_EQ(area(a + 0x2C, 2), feedback(31, 2));
  EXPECT_EQ(area(a + 0x3A, 4), feedback(35, 4));
  EXPECT_EQ(area(a + 0x4B, 4), feedback(43, 4));
  EXPECT_EQ(area(a + 0x51, 2), feedback(49, 2));
  EXPECT_EQ(area(a + 0x53, 10), feedback(51, 10));
  EXPECT_EQ(area(a + 0x69, 2), feedback(61, 2));
  EXPECT_EQ(area(a + 0x6D, 2), feedback(63, 2));
  EXPECT_EQ(area(a + 0x82, 2), feedback(66, 2));
  EXPECT_EQ(area(a + 0x47, 4), feedback(84, 4));
  EXPECT_EQ(area(a + 0x89, 2), feedback(88, 2));
  // Single bits, and what was there before.
  EXPECT_EQ(a[0x73], 0xF0);
  EXPECT_EQ(a[0x84], 0x07);
  EXPECT_EQ(a[0x8B], 0x07);
  EXPECT_EQ(area(flags, 3), (Bytes{0x88, 0x07, 0x10}));
  // Initial contents that no feedback byte covers.
  EXPECT_EQ(area(a, 2), bytes("DB"));
  EXPECT_EQ(area(a + 0x16, 10), Bytes(10, 0x20));
  EXPECT_EQ(area(a + 0x5D, 10), Bytes(10, 0x20));
  EXPECT_EQ(area(a + 0x7E, 2), (Bytes{0x00, 0x01}));
  EXPECT_EQ(area(a + 0x85, 2), Bytes(2, 0x20));
  // The I/O feedback area: field 0 (native) says where the variable part goes.
  U2 variableAt = 0;
  std::memcpy(&variableAt, ufcb.block.ioFeedback, sizeof variableAt);
  EXPECT_EQ(variableAt, 144);
  EXPECT_EQ(ufcb.block.ioFeedback[0x1F], 10);
  EXPECT_EQ(area(ufcb.block.ioFeedback + 0x2E, 80), Bytes(80, 0x20));

  EXPECT_EQ(file->recordLength(), 20);
  EXPECT_EQ(file->slotLength(), 26);
  EXPECT_EQ(file->slotFromFeedback(), 0);
  EXPECT_EQ(file->underCommitmentControl(), 0);
  EXPECT_EQ(file->inputLength(), 20u);
  EXPECT_EQ(ufcb.block.inputSide, file->inputBuffer());
  EXPECT_EQ(ufcb.block.outputSide, nullptr);
}

TEST(DdmOpenFile, BuffersFollowBlockingAndIntent) {
  {
    SCOPED_TRACE("unblocked for input and output");
    Ufcb ufcb(kIn | kOut);
    auto file = opened(ufcb, openFeedback(1, 20, 30, 40));
    EXPECT_EQ(file->inputLength(), 30u);
    EXPECT_EQ(file->outputLength(), 40u);
    EXPECT_EQ(ufcb.block.inputSide, file->inputBuffer());
    EXPECT_EQ(area(static_cast<unsigned char*>(ufcb.block.outputSide), 40), Bytes(40, 0x40));
  }
  {
    SCOPED_TRACE("blocked for input and output: only an output buffer");
    Ufcb ufcb(kIn | kOut, true);
    auto file = opened(ufcb, openFeedback(5, 20));
    EXPECT_EQ(file->inputBuffer(), nullptr);
    EXPECT_EQ(file->outputLength(), 100u);
    EXPECT_EQ(ufcb.output().bufferRecords, 5);
    EXPECT_EQ(ufcb.output().recordLength, 20);
    EXPECT_EQ(ufcb.output().currentSlot, file->outputBuffer());
    EXPECT_EQ(ufcb.input().bufferRecords, 5);
    EXPECT_EQ(ufcb.output().hostWord12, merl::getU16BE(&openFeedback(5, 20)[80]));
    EXPECT_EQ(area(file->outputBuffer(), 100), Bytes(100, 0x40));
  }
  {
    SCOPED_TRACE("blocked for input: the slot length");
    struct {
      U1 commitByte;  // feedback byte 70
      U1 byte79;      // feedback byte 79, bit 0x20 to area 0x8B bit 0x04
      U2 slotLength;
    } cases[] = {{0x00, 0xE0, 26}, {0x80, 0x00, 0x0203}, {0x80, 0x20, 0x0205}};
    for (const auto& c : cases) {
      Ufcb ufcb(kIn, true);
      Bytes fb = openFeedback(3, 20);
      fb[70] = c.commitByte;
      fb[79] = c.byte79;
      merl::putU16BE(&fb[31], 0x0203);  // the area's record length at 0x2C
      auto file = opened(ufcb, fb);
      EXPECT_EQ(file->inputLength(), 60u);
      EXPECT_EQ(ufcb.input().slotLength, c.slotLength);
      EXPECT_EQ(ufcb.input().currentSlot, file->inputBuffer());
      EXPECT_EQ(ufcb.block.outputSide, nullptr);
    }
  }
  {
    SCOPED_TRACE("a host record count of 0 or less: no buffer");
    Ufcb ufcb(kOut, true);
    auto file = opened(ufcb, openFeedback(0x8000, 20));
    EXPECT_EQ(file->outputBuffer(), nullptr);
    EXPECT_EQ(file->outputLength(), 0u);
    ufcb.output().count = 1;
    EXPECT_THROW(file->pendingOutput(), IException) << "a record beyond the buffer";
  }
  {
    SCOPED_TRACE("a buffer beyond the most a reply brings");
    Ufcb ufcb(kIn);
    EXPECT_THROW(opened(ufcb, openFeedback(1, 20, 0xFFFFFFFF)), IException);
    EXPECT_EQ(ufcb.block.flagArea, nullptr);
  }
}

TEST(DdmOpenFile, DestroyingItDetachesEverything) {
  Ufcb ufcb(kIn | kOut, true);
  int sentinel = 0;
  ufcb.block.openFile = &sentinel;
  {
    auto file = opened(ufcb, openFeedback(2, 10));
    EXPECT_NE(ufcb.block.inputSide, nullptr);
  }
  EXPECT_EQ(ufcb.block.flagArea, nullptr);
  EXPECT_EQ(ufcb.block.inputSide, nullptr);
  EXPECT_EQ(ufcb.block.outputSide, nullptr);
  EXPECT_EQ(ufcb.block.openFeedback, nullptr);
  EXPECT_EQ(ufcb.block.ioFeedback, nullptr);
  EXPECT_EQ(ufcb.block.openFile, &sentinel);
  EXPECT_EQ(DdmOpenFile::live(&ufcb.block), nullptr);
}

TEST(DdmOpenFile, DeclaredNamesCountUp) {
  Ufcb a(kIn);
  Ufcb b(kIn);
  DdmOpenFile first(nullptr, &a.block, UFCB_MIN_LENGTH);
  DdmOpenFile second(nullptr, &b.block, UFCB_MIN_LENGTH);
  auto number = [](const DdmOpenFile& f) {
    const auto* text = dynamic_cast<const DdmCharString*>(f.declaredName().payload());
    EXPECT_EQ(text->text().substr(0, 3), "QRX");
    return std::stoul(text->text().substr(3));
  };
  EXPECT_EQ(number(second), number(first) + 1);
  EXPECT_EQ(first.declaredName().codePoint(), 0x1136);
}

// Ten records sent, six processed: 8-10 move to slots 0-2, the refused 7 to slot 3.
TEST(DdmOpenFile, ResetOutputKeepsWhatTheHostDidNotProcess) {
  Ufcb ufcb(kOut, true);
  auto file = opened(ufcb, openFeedback(12, 4));
  auto fill = [&](int count) {
    for (int i = 1; i <= count; ++i) {
      const std::string record = "R" + std::string(i < 10 ? "00" : "0") + std::to_string(i);
      std::memcpy(file->outputBuffer() + (i - 1) * 4, record.data(), 4);
    }
    ufcb.output().count = static_cast<std::int16_t>(count);
  };
  auto processed = [&](U2 n) {
    DdmChain io = reply(ll(0xD402, ioFeedback(n)));
    file->updateIoFeedback(io);
  };
  fill(10);
  processed(6);
  EXPECT_EQ(file->unsentOutputRecords(), 4);
  file->resetOutput();
  EXPECT_EQ(ufcb.output().count, 3);
  EXPECT_EQ(ufcb.output().currentSlot, file->outputBuffer() + 12);
  EXPECT_EQ(area(file->outputBuffer(), 16), bytes("R008R009R010R007"));
  EXPECT_EQ(area(file->outputBuffer() + 16, 32), Bytes(32, 0x40));

  // Counts out of range stay within the buffer.
  const struct {
    int count;
    U2 processed;
    int pendingAfter;
  } cases[] = {{10, 12, 0}, {10, 10, 0}, {30000, 0, 11}, {-3, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    fill(10);
    ufcb.output().count = static_cast<std::int16_t>(c.count);
    processed(c.processed);
    file->resetOutput();
    EXPECT_EQ(ufcb.output().count, c.pendingAfter);
    EXPECT_EQ(ufcb.output().currentSlot, file->outputBuffer() + c.pendingAfter * 4);
  }
}

TEST(DdmOpenFile, TheIoFeedbackVariablePartStaysWithinTheArea) {
  Ufcb ufcb(kIn, true);
  auto file = opened(ufcb, openFeedback(3, 20));
  const Bytes variable = bytes("0123456789abcdefghij");
  const struct {
    U2 at;
    std::size_t copied;
  } cases[] = {{144, 20}, {4170, 8}, {4178, 0}, {0xFFFF, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.at);
    std::memcpy(ufcb.block.ioFeedback, &c.at, sizeof c.at);
    DdmChain io = reply(ll(0xD402, ioFeedback(2, variable)));
    file->updateIoFeedback(io);
    if (c.copied != 0) {
      EXPECT_EQ(area(ufcb.block.ioFeedback + c.at, c.copied),
                Bytes(variable.begin(), variable.begin() + static_cast<long>(c.copied)));
    }
    EXPECT_EQ(area(ufcb.block.ioFeedback + 0x14, 10), area(ioFeedback(2).data(), 10));
    EXPECT_EQ(area(ufcb.block.ioFeedback + 0x2A, 4), area(ioFeedback(2).data() + 10, 4));
    EXPECT_EQ(area(ufcb.block.ioFeedback + 0x7E, 2), (Bytes{0, 2}));
    EXPECT_EQ(ufcb.input().count, 2);
    EXPECT_EQ(ufcb.input().bufferRecords, 2);
  }
}

TEST(DdmOpenFile, RecordsBeyondTheInputBufferAreRefused) {
  Ufcb ufcb(kIn);
  auto file = opened(ufcb, openFeedback(1, 20, 20));
  DdmChain fits = reply(ll(0xD405, Bytes(20, 'a')));
  file->receiveRecords(fits);
  EXPECT_EQ(area(file->inputBuffer(), 20), Bytes(20, 'a'));
  DdmChain over = reply(ll(0xD405, Bytes(21, 'b')));
  try {
    file->receiveRecords(over);
    ADD_FAILURE() << "copied";
  } catch (const WvccInputBufferOverflow& e) {
    EXPECT_EQ(e.errorId(), 184u);
  }
  EXPECT_EQ(area(file->inputBuffer(), 20), Bytes(20, 'a'));
  EXPECT_EQ(wvcc::testing::messageLogCount(184, "21", "20"), 1);
}

TEST(LockLevel, ParsesTheFourLevelsInAnyCase) {
  const struct {
    const char* text;
    U2 value;
  } cases[] = {{"*CHG", 0x2441}, {"*cs", 0x2442}, {"*All", 0x2443}, {"*NONE", 0x2444}};
  for (const auto& c : cases) EXPECT_EQ(parseLockLevel(c.text), c.value) << c.text;
  for (const char* bad : {"CS", "", "*CS ", "*NONE*"}) {
    try {
      parseLockLevel(bad);
      ADD_FAILURE() << bad;
    } catch (const IInvalidParameter& e) {
      EXPECT_EQ(e.errorId(), 187u) << bad;
    }
  }
  EXPECT_EQ(wvcc::testing::messageLogCount(187, "CS"), 1);
}

}  // namespace
