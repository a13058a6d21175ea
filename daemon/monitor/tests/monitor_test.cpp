// The monitor of configured servers: passes over lists of configured hosts and a name service
// of the test's own, against the server registry's real table (each test program has its own).

#include "daemon/monitor/monitor.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "daemon/monitor/host_lookup.h"
#include "daemon/monitor/monitor_record.h"
#include "registry/ktxccdlg.h"
#include "runtime/host/api/conversion_exports.h"
#include "runtime/host/api/network_exports.h"

namespace {

using merl::daemon::HostLookup;

template <std::size_t N>
std::string text(const char (&field)[N]) {
  return std::string(field, ::strnlen(field, N));
}

// What a test sees of one entry in use.
struct Entry {
  std::string name;
  std::string alias;
  std::string address;
  std::uint32_t daemonConnected;
  std::uint32_t appc;
};

class MonitorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clearTable();
    merl::daemon::setConfiguredServers({[this] { return tcpIp; }, [this] { return appc; }});
    merl::daemon::setHostResolver([this](const std::string& name) {
      ++lookUps[name];
      const auto it = names.find(name);
      return it != names.end() ? it->second : HostLookup{merl::daemon::kHostNotFound, {}};
    });
  }
  void TearDown() override {
    merl::daemon::setConfiguredServers({});
    merl::daemon::setHostResolver(nullptr);
    clearTable();
  }

  // Every entry belongs to this process: each removal takes the first one.
  static void clearTable() {
    for (int i = 0; i < merl::kActTabEntries && SMSDLGactive(nullptr) != nullptr; ++i) ExitProc(0);
  }

  static std::vector<Entry> entries() {
    std::vector<Entry> out;
    const ActTabEntry* table = SMSDLGactive(nullptr);
    for (int i = 0; table != nullptr && i < merl::kActTabEntries; ++i) {
      const ActTabEntry& e = table[i];
      if (e.ownerPid == 0) continue;
      out.push_back({text(e.name), text(e.xcb.alias), text(e.xcb.address), e.xcb.daemonConnected,
                     e.xcb.linkKind1});
    }
    return out;
  }
  static std::vector<std::string> entryNames() {
    std::vector<std::string> out;
    for (const Entry& e : entries()) out.push_back(e.name);
    return out;
  }

  // A host job's entry for `name` at `address`, as the daemon's host-server threads register it.
  static void registerHostJob(const char* name, const char* address) {
    XCB xcb{};
    std::memcpy(xcb.address, address, std::strlen(address));
    xcb.keepActive = 1;
    ASSERT_EQ(SMSDLGregister(name, "600", &xcb), 0);
  }

  std::string tcpIp;
  std::string appc;
  std::map<std::string, HostLookup> names;
  std::map<std::string, int> lookUps;
};

using Names = std::vector<std::string>;

TEST_F(MonitorTest, NewHostIsRegisteredDaemonServedUnderItsNameAndFoundAgain) {
  tcpIp = "  acme1.example.com  ";
  names["acme1.example.com"] = {0, "10.1.2.3"};
  TcpMonitorServers();

  const ActTabEntry* entry = SMSDLGactive("ACME1");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(text(entry->name), "acme1");
  EXPECT_EQ(text(entry->hostType), "600");
  EXPECT_EQ(entry->ownerPid, static_cast<std::uint32_t>(::getpid()));
  U2 workstation = 0;
  WVCR_Get_Workstation_Ccsid(&workstation);
  // Every byte of the record: the fields the monitor fills, zero elsewhere.
  XCB expected{};
  expected.pcCodePage = workstation;
  expected.daemonConnected = 1;
  expected.hostClass = 6;
  std::memcpy(expected.alias, "acme1", 5);
  // The configured name, not the address: host calls and the logon file go by it.
  std::memcpy(expected.address, "acme1.example.com", 17);
  EXPECT_EQ(std::memcmp(&entry->xcb, &expected, sizeof expected), 0);
  EXPECT_EQ(WVCC_Get_Network_Type("acme1.example.com"), 1);

  // The next pass finds it and changes nothing.
  ActTabEntry before[merl::kActTabEntries];
  std::memcpy(before, SMSDLGactive(nullptr), sizeof before);
  TcpMonitorServers();
  EXPECT_EQ(std::memcmp(before, SMSDLGactive(nullptr), sizeof before), 0);
  const std::optional<ActTabEntry> found = SrvFindActiveServer("acme1.example.com");
  ASSERT_TRUE(found);
  EXPECT_EQ(std::memcmp(&*found, entry, sizeof *entry), 0);
  EXPECT_FALSE(merl::daemon::hostUnresolved());
}

