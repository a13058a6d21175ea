// The remote host API calls against the simulated host in this process, through the run-time
// library's program call over TCP/IP.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "common/host_api_formats.h"
#include "hostsim/base/host_text.h"
#include "platform/base/byte_order.h"
#include "request/ktxcreq.h"
#include "request/services/signon/remote_host_apis.h"
#include "request/testing/remote_server.h"

namespace {

using merl::hostsim::HostCall;
using merl::hostsim::ProgramParameter;
using Bytes = std::vector<std::uint8_t>;

Bytes u32be(std::initializer_list<std::uint32_t> values) {
  Bytes out;
  for (const std::uint32_t v : values) {
    out.resize(out.size() + 4);
    merl::putU32BE(out.data() + out.size() - 4, v);
  }
  return out;
}

Bytes ebcdic(const char* text) { return merl::hostsim::fromUtf8(text, 37); }

struct ErrorCode {
  ErrorCode() { merl::putU32LE(bytes.data(), 116); }
  std::uint32_t available() const { return merl::getU32LE(bytes.data() + 4); }
  std::string id() const { return std::string(bytes.begin() + 8, bytes.begin() + 15); }
  std::array<std::uint8_t, 116> bytes{};
};

class RemoteHostApiTest : public merl::request::testing::RemoteServerFixture {
 protected:
  // Replaces the host program QSYS/`name` by one that keeps what it received and answers with
  // `answer` (which may write the outputs).
  void script(const char* name,
              std::function<void(std::vector<ProgramParameter>&)> answer = nullptr) {
    host->programs().addProgram("QSYS", name, [this, answer](HostCall&, auto& parameters) {
      std::lock_guard lock(mutex);
      received = parameters;
      if (answer) answer(parameters);
      return true;
    });
  }
  void expectReceived(const std::vector<std::pair<std::uint16_t, Bytes>>& expected) {
    std::lock_guard lock(mutex);
    ASSERT_EQ(received.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(received[i].usage, expected[i].first) << "parameter " << i;
      if (expected[i].first != 2) EXPECT_EQ(received[i].data, expected[i].second) << "parameter " << i;
      else EXPECT_EQ(received[i].data.size(), expected[i].second.size()) << "parameter " << i;
    }
  }

