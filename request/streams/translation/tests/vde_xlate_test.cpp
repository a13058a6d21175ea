// The daemon path's translation (VDEXlate and its in-place wrappers) against a fake daemon path;
// the segments convert through the run-time library's string conversion, with the workstation
// code page 932 (Shift-JIS), where double-byte text grows on its way to the host.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "request/ktxcreq.h"
#include "request/testing/fake_daemon_path.h"
#include "request/testing/translation_fixture.h"
#include "request/testing/unreachable_daemon.h"

namespace {

using merl::request::testing::bytes;
using merl::request::testing::errorLogCount;
using merl::request::testing::FakeDaemonPath;
using merl::request::testing::xcbFor;

// The run-time library takes its workstation code page once per process: set it before any test.
[[maybe_unused]] const bool kShiftJisWorkstation = setenv("MERL_ANSI_CODEPAGE", "932", 1) == 0;

constexpr char kLengthLog[] = "VDEXlate:length greater than buffer.";

struct Case {
  const char* what;
  uint16_t flags;
  std::string in;
  int16_t length;
  uint16_t capacity;  // the out-length on entry
  XCB xcb;
  uint16_t rc;
  std::string out;  // the target's first out-length bytes
  int logLines;     // lines of the length failure logged
};

class VdeXlate : public ::testing::Test {
 protected:
  FakeDaemonPath daemon_{{"SERVED"}};

  void run(const Case& c) {
    SCOPED_TRACE(c.what);
    const int logBefore = errorLogCount(kLengthLog);
    std::string target(c.capacity + 1, 'x');
    uint16_t outLength = c.capacity;
    XCB xcb = c.xcb;
    EXPECT_EQ(VDEXlate(c.flags, c.in.c_str(), target.data(), c.length, &outLength, &xcb), c.rc);
    if (c.rc == 0 || c.rc < 100) {
      EXPECT_EQ(target.substr(0, outLength), c.out);
      EXPECT_EQ(target.substr(outLength), std::string(c.capacity + 1 - outLength, 'x'))
          << "nothing after the text";
    } else {
      EXPECT_EQ(target, std::string(c.capacity + 1, 'x')) << "nothing written";
    }
    EXPECT_EQ(errorLogCount(kLengthLog) - logBefore, c.logLines);
  }
};

TEST_F(VdeXlate, Cases) {
  const XCB served = xcbFor(932, 37, "SERVED");
  const XCB servedDbcs = xcbFor(932, 930, "SERVED", 1);
  const XCB sameCcsid = xcbFor(37, 37, "SERVED");
  const Case cases[] = {
      {"from host", 1, "\xC1\xC2", 2, 2, served, 0, "AB", 0},
      {"to host", 0, "AB", 2, 2, served, 0, "\xC1\xC2", 0},
      {"NUL-terminated: no NUL added", 1, "\xC1\xC2", -1, 4, served, 0, "AB", 0},
      {"NULs part segments", 1, bytes({0xC1, 0xC2, 0, 0xC3, 0xC4}), 5, 5, served, 0,
       bytes({'A', 'B', 0, 'C', 'D'}), 0},
      {"NULs after the last segment are dropped", 1, bytes({0xC1, 0xC2, 0, 0}), 4, 4, served, 0,
       "AB", 0},
      {"only NULs", 1, bytes({0, 0}), 2, 2, served, 0, "", 0},
      {"empty", 1, "", 0, 0, served, 0, "", 0},
      {"same CCSID copies", 1, "\xC1\xC2", 2, 2, sameCcsid, 0, "\xC1\xC2", 0},
      {"same CCSID, no room", 1, "\xC1\xC2", 2, 1, sameCcsid, 133, "", 1},
      // Host text of 10 bytes with one double-byte run is 12 bytes with its markers.
      {"markers do not fit", 1, bytes({0xC1, 0x0E, 0x44, 0x81, 0x0F, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6}),
       10, 10, servedDbcs, 133, "", 1},
      {"markers fit", 1, bytes({0xC1, 0x0E, 0x44, 0x81, 0x0F, 0xC2}), 6, 8, servedDbcs, 0,
       bytes({'A', 0x1E, 0x82, 0xA0, 0x1F, 'B'}), 0},
      {"markers dropped, shifts supplied", 0, bytes({'A', 0x1E, 0x82, 0xA0, 0x1F, 'B'}), 6, 6,
       servedDbcs, 0, bytes({0xC1, 0x0E, 0x44, 0x81, 0x0F, 0xC2}), 0},
      // The first segment grows from 2 to 4 bytes; the second keeps its own bytes.
      {"a growing segment", 0, bytes({0x82, 0xA0, 0, 'A'}), 4, 8, xcbFor(932, 930, "SERVED"), 0,
       bytes({0x0E, 0x44, 0x81, 0x0F, 0, 0xC1}), 0},
      // 5 bytes need 9 on the host, more than the room: that segment stays as it was, and its
      // failure is the result although the segment after it converts.
      {"the first failure counts", 0, bytes({0x82, 0xA0, 'A', 0x82, 0xA0, 0, 'A'}), 7, 7,
       xcbFor(932, 930, "SERVED"), 7, bytes({0x82, 0xA0, 'A', 0x82, 0xA0, 0, 0xC1}), 0},
      {"not daemon-served: the classic path", 1, "\xC1\xC2", 2, 2, xcbFor(1252, 37, "OTHER"), 0,
       "AB", 0},
  };
  for (const Case& c : cases) run(c);
}

TEST_F(VdeXlate, RefusedSetUpWritesNothing) {
  daemon_.setConnectResult(5);
  run({"set-up refused", 1, "\xC1\xC2", 2, 2, xcbFor(932, 37, "SERVED"), 333, "", 0});
  EXPECT_EQ(daemon_.connectCalls(), 1);
}

TEST_F(VdeXlate, InPlaceFieldsUseTheirLengthAsCapacity) {
  XCB xcb = xcbFor(932, 37, "SERVED");
  char field[] = "\xC1\xC2\xC3";
  EXPECT_EQ(vdeXlateInPlace1(field, 3, &xcb), 0);
  EXPECT_STREQ(field, "ABC");
  EXPECT_EQ(vdeXlateInPlace0(field, 3, &xcb), 0);
  EXPECT_STREQ(field, "\xC1\xC2\xC3");

  // Host text in place cannot take its markers.
  XCB dbcs = xcbFor(932, 930, "SERVED", 1);
  char mixed[] = "\xC1\x0E\x44\x81\x0F\xC2";
  EXPECT_EQ(vdeXlateInPlace1(mixed, 6, &dbcs), 133);
  EXPECT_STREQ(mixed, "\xC1\x0E\x44\x81\x0F\xC2");
}

TEST(VdeXlateDefault, AServerWithoutActiveEntryTakesTheClassicPath) {
  const merl::request::testing::UnreachableDaemon daemon;  // so that none is started
  XCB xcb = xcbFor(1252, 37, "SERVED");
  char field[] = "\xC1\xC2";
  EXPECT_EQ(vdeXlateInPlace1(field, 2, &xcb), 0);
  EXPECT_STREQ(field, "AB");
}

}  // namespace