TEST_F(MonitorTest, NamesOfOneAddressAreServersOfTheirOwn) {
  // Two systems on one machine, told apart by the port offsets of their hosts lines.
  tcpIp = "SYSR SYSQ";
  names = {{"SYSR", {0, "127.0.0.1"}}, {"SYSQ", {0, "127.0.0.1"}}};
  TcpMonitorServers();
  TcpMonitorServers();
  const std::vector<Entry> all = entries();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].address, "SYSR");
  EXPECT_EQ(all[1].address, "SYSQ");
  const std::optional<ActTabEntry> found = SrvFindActiveServer("SYSQ");
  ASSERT_TRUE(found);
  EXPECT_EQ(text(found->name), "SYSQ");
}

TEST_F(MonitorTest, AppcPartnerIsRegisteredByItsNameOnceWhetherOrNotItResolves) {
  appc = "PLU1 NETWORK.PARTNER1 LONGPARTNER1";
  TcpMonitorServers();
  TcpMonitorServers();
  const std::vector<Entry> all = entries();
  ASSERT_EQ(all.size(), 3u);
  const struct {
    const char* name;
    const char* address;
  } expected[] = {{"PLU1", "PLU1"}, {"NETWORK", "NETWORK.PARTNER1"}, {"OS600A", "LONGPARTNER1"}};
  for (std::size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(all[i].name, expected[i].name);
    EXPECT_EQ(all[i].address, expected[i].address);
    EXPECT_EQ(all[i].appc, 1u);
    EXPECT_EQ(all[i].daemonConnected, 1u);
  }
  EXPECT_EQ(WVCC_Get_Network_Type("PLU1"), 0);
  // Found by its name, though the name service does not know it.
  EXPECT_TRUE(SrvFindActiveServer("PLU1"));
  EXPECT_TRUE(merl::daemon::hostUnresolved());
}

TEST_F(MonitorTest, UnresolvedHostIsNeitherRegisteredNorSeenAndItsEntryGoes) {
  tcpIp = "alpha beta gamma";
  names["alpha"] = {0, "10.1.1.1"};
  names["beta"] = {0, "10.1.1.10"};
  names["gamma"] = {11002, ""};  // a failure other than "not found": the name is the address
  TcpMonitorServers();
  EXPECT_EQ(entryNames(), (Names{"alpha", "beta", "gamma"}));
  EXPECT_EQ(entries()[2].address, "gamma");

  // beta is no longer known: alpha is seen, beta is not.
  names.erase("beta");
  TcpMonitorServers();
  EXPECT_EQ(entryNames(), (Names{"alpha", "gamma"}));
  // Each name is looked up once to find its entry, and once more when it is registered.
  EXPECT_EQ(lookUps["alpha"], 3);

  // A host the name service never knew gets nothing.
  tcpIp = "alpha unknown";
  TcpMonitorServers();
  EXPECT_EQ(entryNames(), (Names{"alpha"}));
  EXPECT_FALSE(SrvFindActiveServer("unknown"));
  EXPECT_TRUE(merl::daemon::hostUnresolved());
}

TEST_F(MonitorTest, AdjacentVanishedEntriesGoInTwoPasses) {
  tcpIp = "one two three";
  names = {{"one", {0, "10.0.0.1"}}, {"two", {0, "10.0.0.2"}}, {"three", {0, "10.0.0.3"}}};
  TcpMonitorServers();
  ASSERT_EQ(entryNames(), (Names{"one", "two", "three"}));
  tcpIp = "three";
  TcpMonitorServers();
  EXPECT_EQ(entryNames(), (Names{"two", "three"}));
  TcpMonitorServers();
  EXPECT_EQ(entryNames(), (Names{"three"}));
}

TEST_F(MonitorTest, HostJobEntriesAreNeverFoundNorRemoved) {
  registerHostJob("JOBSRV", "10.0.0.1");
  tcpIp = "alpha";
  names["alpha"] = {0, "10.0.0.1"};
  TcpMonitorServers();  // the host job's entry is not the daemon's: alpha gets one of its own
  EXPECT_EQ(entryNames(), (Names{"JOBSRV", "alpha"}));

  tcpIp = "beta";
  names["beta"] = {0, "10.0.0.2"};
  TcpMonitorServers();
  EXPECT_EQ(entryNames(), (Names{"JOBSRV", "beta"}));
}

