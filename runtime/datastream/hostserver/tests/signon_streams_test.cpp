#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/datastream/hostserver/signon_replies.h"
#include "runtime/datastream/hostserver/signon_requests.h"
#include "runtime/datastream/hostserver/tests/stream_bytes.h"
#include "runtime/host/frame/wvcc_exceptions.h"
#include "runtime/testing/error_log_file.h"

namespace {

using hostserver_test::Bytes;
using hostserver_test::composed;
using hostserver_test::concat;

const Bytes kUserId{0xE4, 0xE2, 0xC5, 0xD9, 0xF1, 0x40, 0x40, 0x40, 0x40, 0x40};  // "USER1"
const Bytes kSubstitute{0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8};
const Bytes kSeed{1, 2, 3, 4, 5, 6, 7, 8};

TEST(SignonRequests, ComposeTheirExactBytes) {
  struct Case {
    const char* name;
    std::function<std::unique_ptr<DsItem>()> make;
    Bytes expected;
  };
  const std::vector<Case> cases{
      {"exchange random seeds",
       [] { return std::make_unique<ExchangeRandomSeedsRequest>(kSeed.data(), 0xE008); },
       concat({{0, 0, 0, 28, 0, 0, 0xE0, 0x08, 0, 0, 0, 0, 0, 0, 0, 1, 0, 8, 0x70, 0x01}, kSeed})},
      {"start server",
       [] {
         return std::make_unique<StartServerRequest>(kUserId.data(), kSubstitute.data(), 0xE000);
       },
       concat({{0, 0, 0, 52, 0, 0, 0xE0, 0x00, 0, 0, 0, 0, 0, 0, 0, 1, 0, 32, 0x70, 0x02},
               {1, 1, 0, 0, 0, 16, 0x11, 0x04},
               kUserId,
               {0, 0, 0, 14, 0x11, 0x05},
               kSubstitute})},
      {"sign-on exchange attributes",
       [] { return std::make_unique<SignonExchangeAttributesRequest>(); },
       {0,    0, 0, 38, 0,  0,    0xE0, 0x09, 0, 0, 0, 0, 0, 0, 0, 1,    0,    18, 0x70,
        0x03, 0, 0, 0,  10, 0x11, 0x01, 0,    0, 0, 1, 0, 0, 0, 8, 0x11, 0x02, 0,  0}},
      {"change password: short strings padded with 0x40, long ones cut to 10",
       [] {
         return std::make_unique<ChangePasswordRequest>(
             "\xE4\xE2\xC5\xD9\xF1", "\xC1\xC2",
             "\xC1\xC2\xC3\xC4\xC5\xC6\xC7\xC8\xC9\xD1\xD2\xD3");
       },
       concat(
           {{0, 0, 0, 69, 0, 0, 0xE0, 0x09, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0x70, 0x05},
            {0, 0, 0, 0, 16, 0x11, 0x04},
            kUserId,
            {0, 0, 0, 16, 0x11, 0x05, 0xC1, 0xC2, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40},
            {0, 0, 0, 16, 0x11, 0x0D, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9,
             0xD1}})},
      {"end of the remote-command session",
       [] { return std::make_unique<GenericHostServerRequest>(0xE008, 0x1004); },
       {0, 0, 0, 20, 0, 0, 0xE0, 0x08, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0x10, 0x04}},
  };
  for (const Case& c : cases) {
    const std::unique_ptr<DsItem> request = c.make();
    EXPECT_EQ(request->getLength(), c.expected.size()) << c.name;
    EXPECT_EQ(composed(*request), c.expected) << c.name;
  }
}

// A sign-on reply record with the given total length in its header.
Bytes reply(U4 total, const Bytes& body) { return hostserver_test::record(0xF001, body, total); }

TEST(SignonReplies, ExchangeRandomSeedsTakesTheSeedOnlyOnSuccess) {
  ExchangeRandomSeedsReply ok;
  U4 pos = 0;
  ok.decompose(reply(32, {0, 0, 0, 0, 8, 7, 6, 5, 4, 3, 2, 1}), pos);
  EXPECT_EQ(pos, 0u);
  EXPECT_EQ(ok.returnCode(), 0);
  EXPECT_EQ(Bytes(ok.serverSeed(), ok.serverSeed() + 8), (Bytes{8, 7, 6, 5, 4, 3, 2, 1}));

  // A refusal carries no seed; the seed stays zero.
  ExchangeRandomSeedsReply refused;
  refused.decompose(reply(22, {0, 4}), pos);
  EXPECT_EQ(refused.returnCode(), 4);
  EXPECT_EQ(Bytes(refused.serverSeed(), refused.serverSeed() + 8), Bytes(8, 0));
}

TEST(SignonReplies, StartServerResults) {
  struct Case {
    U2 primary, secondary;
    int result;
  };
  const Case cases[] = {{0, 0, 0}, {0, 13, 0}, {3, 13, 1}, {3, 5, 2},
                        {2, 0, 2}, {2, 13, 2}, {4, 0, 3},  {1, 13, 3}};
  for (const Case& c : cases) {
    StartServerReply start;
    ChangePasswordReply change;
    const Bytes record = reply(
        24,
        {static_cast<unsigned char>(c.primary >> 8), static_cast<unsigned char>(c.primary),
         static_cast<unsigned char>(c.secondary >> 8), static_cast<unsigned char>(c.secondary)});
    U4 pos = 0;
    start.decompose(record, pos);
    change.decompose(record, pos);
    EXPECT_EQ(start.returnCode(), c.result) << c.primary << "/" << c.secondary;
    EXPECT_EQ(change.primaryCode(), c.primary);
    EXPECT_EQ(change.secondaryCode(), c.secondary);
  }
}

TEST(SignonReplies, MalformedRecordsAreTheDecodeError) {
  struct Case {
    const char* name;
    std::function<std::unique_ptr<DsItem>()> make;
    Bytes record;
  };
  const auto seeds = [] { return std::make_unique<ExchangeRandomSeedsReply>(); };
  const auto start = [] { return std::make_unique<StartServerReply>(); };
  const auto attributes = [] { return std::make_unique<SignonExchangeAttributesReply>(); };
  const std::vector<Case> cases{
      {"nothing received", attributes, {}},
      {"a short header", attributes, {0, 0, 0, 20, 0, 0, 0xE0, 0x09, 0, 0, 0}},
      {"a length below the header", attributes, reply(19, {})},
      {"a length beyond what was received", start, reply(40, {0, 0, 0, 0})},
      {"no secondary code", start, reply(22, {0, 0})},
      {"a seed cut off", seeds, reply(30, {0, 0, 0, 0, 1, 2, 3, 4, 5, 6})},
      // The bytes exist in the buffer but lie beyond the length that the header gives.
      {"a seed behind the record's end", seeds, reply(22, {0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8})},
  };
  for (const Case& c : cases) {
    const std::unique_ptr<DsItem> item = c.make();
    U4 pos = 0;
    try {
      item->decompose(c.record, pos);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const WvccCommException& e) {
      EXPECT_EQ(e.errorId(), 5u) << c.name;
      EXPECT_GE(wvcc::testing::errorLogCount(e.text()), 1) << c.name << ": logged";
    }
  }
}

}  // namespace
