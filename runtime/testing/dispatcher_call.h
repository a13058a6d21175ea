#pragma once
// Test helper: the parameters of the daemon's call of the host dispatcher program KTXDSPCH for a
// request answered in the call itself (ten parameters, the reply area an output parameter), and
// the reply the simulated host's dispatcher puts there.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/base/byte_order.h"
#include "runtime/datastream/roc/tests/ebcdic.h"
#include "runtime/host/api/wvcc_types.h"

namespace wvcc::testing {

struct DispatcherCall {
  static constexpr U2 kRequestLength = 5;
  static constexpr U2 kReplyArea = 64;
  std::vector<unsigned char> data;
  std::vector<U2> list;             // the parameter descriptor list of the call
  std::vector<unsigned char> sent;  // the data as they were before the call

  DispatcherCall() {
    const std::string request = "HELLO";
    auto add = [&](const std::string& bytes, U2 usage) {
      list.insert(list.end(), {static_cast<U2>(data.size()), static_cast<U2>(bytes.size()), usage});
      data.insert(data.end(), bytes.begin(), bytes.end());
    };
    auto u32 = [](U4 v) {
      std::string b(4, '\0');
      merl::putU32BE(reinterpret_cast<unsigned char*>(b.data()), v);
      return b;
    };
    add(request, 3);
    add(u32(kRequestLength), 3);
    add(roc_test::ebcdic("*CURLIB   "), 3);
    add(roc_test::ebcdic("VDEEDITWRD"), 3);
    add(u32(0), 3);
    add(roc_test::ebcdic("*NONE     "), 3);
    add(roc_test::ebcdic("ALIAS1   "), 3);
    add(u32(kReplyArea), 3);
    add(std::string(kReplyArea, '\x55'), 2);
    add(u32(1), 3);
    list.insert(list.begin(), {static_cast<U2>(data.size()), 10});
    sent = data;
  }

  U4 u32At(std::size_t offset) const { return merl::getU32BE(data.data() + offset); }

  // Checks the data after a successful call: parameter 5 holds the length of the reply record,
  // the reply area (parameter 9) the record; the other parameters are as they were.
  void expectAnswered() const {
    const std::size_t lengthAt = list[2 + 3 * 4];
    const std::size_t optionAt = list[2 + 3 * 5];
    const std::size_t replyAt = list[2 + 3 * 8];
    EXPECT_EQ(u32At(lengthAt), 4u + 10 + kRequestLength);
    EXPECT_EQ(u32At(replyAt), kRequestLength);
    EXPECT_EQ(std::string(data.begin() + replyAt + 4, data.begin() + replyAt + 19),
              roc_test::ebcdic("VDEEDITWRD") + "HELLO");
    EXPECT_EQ(data[replyAt + 19], 0);
    EXPECT_TRUE(std::equal(sent.begin(), sent.begin() + lengthAt, data.begin()));
    EXPECT_TRUE(
        std::equal(sent.begin() + optionAt, sent.begin() + replyAt, data.begin() + optionAt));
  }
};

}  // namespace wvcc::testing
