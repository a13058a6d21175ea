#pragma once
// Test fixture: the configuration that makes a running workstation daemon serve hosts itself.
// The daemon's monitor reads the TCP/IP server table (GWQCTCP.TBL) and registers each host it
// names as a daemon-served alias; the alias set-up and the requester's user-space reads sign on
// with the credentials of the logon file (GWQCSEC.TXT) for the system's name. The hosts file
// says, under the same name, at which address and port offset a simulated host serves it, as the
// README sets a system up: nothing is written for the address.
//
//   configureServedAliases({{"ONESYS", "127.0.0.1", host.portOffset(), "ALICE", "SECRET"}});
//   ASSERT_TRUE(waitForActiveServer("ONESYS") && waitForDaemonWindow());
//   VDEGetFile("ONESYS", ...);
//
// The test program links ktxccdlg, merl_named, merl_net and the run-time library that scrambles
// logon passwords (GWQCWVC9).

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "common/daemon_blocks.h"
#include "platform/base/merl_home.h"
#include "platform/named/named_file_mapping.h"
#include "platform/net/hosts_file.h"
#include "platform/testing/wait_until.h"
#include "registry/ktxccdlg.h"
#include "runtime/host/security/security_manager.h"

namespace merl::request::testing {

struct ServedAlias {
  std::string name;     // the alias, as the server table names it (1 to 8 characters)
  std::string address;  // a loopback address
  long portOffset = 0;  // of the host serving the address
  std::string user;     // who signs on
  std::string password;
};

// Writes the hosts entries of the aliases, the logon file and then the server table, each under
// the alias's name; the table is replaced at once, so that the daemon never reads half of
// it.
inline void configureServedAliases(const std::vector<ServedAlias>& aliases) {
  const std::filesystem::path dir = nvkcomDir();
  std::filesystem::create_directories(dir);
  std::string table;
  {
    std::ofstream logon(dir / "GWQCSEC.TXT");
    for (const ServedAlias& alias : aliases) {
      merl::net::writeHostsEntry(alias.name, alias.address, alias.portOffset);
      logon << "DEFINE_USER REMOTE_USER_NAME(" << alias.user << ")\n"
            << "  REMOTE_LOGON_PASSWORD(" << SecurityManager::VDEScramble(alias.password.c_str())
            << ")\n  REMOTE_LOCATION_NAME(" << alias.name << ")\n";
      table += alias.name + "\n";
    }
  }
  const std::filesystem::path file = dir / "GWQCTCP.TBL";
  std::ofstream(file.string() + ".new") << table;
  std::filesystem::rename(file.string() + ".new", file);
}

// Removes the server table: a daemon started later registers no aliases.
inline void removeServerTable() { std::filesystem::remove(nvkcomDir() / "GWQCTCP.TBL"); }

// Waits until the daemon's monitor has put the alias into the active-server table.
inline bool waitForActiveServer(const std::string& alias,
                                std::chrono::milliseconds bound = std::chrono::seconds(30)) {
  return merl::testing::waitUntil([&] { return SMSDLGactive(alias.c_str()) != nullptr; }, bound);
}

// Waits until the daemon has published its window handle, where requesters find it (a requester
// that finds none starts a daemon of its own).
inline bool waitForDaemonWindow(std::chrono::milliseconds bound = std::chrono::seconds(30)) {
  return merl::testing::waitUntil(
      [] {
        std::error_code ec;
        const auto block =
            merl::named::NamedFileMapping::open(merl::daemonblocks::kDaemonHandleBlock, ec);
        if (ec || !block.valid()) return false;
        const auto view = block.mapView(ec);
        if (ec || view.size() <= merl::daemonblocks::kNamedSharedMemHeaderSize) return false;
        const char* text = reinterpret_cast<const char*>(view.data()) +
                           merl::daemonblocks::kNamedSharedMemHeaderSize;
        const std::string handle(
            text, ::strnlen(text, view.size() - merl::daemonblocks::kNamedSharedMemHeaderSize));
        return !handle.empty() && handle.find_first_not_of("0123456789") == std::string::npos;
      },
      bound);
}

}  // namespace merl::request::testing