TEST_F(MonitorTest, NothingIsRemovedWhenNoConfiguredHostIsSeen) {
  TcpMonitorServers();  // empty lists, empty table
  EXPECT_EQ(SMSDLGactive(nullptr), nullptr);

  tcpIp = "alpha";
  names["alpha"] = {0, "10.0.0.1"};
  TcpMonitorServers();
  tcpIp = "";
  TcpMonitorServers();
  tcpIp = "unknown";
  TcpMonitorServers();
  EXPECT_EQ(entryNames(), (Names{"alpha"}));
}

TEST_F(MonitorTest, EntryOfAProcessThatEndedIsTakenOver) {
  tcpIp = "alpha";
  names["alpha"] = {0, "10.0.0.1"};
  TcpMonitorServers();
  // The daemon that registered it ended without removing it.
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ASSERT_GT(child, 0);
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  SMSDLGactive(nullptr)[0].ownerPid = static_cast<std::uint32_t>(child);
  EXPECT_FALSE(SrvFindActiveServer("alpha"));

  TcpMonitorServers();
  const ActTabEntry* entry = SMSDLGactive("alpha");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->ownerPid, static_cast<std::uint32_t>(::getpid()));
}

TEST_F(MonitorTest, AliasesTheRegistryRefusesAreReplacedAndLongAliasesKeepEightCharacters) {
  tcpIp = "server12 abcdefghi my-host.example.com under_sc";
  names = {{"server12", {0, "10.0.0.1"}},
           {"abcdefghi", {0, "10.0.0.2"}},
           {"my-host.example.com", {0, "10.0.0.3"}},
           {"under_sc", {0, "10.0.0.4"}}};
  TcpMonitorServers();
  TcpMonitorServers();
  const std::vector<Entry> all = entries();
  ASSERT_EQ(all.size(), 4u);
  const struct {
    const char* name;
    const char* address;
  } expected[] = {{"server12", "server12"},
                  {"abcdefgh", "abcdefghi"},
                  {"OS600A", "10.0.0.3"},  // a name too long for the field: its address
                  {"OS600B", "under_sc"}};
  for (std::size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(all[i].name, expected[i].name);
    EXPECT_EQ(all[i].alias, expected[i].name);
    EXPECT_EQ(all[i].address, expected[i].address);
  }
}

TEST_F(MonitorTest, LongAddressesAreCutAndStillFound) {
  appc = "NETWORKNAME.PARTNERNAME";  // 23 characters, kept as 17
  TcpMonitorServers();
  TcpMonitorServers();
  const std::vector<Entry> all = entries();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].name, "OS600A");
  EXPECT_EQ(all[0].address, "NETWORKNAME.PARTN");
}

TEST_F(MonitorTest, AliasNamesFollowTheirRulesInOrder) {
  XCB xcb{};
  xcb.daemonConnected = 1;
  ASSERT_EQ(SMSDLGregister("OS600A", "600", &xcb), 0);
  const struct {
    const char* name;
    const char* alias;
  } cases[] = {
      {"SYS600", "SYS600"},
      {"ABCDEFGHI", "ABCDEFGHI"},  // 9 characters fill the buffer
      {"abc.d", "abc.d"},          // kept whole, dot included
      {"acme1.example.com", "acme1"},
      {"abcdefgh.example", "abcdefgh"},
      {"abcdefghi.example", "OS600B"},  // the first part is too long
      {"10.1.2.3", "OS600B"},           // OS600A is active
      {"1234.ab", "OS600B"},
      {"ABCDEFGHIJKL", "OS600B"},
      {".hidden", "OS600B"},
  };
  for (const auto& c : cases) {
    char alias[9];
    std::memset(alias, '#', sizeof alias);
    TcpMakeAliasName(alias, c.name);
    EXPECT_EQ(std::string(alias, ::strnlen(alias, sizeof alias)), c.alias) << c.name;
  }
  // With A to T active (a full table) the next letter is taken.
  for (char letter = 'B'; letter <= 'T'; ++letter) {
    const std::string name = std::string("OS600") + letter;
    ASSERT_EQ(SMSDLGregister(name.c_str(), "600", &xcb), 0);
  }
  char alias[9];
  TcpMakeAliasName(alias, "10.1.2.3");
  EXPECT_EQ(std::string(alias, ::strnlen(alias, sizeof alias)), "OS600U");
}

}  // namespace
