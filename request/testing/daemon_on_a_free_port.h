#pragma once
// Test helper: a KTXCTCPD in a folder of the test's own that runs the build's daemon on a free
// port. A client copied into that folder starts it in place of the daemon beside the build's
// programs, which listens on the workstation's default port, where a user's own daemon may run.
//
// The test program names KTXCTCPD among the programs it starts.

#include <filesystem>
#include <fstream>

#include "platform/base/merl_home.h"
#include "platform/testing/free_port.h"

namespace merl::request::testing {

inline void putDaemonOnAFreePort(const std::filesystem::path& dir) {
  const std::filesystem::path daemon = dir / "KTXCTCPD";
  std::ofstream(daemon) << "#!/bin/sh\nexec '" << (programDir() / "KTXCTCPD").string()
                        << "' -B- -P=" << freePort() << "\n";
  std::filesystem::permissions(daemon, std::filesystem::perms::owner_all);
}

}  // namespace merl::request::testing
