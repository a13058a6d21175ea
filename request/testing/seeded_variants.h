#pragma once
// Test fixture: a data directory of the simulated host, fresh for the running test, whose library
// MYLIB holds the source file QTXTSRC (and the further files asked for) with the members a test
// seeds, changed at kSeeded; its model with the user ALICE (library list MYLIB QGPL), served on
// both variants of the request library (host_job_variants.h).
//
//   SeededVariants host("lists-", {{"HELLO.TXT", "Hello\n"}}, {"QSIMLIST"});
//   AdeOpenList(HostJobVariants::kClassic, ...);
//   host.model().sourceFiles().member("MYLIB", "QTXTSRC", "HELLO");

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "hostsim/base/data_files.h"
#include "hostsim/model/host_model.h"
#include "hostsim/testing/seed_data.h"
#include "platform/testing/test_directory.h"
#include "request/testing/host_job_variants.h"

namespace merl::request::testing {

class SeededVariants {
 public:
  static constexpr std::int64_t kSeeded = 1700000000;  // 2023-11-14 22:13:20 UTC

  // `members` are files of QTXTSRC (member files "NAME.TYPE", or "source.conf") and their text;
  // `moreFiles` further source files of MYLIB, empty.
  SeededVariants(const std::string& prefix,
                 const std::vector<std::pair<std::string, std::string>>& members,
                 const std::vector<std::string>& moreFiles = {})
      : dir_(merl::testing::freshTestDirectory(prefix)) {
    std::filesystem::create_directories(dir_ / "libraries/MYLIB/QTXTSRC");
    for (const std::string& file : moreFiles)
      std::filesystem::create_directories(dir_ / "libraries/MYLIB" / file);
    for (const auto& [name, text] : members)
      hostsim::writeAtomically(dir_ / "libraries/MYLIB/QTXTSRC" / name, text, kSeeded);
    model_ = std::make_unique<hostsim::HostModel>(dir_);
    const hostsim::UserProfile alice = hostsim::testing::seedAlice(*model_);
    variants_ = std::make_unique<HostJobVariants>(*model_, alice);
  }

  const std::filesystem::path& dir() const { return dir_; }
  hostsim::HostModel& model() { return *model_; }
  HostJobVariants& variants() { return *variants_; }
  const HostJobVariants& variants() const { return *variants_; }

 private:
  std::filesystem::path dir_;
  std::unique_ptr<hostsim::HostModel> model_;
  std::unique_ptr<HostJobVariants> variants_;
};

}  // namespace merl::request::testing
