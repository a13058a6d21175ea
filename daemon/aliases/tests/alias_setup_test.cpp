// The set-up of daemon-served aliases against the simulated host in this process: sign-on, the
// host's CCSID, double-byte flag and the user's profile, the STRMERL defaults as the host holds
// them, and the user-space writes over both transports.

#include "daemon/aliases/alias_setup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "daemon/aliases/host_change_user_space.h"
#include "daemon/aliases/strmerl_defaults.h"
#include "daemon/process/daemon_config.h"
#include "daemon/testing/served_alias_fixture.h"
#include "daemon/text/record_scramble.h"
#include "platform/base/byte_order.h"
#include "registry/ktxccdlg.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes hexBytes(const std::string& hex) {
  Bytes bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

// The EBCDIC of an alias "DSRVn": letters and digits as the host's CCSID 37 holds them.
std::string aliasHex(const std::string& alias) {
  std::string hex = "c4e2d9e5";
  for (char digit : alias.substr(4)) hex += std::string("f") + digit;
  return hex;
}

// A host field: the EBCDIC bytes given in hex, padded with host blanks to `width`.
Bytes hostField(const std::string& hex, std::size_t width) {
  Bytes field = hexBytes(hex);
  field.resize(width, 0x40);
  return field;
}

void put(Bytes& record, std::size_t offset, const Bytes& field) {
  std::copy(field.begin(), field.end(), record.begin() + static_cast<std::ptrdiff_t>(offset));
}

Bytes slice(const Bytes& record, std::size_t offset, std::size_t length) {
  return {record.begin() + static_cast<std::ptrdiff_t>(offset),
          record.begin() + static_cast<std::ptrdiff_t>(offset + length)};
}

Bytes scrambled(Bytes record) {
  ipScramble(record.data() + 88, 68);
  return record;
}

Bytes unscrambled(Bytes record) {
  ipUnscramble(record.data() + 88, 68);
  return record;
}

class AliasSetupTest : public merl::daemon::testing::ServedAliasFixture {
 protected:
  void SetUp() override {
    ServedAliasFixture::SetUp();
    tcpDaemonConfig = TcpDaemonConfig{};
  }

  std::optional<Bytes> defaults() { return host->userSpaces().get("ALIB", "STRMERL"); }

  // A defaults record as a user left it: own text, a port, protected fields and a tail.
  static Bytes storedDefaults(const std::string& portHex) {
    Bytes record(merl::daemon::kStrmerlDefaultsSize, 0x40);
    put(record, 9, hostField("d6e6d540e3c5e7e3", 33));         // "OWN TEXT"
    put(record, 42, hostField("f1f04bf14bf24bf3", 33));        // "10.1.2.3"
    put(record, 82, hostField(portHex, 6));
    put(record, 105, hostField("e2c5c3d9c5e3", 11));           // "SECRET"
    put(record, 127, hostField("d8d7e6c4", 11));               // "QPWD"
    for (std::size_t i = 156; i < record.size(); ++i) record[i] = static_cast<std::uint8_t>(i);
    return scrambled(record);
  }

};

TEST_F(AliasSetupTest, SetsTheAliasUpOnceAndPointsTheDefaultsHere) {
  host->model().setDoubleByte(true);
  const std::string name = alias();
  ASSERT_EQ(SrvAliasSetup(name.c_str()), 0);
  EXPECT_EQ(xcb(name).hostClass, 6);
  EXPECT_EQ(xcb(name).setupState, 0u);
  EXPECT_EQ(xcb(name).hostCcsid, 37u);
  EXPECT_EQ(xcb(name).dbcs, 1u);
  EXPECT_EQ(std::string(xcb(name).hostSerial), "ALICE");

  // The space did not exist: made, then written (zero bytes where the daemon sets nothing).
  const auto record = defaults();
  ASSERT_TRUE(record);
  ASSERT_EQ(record->size(), 284u);
  const Bytes plain = unscrambled(*record);
  EXPECT_EQ(slice(plain, 0, 9), hostField(aliasHex(name), 9));
  EXPECT_EQ(slice(plain, 9, 33), Bytes(33, 0));
  EXPECT_EQ(slice(plain, 42, 33), hostField("f1f2f74bf04bf04bf1", 33));  // "127.0.0.1"
  EXPECT_EQ(slice(plain, 75, 7), hostField("5ce3c3d7c9d7", 7));          // "*TCPIP"
  EXPECT_EQ(slice(plain, 82, 6), hostField("f4f2f0f0", 6));              // the daemon's 4200
  EXPECT_EQ(slice(plain, 105, 51), Bytes(51, 0));
  EXPECT_EQ(slice(plain, 156, 128), Bytes(128, 0));

  // Set up: no step runs again, whatever its state says.
  xcb(name).setupState = 5;
  host->userSpaces().remove("ALIB", "STRMERL");
  EXPECT_EQ(SrvAliasSetup(name.c_str()), 0);
  EXPECT_EQ(xcb(name).setupState, 5u);
  EXPECT_FALSE(defaults());
}

