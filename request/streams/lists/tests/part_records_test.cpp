// The decoder of project-manager part records, both variants, on records built as the host sends
// them: separators, the final NUL, the room and fields that run past the record.

#include "request/streams/lists/part_records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/request_protocol.h"
#include "request/testing/fake_daemon_path.h"
#include "request/testing/translation_fixture.h"

namespace merl::request {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::iconvText;
using testing::xcbFor;

constexpr char kAlias[] = "PARTS";

// A part record of LL fields in CCSID 37.
Bytes record(const std::vector<std::string>& fields) {
  Bytes out;
  for (const std::string& field : fields) {
    const std::string host = iconvText("CP1252", "CP037", field);
    out.push_back(static_cast<std::uint8_t>(host.size() >> 8));
    out.push_back(static_cast<std::uint8_t>(host.size()));
    out.insert(out.end(), host.begin(), host.end());
  }
  return out;
}

struct Variant {
  const char* name;
  decltype(&AdeDecodePartRecord) decode;
};
void PrintTo(const Variant& variant, std::ostream* out) { *out << variant.name; }

class PartRecordTest : public ::testing::TestWithParam<Variant> {
 protected:
  std::uint16_t decode(std::uint32_t flags, std::uint32_t mask, const Bytes& bytes, char* buffer,
                       std::uint16_t size, std::uint16_t* length) {
    return GetParam().decode(flags, mask, bytes, buffer, size, length, &xcb_);
  }
  testing::FakeDaemonPath daemon_{{kAlias}};
  XCB xcb_ = xcbFor(1252, 37, kAlias);
};

TEST_P(PartRecordTest, FieldsInMaskOrderWithTheirSeparatorAndOneMoreNul) {
  const Bytes fields = record({"PAYROLL", "DEV", "", "Pay calc"});
  const struct {
    std::uint32_t flags;
    std::uint32_t mask;
    std::string decoded;
  } cases[] = {
      {0x200, 0xC0024000, std::string("PAYROLL DEV  Pay calc \0", 23)},
      {0x208, 0xC0024000, std::string("PAYROLL\0DEV\0\0Pay calc\0\0", 23)},
      // Bit 5 is no field: a mask that has it decodes its fields, here none.
      {0x208, 0x00000020, std::string("\0", 1)},
  };
  for (const auto& c : cases) {
    char buffer[64];
    std::memset(buffer, '#', sizeof buffer);
    std::uint16_t length = 0;
    const Bytes& bytes = c.mask == 0x20 ? Bytes{} : fields;
    ASSERT_EQ(decode(c.flags, c.mask, bytes, buffer, sizeof buffer, &length), kAdeOk) << c.mask;
    EXPECT_EQ(std::string(buffer, length), c.decoded);
    EXPECT_EQ(buffer[length], '#');
  }
}

TEST_P(PartRecordTest, AMaskWithoutFieldBitsWritesNothing) {
  char buffer[8] = "#######";
  std::uint16_t length = 77;
  EXPECT_EQ(decode(0, 0x00000010, record({"X"}), buffer, sizeof buffer, &length), kAdeOk);
  EXPECT_EQ(length, 77);
  EXPECT_STREQ(buffer, "#######");
}

TEST_P(PartRecordTest, TheRoomAndTheRecordBoundTheFields) {
  const Bytes two = record({"PAYROLL", "DEV"});
  char buffer[16];
  std::uint16_t length = 0;
  // "PAYROLL DEV " and the NUL: 13 bytes.
  EXPECT_EQ(decode(0, 0xC0000000, two, buffer, 13, &length), kAdeOk);
  EXPECT_EQ(length, 13);
  length = 99;
  EXPECT_EQ(decode(0, 0xC0000000, two, buffer, 12, &length), kAdeBufferTooSmall);
  EXPECT_EQ(decode(0, 0xC0000000, two, buffer, 8, &length), kAdeBufferTooSmall);
  EXPECT_EQ(length, 99);

  // A field the mask announces beyond the record's end, and one whose length runs past it.
  EXPECT_EQ(decode(0, 0xE0000000, two, buffer, sizeof buffer, &length), kAdeTransportFailed);
  Bytes cut = two;
  cut.pop_back();
  EXPECT_EQ(decode(0, 0xC0000000, cut, buffer, sizeof buffer, &length), kAdeTransportFailed);
  // A length that claims more than the record holds is refused even with room for it.
  const Bytes claims{0x00, 0x05, 0xC1};
  char big[64];
  EXPECT_EQ(decode(0, 0x80000000, claims, big, sizeof big, &length), kAdeTransportFailed);
  EXPECT_EQ(decode(0, 0x80000000, two, nullptr, 16, &length), kAdeTransportFailed);
  EXPECT_EQ(length, 99);
}

INSTANTIATE_TEST_SUITE_P(Variants, PartRecordTest,
                         ::testing::Values(Variant{"classic", AdeDecodePartRecord},
                                           Variant{"daemon", VDEDecodePartRecord}));

}  // namespace
}  // namespace merl::request
