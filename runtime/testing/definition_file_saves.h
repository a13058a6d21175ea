#pragma once
// Test helpers: a definition file's save interrupted by a crash or by a full disk, or made by a
// process that cannot read the file, each in a child process so that the test process itself is
// not affected.

#include <linux/capability.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <system_error>

#include "platform/base/program_signals.h"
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
    merl::ignoreFileSizeSignal();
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

// Runs `body` in a child for which file permissions hold even when it runs as root (the
// capabilities that override them are dropped), so that it cannot open a file of mode 0200. The
// body's result is the child's exit status (96: the capabilities could not be dropped).
inline int runBoundByFilePermissions(const std::function<int()>& body) {
  merl::testing::ChildProcess child([&] {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, data) != 0) return 96;
    data[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    if (::syscall(SYS_capset, &header, data) != 0) return 96;
    return body();
  });
  return child.wait();
}

}  // namespace wvcc::testing
