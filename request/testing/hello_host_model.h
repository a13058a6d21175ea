#pragma once
// Test helper: a host model of the simulated host over a data directory that holds the source
// member MYLIB/QTXTSRC(HELLO), type TXT, and knows the user ALICE with MYLIB as her library list.

#include <filesystem>
#include <memory>
#include <string>

#include "hostsim/base/data_files.h"
#include "hostsim/model/host_model.h"

namespace merl::request::testing {

// The model over `dir` (made when missing), the member holding `hello`.
inline std::unique_ptr<hostsim::HostModel> helloHostModel(const std::filesystem::path& dir,
                                                          const std::string& hello) {
  std::filesystem::create_directories(dir / "libraries/MYLIB/QTXTSRC");
  hostsim::writeAtomically(dir / "libraries/MYLIB/QTXTSRC/HELLO.TXT", hello);
  auto model = std::make_unique<hostsim::HostModel>(dir);
  hostsim::UserProfile alice;
  alice.name = "ALICE";
  alice.libraryList = {"MYLIB"};
  model->setUser(alice);
  return model;
}

}  // namespace merl::request::testing
