// Feeds arbitrary requests to the host server job: whatever arrives, the job must answer it
// (status 7 for what it cannot parse) and never read outside the request or its data.
//
// Input: a u16 big-endian length n, then n bytes of request message and the rest as the data
// that later messages brought. The host has a data directory with one library of two source
// files, so that requests reach the members, and a project; puts write into it.

#include <stdlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "hostsim/base/data_files.h"
#include "hostsim/requests/host_job_requests.h"
#include "hostsim/requests/written_stream.h"
#include "platform/base/byte_order.h"

namespace {

using namespace merl::hostsim;
namespace fs = std::filesystem;

struct FuzzJob {
  fs::path dir;
  std::unique_ptr<HostModel> model;
  std::unique_ptr<HostJobRequests> job;

  FuzzJob() {
    std::string pattern = (fs::temp_directory_path() / "host-job-fuzz-XXXXXX").string();
    dir = ::mkdtemp(pattern.data());
    fs::create_directories(dir / "libraries/MYLIB/QTXTSRC");
    fs::create_directories(dir / "libraries/MYLIB/QCLSRC");
    writeAtomically(dir / "libraries/MYLIB/QTXTSRC/source.conf", "text Texts\nmember HELLO Hi\n");
    writeAtomically(dir / "libraries/MYLIB/QTXTSRC/HELLO.TXT", "000100231001Hello\nworld\n");
    writeAtomically(dir / "libraries/MYLIB/QCLSRC/A.CLP", "PGM\nENDPGM\n");
    // A project, so that the project manager's lists ({5,1}) find entries.
    fs::create_directories(dir / "projects");
    writeAtomically(dir / "projects/PAYROLL",
                    "project PAY|101|Payroll\ngroup DEV|MYLIB|DEV|ABC|TEST|D1|*|Development\n"
                    "part DEV|TXT|HELLO|TXT||DEV|231001|1200|MYLIB|QTXTSRC|Hello\n");
    model = std::make_unique<HostModel>(dir);
    UserProfile user;
    user.name = "FUZZ";
    user.libraryList = {"MYLIB"};
    model->setUser(user);
    job = std::make_unique<HostJobRequests>(*model, startJob(*model, user, "MERLSRV"));
  }
  ~FuzzJob() { fs::remove_all(dir); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static FuzzJob fuzz;
  if (size < 2 || size > 70000) return 0;
  const std::size_t n = std::min<std::size_t>(merl::getU16BE(data), size - 2);
  std::span<const std::uint8_t> request(data + 2, n);
  std::span<const std::uint8_t> rest(data + 2 + n, size - 2 - n);
  HostJobRequests::extentOf(request, rest);
  auto answer = fuzz.job->answer(request, rest);
  if (answer.empty() || answer.front().size() < 10) __builtin_trap();
  // The rest written to the stream the request opens, in records of up to 22 bytes.
  if (WrittenStream::opensPut(request) || WrittenStream::opensDataStream(request)) {
    WrittenStream stream({request.begin(), request.end()});
    for (std::size_t at = 0; at < rest.size(); at += 22) {
      const auto written =
          stream.write(*fuzz.job, rest.subspan(at, std::min<std::size_t>(22, rest.size() - at)));
      if (written && (written->empty() || written->front().size() < 10)) __builtin_trap();
    }
  }
  return 0;
}
