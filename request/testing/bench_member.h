#pragma once
// Benchmark helper: a run of its own (a fresh MERL_HOME and named-object directory) with a host
// model whose user ALICE has MYLIB as her library list and whose MYLIB/QTXTSRC(BIG) holds 10 MB:
// 125,000 records of 80 characters (line()). The directory is removed when the object goes.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "hostsim/base/data_files.h"
#include "hostsim/model/host_model.h"
#include "platform/testing/run_home.h"

namespace merl::request::testing {

class BenchMember {
 public:
  static constexpr std::size_t kRecords = 125000;
  static constexpr std::size_t kLineSize = 80;
  static constexpr char kMember[] = "MYLIB/QTXTSRC(BIG)";

  // `prefix` names the run's directory under the temporary directory.
  explicit BenchMember(const std::string& prefix) : home_(prefix) {
    dir = home_.root();
    for (std::size_t i = 0; i < kRecords; ++i) text += line(i) + (i + 1 < kRecords ? "\n" : "");
    std::filesystem::create_directories(dir / "libraries/MYLIB/QTXTSRC");
    hostsim::writeAtomically(dir / "libraries/MYLIB/QTXTSRC/BIG.TXT", text + "\n", 0);
    model = std::make_unique<hostsim::HostModel>(dir);
    alice.name = "ALICE";
    alice.libraryList = {"MYLIB"};
    model->setUser(alice);
  }
  BenchMember(const BenchMember&) = delete;
  BenchMember& operator=(const BenchMember&) = delete;

  // Line `i` of the member: kLineSize characters of source text.
  static std::string line(std::size_t i) {
    std::string text = "       MOVE CUSTOMER-" + std::to_string(i) + " TO WS-RECORD.   * ";
    text.resize(kLineSize, static_cast<char>('A' + i % 26));
    return text;
  }

  bool ok() const { return model != nullptr; }
  static std::int64_t bytes() { return static_cast<std::int64_t>(kRecords * kLineSize); }

  // The run's home (dir is its root), before the members below: made first, removed last.
 private:
  merl::testing::RunHome home_;

 public:
  std::filesystem::path dir;
  std::string text;  // the member's lines, joined by "\n"
  hostsim::UserProfile alice;
  std::unique_ptr<hostsim::HostModel> model;
};

}  // namespace merl::request::testing
