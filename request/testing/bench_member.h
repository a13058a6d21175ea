#pragma once
// Benchmark helper: a run of its own (a fresh MERL_HOME and named-object directory) with a host
// model whose user ALICE has MYLIB as her library list and whose MYLIB/QTXTSRC(BIG) holds 10 MB:
// 125,000 records of 80 characters. The directory is removed when the object goes.

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "hostsim/data_files.h"
#include "hostsim/host_model.h"

namespace merl::request::testing {

class BenchMember {
 public:
  static constexpr std::size_t kRecords = 125000;
  static constexpr std::size_t kLineSize = 80;
  static constexpr char kMember[] = "MYLIB/QTXTSRC(BIG)";

  // `prefix` names the run's directory under /tmp. ok() is false when it cannot be made.
  explicit BenchMember(const std::string& prefix) {
    std::string home = "/tmp/" + prefix + "-XXXXXX";
    if (::mkdtemp(home.data()) == nullptr) return;
    dir = home;
    ::setenv("MERL_HOME", home.c_str(), 1);
    ::setenv("MERL_SHM_DIR", (dir / "shm").c_str(), 1);
    std::filesystem::create_directories(dir / "shm");
    for (std::size_t i = 0; i < kRecords; ++i) {
      std::string line = "       MOVE CUSTOMER-" + std::to_string(i) + " TO WS-RECORD.   * ";
      line.resize(kLineSize, static_cast<char>('A' + i % 26));
      text += line + (i + 1 < kRecords ? "\n" : "");
    }
    std::filesystem::create_directories(dir / "libraries/MYLIB/QTXTSRC");
    hostsim::writeAtomically(dir / "libraries/MYLIB/QTXTSRC/BIG.TXT", text + "\n", 0);
    model = std::make_unique<hostsim::HostModel>(dir);
    alice.name = "ALICE";
    alice.libraryList = {"MYLIB"};
    model->setUser(alice);
  }
  ~BenchMember() {
    model.reset();
    if (!dir.empty()) std::filesystem::remove_all(dir);
  }
  BenchMember(const BenchMember&) = delete;
  BenchMember& operator=(const BenchMember&) = delete;

  bool ok() const { return model != nullptr; }
  static std::int64_t bytes() { return static_cast<std::int64_t>(kRecords * kLineSize); }

  std::filesystem::path dir;
  std::string text;  // the member's lines, joined by "\n"
  hostsim::UserProfile alice;
  std::unique_ptr<hostsim::HostModel> model;
};

}  // namespace merl::request::testing
