#pragma once
// What the fuzz targets of the request library's decoders share: the resource library of its
// reports, a daemon path that serves the alias "FUZZ" (so the daemon-path variants translate), and
// a connection record of that alias between code page 1252 and CCSID 37.

#include <cstdlib>
#include <cstring>

#include "common/active_server_table.h"
#include "platform/base/load_by_name.h"
#include "request/testing/fake_daemon_path.h"

namespace merl::request::fuzzing {

// Sets the process up once; aborts when the resource library cannot be loaded.
inline void setUpOnce() {
  static testing::FakeDaemonPath daemon({"FUZZ"});
  static auto* texts = new merl::LoadedLibrary("KTXCCRES");
  if (!texts->loaded()) std::abort();
}

inline XCB fuzzXcb() {
  XCB xcb{};
  xcb.pcCodePage = 1252;
  xcb.hostCcsid = 37;
  std::memcpy(xcb.alias, "FUZZ", 4);
  return xcb;
}

}  // namespace merl::request::fuzzing
