// A test shim preloaded into a program (LD_PRELOAD): reads of the file that MERL_FAIL_READ_FILE
// names (its absolute path) deliver MERL_FAIL_READ_AFTER bytes in all and then fail with EIO, as
// a disk that cannot be read any further does. Every other read goes on unchanged.

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using ReadFunction = ssize_t (*)(int, void*, size_t);

std::atomic<long long> delivered{0};

bool isFailingFile(int fd) {
  const char* target = std::getenv("MERL_FAIL_READ_FILE");
  if (target == nullptr) return false;
  char link[48];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char path[PATH_MAX];
  const ssize_t n = ::readlink(link, path, sizeof path - 1);
  if (n < 0) return false;
  path[n] = '\0';
  return std::strcmp(path, target) == 0;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) ssize_t read(int fd, void* buffer, size_t count) {
  static const auto next = reinterpret_cast<ReadFunction>(::dlsym(RTLD_NEXT, "read"));
  if (!isFailingFile(fd)) return next(fd, buffer, count);
  const char* after = std::getenv("MERL_FAIL_READ_AFTER");
  const long long left = (after != nullptr ? std::atoll(after) : 0) - delivered.load();
  if (left <= 0) {
    errno = EIO;
    return -1;
  }
  const ssize_t n = next(fd, buffer, std::min<size_t>(count, static_cast<size_t>(left)));
  if (n > 0) delivered += n;
  return n;
}
