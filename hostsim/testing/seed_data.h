#pragma once
// Test fixture: the seed of a simulated host that the host's own request tests and the request
// library's tests start from, the same in both.
//
//   seedMyLib(dir);                               // MYLIB: QTXTSRC(HELLO), QCLSRC(A AB B)
//   HostModel model(dir);
//   const UserProfile alice = seedAlice(model);   // library list MYLIB QGPL

#include <cstdint>
#include <filesystem>
#include <string>

#include "hostsim/base/data_files.h"
#include "hostsim/model/host_model.h"

namespace merl::hostsim::testing {

// When the seeded members were last changed.
inline constexpr std::int64_t kSeeded = 1700000000;  // 2023-11-14 22:13:20 UTC

// The library MYLIB below dir/libraries: the source file QTXTSRC with the text member HELLO
// ("Greeting", two records), and QCLSRC with the empty CL members A, AB and B.
inline void seedMyLib(const std::filesystem::path& dir) {
  const std::filesystem::path library = dir / "libraries/MYLIB";
  for (const char* file : {"QTXTSRC", "QCLSRC"})
    std::filesystem::create_directories(library / file);
  writeAtomically(library / "QTXTSRC/source.conf", "text Text members\nmember HELLO Greeting\n",
                  kSeeded);
  writeAtomically(library / "QTXTSRC/HELLO.TXT", "000100231001Hello\n000200231002  x  \n",
                  kSeeded);
  for (const char* member : {"A.CLP", "AB.CLP", "B.CLP"})
    writeAtomically(library / "QCLSRC" / member, "", kSeeded);
}

// The user ALICE with the library list MYLIB QGPL (and the password given), set on the model.
inline UserProfile seedAlice(HostModel& model, const std::string& password = {}) {
  UserProfile alice;
  alice.name = "ALICE";
  alice.password = password;
  alice.libraryList = {"MYLIB", "QGPL"};
  model.setUser(alice);
  return alice;
}

}  // namespace merl::hostsim::testing
