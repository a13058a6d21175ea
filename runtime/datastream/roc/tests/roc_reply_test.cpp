#include "runtime/datastream/roc/roc_reply.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/datastream/hostserver/host_message_area.h"
#include "runtime/datastream/roc/roc_message.h"
#include "runtime/datastream/roc/tests/roc_reply_fixtures.h"
#include "runtime/host/frame/message_text.h"
#include "runtime/testing/error_log_file.h"

namespace {

using namespace roc_test;
using wvcc::testing::errorLogCount;
using wvcc::testing::errorLogLines;

constexpr U2 kHostCcsid = 37;
const std::string kNotConverted = wvcc::messageText(179);
const std::string kNotStored = wvcc::messageText(180);

U4 decodeReply(const Bytes& wire, HostMessageArea* area, U2 ccsid = kHostCcsid) {
  RocEnvelope envelope;
  U4 pos = 0;
  envelope.decompose(wire, pos);
  return RocReply::decodeReply(envelope, area, ccsid);
}

Bytes failureReply(unsigned rc, const std::vector<Bytes>& records) {
  return reply(returnCodeItem(rc, {messageList(records)}));
}

TEST(RocReplyDecodeReply, ReturnCodes) {
  const struct {
    Bytes wire;
    U4 rc;
    const char* label;
  } cases[] = {
      {envelope({}), 1, "no outer reply"},
      {envelope(headerItem(3, {})), 1, "no inner reply"},
      {reply(cat({u2(0x400B), u2(0), u4(37)})), 0, "attribute reply"},
      {reply(cat({u2(0x4008), u2(2), Bytes{1, 2}})), 0, "program data"},
      {reply(returnCodeItem(0, {})), 0x30000000, "host code 0 is still a failure"},
      {reply(returnCodeItem(0x12, {})), 0x30000012, "host code 0x12"},
  };
  for (const auto& c : cases) {
    const std::size_t linesBefore = errorLogLines().size();
    HostMessageAreaBuffer area;
    EXPECT_EQ(decodeReply(c.wire, area.area()), c.rc) << c.label;
    EXPECT_EQ(area.view().count(), 0) << c.label;
    EXPECT_EQ(errorLogLines().size(), linesBefore) << c.label << ": something was logged";
  }
}

TEST(RocReplyDecodeReply, WithoutAnAreaTheMessagesGoToTheLog) {
  const Bytes wire = failureReply(5, {messageRecord("CPF2105", "15", 40, "Object ROC1 not found."),
                                      messageRecord("CPD0001", "02", 0, "Second message.")});
  EXPECT_EQ(decodeReply(wire, nullptr), 0x30000005u);
  EXPECT_EQ(errorLogCount("CPF2105  Object ROC1 not found."), 1);
  EXPECT_EQ(errorLogCount("CPD0001  Second message."), 1);
}

TEST(RocReplyDecodeReply, MessagesAreStoredConvertedAndLogged) {
  HostMessageAreaBuffer area;
  const Bytes wire =
      failureReply(0x12, {messageRecord("CPF9801", "15", 40, "Object AREA1 missing."),
                          messageRecord("CPF0002", "02", 10, "Two.")});
  EXPECT_EQ(decodeReply(wire, area.area()), 0x30000012u);
  EXPECT_EQ(area.view().entries(),
            (std::vector<HostMessageEntry>{{40, "15", "CPF9801", "Object AREA1 missing."},
                                           {10, "02", "CPF0002", "Two."}}));
  EXPECT_EQ(area.view().bytesUsed(), 6 + 13 + 21 + 13 + 4);
  EXPECT_EQ(errorLogCount("CPF9801  Object AREA1 missing."), 1);
}

// Two messages stored into an area of the given capacity, with the first message's text.
struct AreaCase {
  U2 capacity;
  std::size_t firstTextLength;
  U2 count;
  U2 bytesUsed;
  std::vector<U2> entryLengths;
  int notStored;  // messages that found no room (message 180 each)
};

TEST(RocMessageStoreInArea, FillsTheAreaAsFarAsItGoes) {
  const AreaCase cases[] = {
      {21, 1, 1, 20, {14}, 1},       // the first fits whole, the second finds 1 byte
      {20, 1, 0, 0, {}, 2},          // space 14: nothing fits
      {140, 200, 1, 140, {134}, 1},  // cut to the remaining space; the area is then closed
      {40000, 1, 2, 6 + 14 + 14, {14, 14}, 0},  // capacities above 32767 work
  };
  for (const AreaCase& c : cases) {
    const std::string label = "capacity " + std::to_string(c.capacity);
    const int full = errorLogCount(kNotStored);
    HostMessageAreaBuffer area(c.capacity);
    const std::string text(c.firstTextLength, 'x');
    decodeReply(failureReply(1, {messageRecord("CPF0001", "15", 30, text),
                                 messageRecord("CPF0002", "02", 0, "y")}),
                area.area());
    HostMessageAreaView view = area.view();
    EXPECT_EQ(view.count(), c.count) << label;
    EXPECT_EQ(view.bytesUsed(), c.bytesUsed) << label;
    std::vector<U2> lengths;
    for (std::size_t offset = 6, i = 0; i < view.count(); ++i, offset += lengths.back())
      lengths.push_back(view.u2At(offset));
    EXPECT_EQ(lengths, c.entryLengths) << label;
    EXPECT_EQ(errorLogCount(kNotStored) - full, c.notStored) << label;
    // Nothing is written beyond the capacity.
    for (std::size_t i = c.capacity; i < area.bytes().size(); ++i)
      ASSERT_EQ(area.bytes()[i], 0) << label << " byte " << i;
  }
}

TEST(RocMessageStoreInArea, ACutEntryHoldsTypeIdAndTheTextStart) {
  HostMessageAreaBuffer area(140);
  decodeReply(failureReply(1, {messageRecord("CPF0001", "15", 30, std::string(200, 'z'))}),
              area.area());
  const std::vector<unsigned char>& b = area.bytes();
  EXPECT_EQ(area.view().u2At(6), 134);
  EXPECT_EQ(area.view().u2At(8), 30);
  const std::string fields(b.begin() + 10, b.begin() + 140);
  EXPECT_EQ(fields, "15CPF0001" + std::string(121, 'z'));
}

TEST(RocMessageStoreInArea, AnAreaThatAlreadyHoldsEntriesIsContinued) {
  HostMessageAreaBuffer area;
  HostMessageAreaView view = area.view();
  ASSERT_EQ(view.writeEntry(6, 20, "15", "CPF1111", "old"), 16);
  view.setBytesUsed(22);
  view.setCount(1);
  decodeReply(failureReply(1, {messageRecord("CPF2222", "02", 10, "new")}), area.area());
  EXPECT_EQ(view.entries(), (std::vector<HostMessageEntry>{{20, "15", "CPF1111", "old"},
                                                           {10, "02", "CPF2222", "new"}}));
  EXPECT_EQ(view.bytesUsed(), 38);

  // Words that do not say where the entries end: nothing is written over the header.
  HostMessageAreaBuffer broken;
  broken.view().setCount(3);
  broken.view().setBytesUsed(2);
  const int full = errorLogCount(kNotStored);
  decodeReply(failureReply(1, {messageRecord("CPF2222", "02", 10, "new")}), broken.area());
  EXPECT_EQ(broken.view().count(), 3);
  EXPECT_EQ(broken.view().bytesUsed(), 2);
  EXPECT_EQ(errorLogCount(kNotStored) - full, 1);
}

TEST(RocMessageStoreInArea, UnconvertibleMessagesAreReportedNotStored) {
  HostMessageAreaBuffer area;
  const int notConverted = errorLogCount(kNotConverted);
  const int notStored = errorLogCount(kNotStored);
  // No conversion exists for this CCSID: neither the id nor the type converts.
  decodeReply(failureReply(1, {messageRecord("CPF3333", "15", 10, "text")}), area.area(), 1);
  EXPECT_EQ(area.view().count(), 0);
  EXPECT_EQ(errorLogCount(kNotConverted) - notConverted, 1);
  EXPECT_EQ(errorLogCount(kNotStored) - notStored, 1);
  EXPECT_EQ(errorLogCount("CPF3333"), 0);
}

}  // namespace
