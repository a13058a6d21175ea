// Reads arbitrary bytes as an RST file, writes what was read and reads that back: unless the
// writer logged a value it could not write, every entry read must come back unchanged.

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/base/merl_home.h"
#include "platform/testing/run_home.h"
#include "runtime/host/definitions/ddm_rst_file.h"
#include "runtime/host/frame/ddm_global.h"
#include "runtime/host/frame/error_log.h"

namespace {

std::filesystem::path rstPath() { return merl::merlHome() / "FUZZ.RST"; }

AmCCtlElem ifValid(const AmCCtlElem& entry) { return entry.isValid() ? entry : AmCCtlElem{}; }
AmNlssElem ifValid(const AmNlssElem& entry) { return entry.isValid() ? entry : AmNlssElem{}; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Every input is written, read, saved and read again: in memory, not on a disk.
  static merl::testing::RunHome home("merl-rst-fuzz", true);
  unsetenv("LMRGDIR");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::ofstream(rstPath(), std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  DdmRstFile read(rstPath().string());
  read.load();
  if (read.status() != 0) abort();  // a regular file always reads
  // The reader logs what it skips; the log is cleared so that it shows what the writer logs,
  // and so that it does not grow without end.
  const std::filesystem::path log = DdmGlobal::errorLog()->logFilePath();
  std::error_code ec;
  std::filesystem::remove(log, ec);
  read.save();
  if (std::filesystem::exists(log, ec)) return 0;  // a value that cannot be written was logged

  DdmRstFile reread(rstPath().string());
  reread.load();
  if (reread.requestSetofAmSEntries() != read.requestSetofAmSEntries() ||
      reread.requestSetofAmFEntries() != read.requestSetofAmFEntries() ||
      reread.requestSetofAmDEntries() != read.requestSetofAmDEntries() ||
      reread.requestSetofAmPEntries() != read.requestSetofAmPEntries() ||
      reread.requestSetofAmUEntries() != read.requestSetofAmUEntries() ||
      reread.requestAmCEntry() != ifValid(read.requestAmCEntry()) ||
      reread.requestAmNlssEntry() != ifValid(read.requestAmNlssEntry()))
    abort();
  std::string before, after;
  try {
    read.requestRemLoc("", before);
  } catch (...) {
    before = "(none)";
  }
  try {
    reread.requestRemLoc("", after);
  } catch (...) {
    after = "(none)";
  }
  if (before != after) abort();
  return 0;
}