  std::mutex mutex;
  std::vector<ProgramParameter> received;
};

TEST_F(RemoteHostApiTest, RelatedCcsidFromTheHostsTable) {
  std::uint32_t related = 0;
  CcsidFeedback feedback{9, 9, 9, 9};
  ASSERT_EQ(QTQGRDC(kServer, 37, 0, 0, &related, &feedback), 0);
  EXPECT_EQ(related, 437u);
  EXPECT_EQ(merl::request::feedbackCode(feedback), 0);
  ASSERT_EQ(QTQGRDC(kServer, 4711, 0, 0, &related, &feedback), 0);
  EXPECT_EQ(feedback.feedbackClass, 1);
  EXPECT_EQ(feedback.code, 2);
  EXPECT_EQ(merl::request::feedbackCode(feedback), 786);
}

TEST_F(RemoteHostApiTest, RelatedCcsidParametersAsTheHostReceivesThem) {
  script("QTQGRDC", [](auto& p) {
    p[3].data = u32be({1208});
    if (p.size() == 5) p[4].data = Bytes{0, 1, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4};
  });
  std::uint32_t related = 0;
  CcsidFeedback feedback{};
  ASSERT_EQ(QTQGRDC(kServer, 37, 0x1100, 1, &related, &feedback), 0);
  expectReceived({{3, u32be({37})}, {3, u32be({0x1100})}, {3, u32be({1})}, {2, Bytes(4)},
                  {2, Bytes(12)}});
  EXPECT_EQ(related, 1208u);
  EXPECT_EQ(feedback.feedbackClass, 1);
  EXPECT_EQ(feedback.code, 2);
  EXPECT_EQ(feedback.reserved1, 3u);
  EXPECT_EQ(feedback.reserved2, 4u);
  // Trailing null outputs are left off the call.
  ASSERT_EQ(QTQGRDC(kServer, 37, 0, 0, &related, nullptr), 0);
  expectReceived({{3, u32be({37})}, {3, u32be({0})}, {3, u32be({0})}, {2, Bytes(4)}});
}

TEST_F(RemoteHostApiTest, EncodingElementsAreSwappedAndNeverMoreThan32) {
  std::uint32_t count = 32, value = 0;
  std::array<std::uint32_t, 32> elements{};
  CcsidFeedback feedback{};
  ASSERT_EQ(merl::request::QTQGESP(kServer, 939, 0, &count, &value, elements.data(), &feedback), 0);
  EXPECT_EQ(count, 4u);
  EXPECT_EQ(value, 0x1301u);
  EXPECT_EQ((std::vector<std::uint32_t>(elements.begin(), elements.begin() + 4)),
            (std::vector<std::uint32_t>{1172, 1027, 370, 300}));
  // The host tells 40 elements; 32 fit.
  ASSERT_EQ(merl::request::QTQGESP(kServer, 13488, 0, &count, &value, elements.data(), &feedback), 0);
  EXPECT_EQ(count, 32u);
  EXPECT_EQ(elements[31], 1200u);
  ASSERT_EQ(merl::request::QTQGESP(kServer, 4711, 0, &count, &value, elements.data(), &feedback), 0);
  EXPECT_EQ(merl::request::feedbackCode(feedback), 786);
}

TEST_F(RemoteHostApiTest, EncodingElementsParametersAndAnOddCount) {
  script("QTQGESP", [](auto& p) {
    p[2].data = u32be({3});
    p[3].data = u32be({0x2100});
    p[4].data = u32be({1, 2, 3});
    p[4].data.resize(128);
  });
  std::uint32_t count = 32, value = 0;
  std::array<std::uint32_t, 32> elements{};
  CcsidFeedback feedback{};
  ASSERT_EQ(merl::request::QTQGESP(kServer, 437, 5, &count, &value, elements.data(), &feedback), 0);
  expectReceived({{3, u32be({437})}, {3, u32be({5})}, {3, u32be({32})}, {2, Bytes(4)},
                  {2, Bytes(128)}, {2, Bytes(12)}});
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(value, 0x2100u);
  EXPECT_EQ(elements[0], 1u);
  EXPECT_EQ(elements[1], 2u);
  // The last of an odd count stays as the host sent it.
  EXPECT_EQ(elements[2], 0x03000000u);
}

TEST_F(RemoteHostApiTest, UserSpaceAttributes) {
  host->userSpaces().put("QGPL", "SPACE", Bytes(300, 7));
  std::array<std::uint8_t, 24> receiver{};
  ErrorCode error;
  ASSERT_EQ(QUSRUSAT(kServer, receiver.data(), 24, "SPCA0100", "SPACE     *LIBL     ",
                     error.bytes.data()),
            0);
  EXPECT_EQ(error.available(), 0u);
  EXPECT_EQ(merl::getU32LE(receiver.data()), 24u);
  EXPECT_EQ(merl::getU32LE(receiver.data() + 8), 300u);
  EXPECT_EQ(receiver[12], '1');
  EXPECT_EQ(std::string(receiver.begin() + 14, receiver.end()), "QGPL      ");

  ASSERT_EQ(QUSRUSAT(kServer, receiver.data(), 24, "SPCA0100", "NOSPACE   *LIBL     ",
                     error.bytes.data()),
            0);
  EXPECT_GT(error.available(), 0u);
  EXPECT_EQ(error.id(), "CPF9801");
}

TEST_F(RemoteHostApiTest, UserSpaceAttributesParametersAndNoErrorStructure) {
  script("QUSRUSAT", [](auto& p) { p[0].data = u32be({24, 24, 99, 0}); });
  std::array<std::uint8_t, 24> receiver{};
  ErrorCode error;
  ASSERT_EQ(QUSRUSAT(kServer, receiver.data(), 24, "SPCA0100", "SPACE     *CURLIB",
                     error.bytes.data()),
            0);
  Bytes errorIn = u32be({116});
  errorIn.resize(116);
  expectReceived({{2, Bytes(24)},
                  {3, u32be({24})},
                  {3, ebcdic("SPCA0100")},
                  {3, ebcdic("SPACE     *CURLIB   ")},
                  {3, errorIn}});
  EXPECT_EQ(merl::getU32LE(receiver.data() + 8), 99u);

  std::array<std::uint8_t, 24> untouched{};
  untouched.fill(0xAA);
  ASSERT_EQ(QUSRUSAT(kServer, untouched.data(), 24, "SPCA0100", "SPACE     *CURLIB", nullptr), 0);
  std::lock_guard lock(mutex);
  EXPECT_EQ(received.size(), 4u);
  EXPECT_EQ(untouched[8], 0xAA);
}

TEST_F(RemoteHostApiTest, ChangeUserSpaceSize) {
  host->userSpaces().put("QGPL", "SPACE", Bytes(10, 1));
  const std::uint32_t attributes[4] = {1, 1, 4, 0x7000};
  char library[10];
  std::memset(library, 'x', sizeof library);
  ErrorCode error;
  ASSERT_EQ(QUSCUSAT(kServer, library, "SPACE     QGPL      ", attributes, error.bytes.data()), 0);
  EXPECT_EQ(error.available(), 0u);
  EXPECT_EQ(host->userSpaces().get("QGPL", "SPACE")->size(), 0x7000u);
  EXPECT_EQ(std::string(library, 10), "xxxxxxxxxx");

  ASSERT_EQ(QUSCUSAT(kServer, library, "GONE      QGPL      ", attributes, error.bytes.data()), 0);
  EXPECT_EQ(error.id(), "CPF9801");

  script("QUSCUSAT");
  ASSERT_EQ(QUSCUSAT(kServer, library, "SPACE     QGPL", attributes, nullptr), 0);
  expectReceived({{2, Bytes(10)}, {3, ebcdic("SPACE     QGPL      ")},
                  {3, u32be({1, 1, 4, 0x7000})}});
}

TEST_F(RemoteHostApiTest, ServerNotActive) {
  std::uint32_t related = 0;
  std::uint32_t count = 0;
  std::array<std::uint8_t, 24> receiver{};
  const std::uint32_t attributes[4] = {1, 1, 4, 1};
  EXPECT_EQ(QTQGRDC("NOSUCH", 37, 0, 0, &related, nullptr), 133);
  EXPECT_EQ(merl::request::QTQGESP("NOSUCH", 37, 0, &count, nullptr, nullptr, nullptr), 133);
  EXPECT_EQ(QUSRUSAT("NOSUCH", receiver.data(), 24, "SPCA0100", "S         QGPL", nullptr), 133);
  EXPECT_EQ(QUSCUSAT("NOSUCH", nullptr, "S         QGPL", attributes, nullptr), 133);
}

}  // namespace
