#include "request/services/host_commands/temporary_file.h"

#include <fcntl.h>
#include <stdlib.h>

#include "platform/base/merl_home.h"
#include "platform/base/private_folder.h"
#include "utility/environment/util_env.h"

namespace merl::request {

namespace {

// MERLTMPDIR, made when it is missing; MERL_HOME when it cannot be read or made.
std::string temporaryDirectory() {
  char directory[4096] = {};
  if (UtilGetTmpDir(directory, sizeof directory) == 0 && !merl::makePrivateFolder(directory))
    return directory;
  return merl::merlHome().string();
}

}  // namespace

int makeTemporaryFile(const std::string& prefix, std::string* path) {
  std::string name = temporaryDirectory() + "/" + prefix + "XXXXXX";
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0) *path = std::move(name);
  return fd;
}

}  // namespace merl::request
