#include "daemon/workers/read_ahead.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "daemon/workers/dispatcher_call.h"

namespace {

using merl::daemon::countAreaRecords;
using merl::daemon::DispatcherCall;
using merl::daemon::dropReadAhead;
using merl::daemon::keepReadAhead;
using merl::daemon::ReadAheadKey;
using merl::daemon::takeReadAhead;
using Bytes = std::vector<std::uint8_t>;

const ReadAheadKey kKey{"ONESYS", 4711, "VDEGETFILE", "127.0.0.1"};

DispatcherCall callOf(Bytes area) {
  DispatcherCall call;
  call.area = std::move(area);
  return call;
}

TEST(ReadAhead, AKeptPieceAnswersOnlyTheCallThatFetchedItAndOnlyOnce) {
  const Bytes area = {1, 2, 3, 4};
  const Bytes piece(merl::daemon::kDispatcherReplyArea, 0x5A);
  struct Case {
    const char* what;
    ReadAheadKey key;
    Bytes area;
    bool answered;
  };
  auto other = [](auto change) {
    ReadAheadKey key = kKey;
    change(key);
    return key;
  };
  const Case cases[] = {
      {"the same call", kKey, area, true},
      {"other parameters (another piece, option or request)", kKey, {1, 2, 3, 5}, false},
      {"another requester", other([](auto& k) { k.replyThreadId = 4712; }), area, false},
      {"another program", other([](auto& k) { k.programName = "VDEEDITWRD"; }), area, false},
      {"another host address", other([](auto& k) { k.address = "127.0.0.2"; }), area, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    keepReadAhead(kKey, area, piece);
    const auto taken = takeReadAhead(c.key, callOf(c.area));
    EXPECT_EQ(taken.has_value(), c.answered);
    if (taken) {
      EXPECT_EQ(*taken, piece);
    }
    // Taken or not, the alias keeps nothing after a request.
    EXPECT_FALSE(takeReadAhead(kKey, callOf(area)));
  }
  keepReadAhead(kKey, area, piece);
  dropReadAhead(kKey.alias);
  EXPECT_FALSE(takeReadAhead(kKey, callOf(area)));
}

TEST(ReadAhead, AreaRecordsAreCountedUpToTheFirstEmptyLengthOrTheEndRecord) {
  struct Case {
    const char* what;
    Bytes area;
    std::uint32_t count;
    bool ended;
    bool valid;
  };
  const Case cases[] = {
      {"two records, zeros after", {0, 2, 'a', 'b', 0, 1, 'c', 0, 0, 0}, 2, false, true},
      {"a record, then the end record", {0, 1, 'a', 0, 4, 0xFF, 0xFF, 0, 0, 0, 0}, 2, true, true},
      {"a record filling the area", {0, 2, 'a', 'b'}, 1, false, true},
      {"nothing", {0, 0, 0, 0}, 0, false, true},
      {"a length passing the area", {0, 1, 'a', 0, 9, 'b'}, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto records = countAreaRecords(c.area);
    ASSERT_EQ(records.has_value(), c.valid);
    if (!records) continue;
    EXPECT_EQ(records->count, c.count);
    EXPECT_EQ(records->ended, c.ended);
  }
}

}  // namespace
