#pragma once
// Test helpers: a definition file's save interrupted by a crash or by a full disk, each in a
// child process so that the test process itself is not affected.

#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <functional>
#include <system_error>

#include "platform/testing/child_process.h"
#include "runtime/host/definitions/definition_file_save.h"
#include "runtime/host/frame/ddm_global.h"
#include "runtime/host/frame/error_log.h"

namespace wvcc::testing {

// Runs `save` in a child that is killed after the new content is written and before it is
// renamed over the old file. True when the child died that way.
inline bool saveKilledBeforeRename(const std::function<void()>& save) {
  merl::testing::ChildProcess child([&] {
    setBeforeRenameHookForTesting([] { ::raise(SIGKILL); });
    save();
    return 0;
  });
  return child.wait() == -1;
}

// Runs `save` in a child whose files cannot grow more than 4096 bytes beyond the current size of
// the error log: a disk that is full for a content larger than that, but still takes a log line.
// True when the child ended normally.
inline bool saveOnAFullDisk(const std::function<void()>& save) {
  merl::testing::ChildProcess child([&] {
    ::signal(SIGXFSZ, SIG_IGN);  // a write beyond the limit fails instead of ending the process
    std::error_code ec;
    const auto logSize = std::filesystem::file_size(DdmGlobal::errorLog()->logFilePath(), ec);
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = (ec ? 0 : logSize) + 4096;
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 97;
    save();
    return 0;
  });
  return child.wait() == 0;
}

}  // namespace wvcc::testing