TEST_F(AliasSetupTest, RefusesAliasesTheDaemonDoesNotServe) {
  const std::string name = alias();
  xcb(name).daemonConnected = 0;
  for (const char* refused : {name.c_str(), "LOCAL", "   ", "", "NOSUCH"})
    EXPECT_EQ(SrvAliasSetup(refused), 133) << refused;
  EXPECT_EQ(SrvAliasSetup(nullptr), 133);
  EXPECT_EQ(xcb(name).hostCcsid, 0u);
  EXPECT_EQ(setProtocol("NOSUCH"), 32752);
}

struct FailedStep {
  const char* name;
  bool credentials;
  const char* fault;  // a rule of the simulated host's fault plan
};

class FailedStepTest : public AliasSetupTest, public ::testing::WithParamInterface<FailedStep> {};

INSTANTIATE_TEST_SUITE_P(
    Steps, FailedStepTest,
    ::testing::Values(FailedStep{"RefusedSignon", false, nullptr},
                      FailedStep{"CcsidQueryFails", true, "server=remote-command refuse=3/13"},
                      FailedStep{"SystemValueProgramFails", true,
                                 "server=remote-command request=0x1003 return-code=5"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(FailedStepTest, MarksTheAliasFailed) {
  if (GetParam().fault) host->faults().add(GetParam().fault);
  const std::string name = alias(false, GetParam().credentials);
  EXPECT_EQ(SrvAliasSetup(name.c_str()), 5);
  EXPECT_EQ(xcb(name).setupState, 5u);
  EXPECT_EQ(xcb(name).hostCcsid, 0u);
  EXPECT_NE(xcb(name).hostClass, 6);
  EXPECT_FALSE(defaults());
}

TEST_F(AliasSetupTest, DefaultsKeepWhatTheDaemonDoesNotSet) {
  struct Case {
    const char* name;
    bool appc;
    std::string port;      // stored, hex
    std::string address;   // expected, hex
    std::string type;      // expected, hex
    std::string newPort;   // expected, hex
  } cases[] = {
      {"digit port kept", false, "f1f2f3f4", "f1f2f74bf04bf04bf1", "5ce3c3d7c9d7", "f1f2f3f4"},
      {"blank port gets the daemon's", false, "", "f1f2f74bf04bf04bf1", "5ce3c3d7c9d7",
       "f4f7f1f1"},
      {"port with letters gets the daemon's", false, "f1c1", "f1f2f74bf04bf04bf1",
       "5ce3c3d7c9d7", "f4f7f1f1"},
      {"APPC keeps address and port", true, "f1f2f3f4", "f1f04bf14bf24bf3", "5cc1d7d7c3",
       "f1f2f3f4"},
  };
  tcpDaemonConfig.port = 4711;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host->userSpaces().put("ALIB", "STRMERL", storedDefaults(c.port));
    const std::string name = alias(c.appc);
    ASSERT_EQ(SrvAliasSetup(name.c_str()), 0);
    const auto record = defaults();
    ASSERT_TRUE(record);
    const Bytes before = unscrambled(storedDefaults(c.port));
    const Bytes plain = unscrambled(*record);
    EXPECT_EQ(slice(plain, 9, 33), slice(before, 9, 33));
    EXPECT_EQ(slice(plain, 42, 33), hostField(c.address, 33));
    EXPECT_EQ(slice(plain, 75, 7), hostField(c.type, 7));
    EXPECT_EQ(slice(plain, 82, 6), hostField(c.newPort, 6));
    // The field at 105 is not empty: it and its partner at 127 become "*NONE"; the empty one at
    // 116 leaves 138 as it was.
    EXPECT_EQ(slice(plain, 105, 11), hostField("5cd5d6d5c5", 11));
    EXPECT_EQ(slice(plain, 116, 11), slice(before, 116, 11));
    EXPECT_EQ(slice(plain, 127, 11), hostField("5cd5d6d5c5", 11));
    EXPECT_EQ(slice(plain, 138, 11), slice(before, 138, 11));
    EXPECT_EQ(slice(plain, 156, 128), slice(before, 156, 128));
  }
}

TEST_F(AliasSetupTest, SecondProtectedFieldTakesItsPartnerAlong) {
  Bytes record = unscrambled(storedDefaults("f1f2f3f4"));
  put(record, 105, Bytes(11, 0x40));
  put(record, 116, hostField("d8d7e6c4", 11));
  put(record, 127, Bytes(11, 0x00));
  host->userSpaces().put("ALIB", "STRMERL", scrambled(record));
  const std::string name = alias();
  ASSERT_EQ(SrvAliasSetup(name.c_str()), 0);
  const Bytes plain = unscrambled(*defaults());
  EXPECT_EQ(slice(plain, 105, 11), Bytes(11, 0x40));
  EXPECT_EQ(slice(plain, 116, 11), hostField("5cd5d6d5c5", 11));
  EXPECT_EQ(slice(plain, 127, 11), Bytes(11, 0x00));
  EXPECT_EQ(slice(plain, 138, 11), hostField("5cd5d6d5c5", 11));
}

TEST_F(AliasSetupTest, ADefaultsSpaceThatCannotBeReadIsLeftAlone) {
  // Too short for the record: the read fails, but not because the space is missing.
  const Bytes shortSpace{1, 2, 3, 4};
  host->userSpaces().put("ALIB", "STRMERL", shortSpace);
  const std::string name = alias();
  EXPECT_EQ(SrvAliasSetup(name.c_str()), 0);
  EXPECT_EQ(SrvUpdateStrmerlDefaults(name.c_str()), 0);
  EXPECT_EQ(defaults(), shortSpace);
}

class ChangeUserSpaceTest : public AliasSetupTest, public ::testing::WithParamInterface<bool> {};

INSTANTIATE_TEST_SUITE_P(Transports, ChangeUserSpaceTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Appc" : "Tcp"; });

// An error structure as the daemon's callers give it, with guard bytes behind it.
Bytes errorStructure() {
  Bytes error(116 + 8, 0xEE);
  std::fill_n(error.begin(), 116, 0);
  merl::putU32LE(error.data(), 116);
  return error;
}

TEST_P(ChangeUserSpaceTest, WritesDataAndReturnsTheErrorStructureInWorkstationOrder) {
  host->userSpaces().put("ALIB", "SPACE", Bytes(8, 0));
  const std::string name = alias(GetParam());
  ASSERT_EQ(setProtocol(name.c_str()), 0);
  const Bytes data{0xDE, 0xAD, 0xBE, 0xEF};
  Bytes error = errorStructure();
  ASSERT_EQ(HostChangeUserSpace(name.c_str(), "SPACE     ALIB", 3, 4, data.data(), '1',
                                error.data()),
            0);
  EXPECT_EQ(host->userSpaces().get("ALIB", "SPACE"), (Bytes{0, 0, 0xDE, 0xAD, 0xBE, 0xEF, 0, 0}));
  EXPECT_EQ(merl::getU32LE(error.data()), 116u);
  EXPECT_EQ(merl::getU32LE(error.data() + 4), 0u);

  // The host's errors come back whole: a bad force value, a missing space; the counts in the
  // workstation's order, the id converted; nothing written past the structure.
  struct Case {
    const char* space;
    char force;
    const char* id;
  } cases[] = {{"SPACE     ALIB      ", '7', "CPF3C3C"}, {"NOSPACE   ALIB      ", '2', "CPF9801"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    error = errorStructure();
    ASSERT_EQ(HostChangeUserSpace(name.c_str(), c.space, 1, 4, data.data(), c.force,
                                  error.data()),
              0);
    EXPECT_EQ(merl::getU32LE(error.data()), 116u);
    const std::uint32_t available = merl::getU32LE(error.data() + 4);
    EXPECT_GE(available, 16u);
    EXPECT_LE(available, 116u);
    EXPECT_EQ(std::string(error.begin() + 8, error.begin() + 15), c.id);
    EXPECT_EQ(Bytes(error.begin() + 116, error.end()), Bytes(8, 0xEE));
  }
  EXPECT_EQ(HostChangeUserSpace("NOSUCH", "SPACE     ALIB", 1, 4, data.data(), '1', error.data()),
            133);
}

}  // namespace
