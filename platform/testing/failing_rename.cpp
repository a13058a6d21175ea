// A test shim preloaded into a program (LD_PRELOAD): the program's file system cannot rename
// without replacing, as a network file system answers renameat2(RENAME_NOREPLACE) with EINVAL.
// Below the folder that MERL_FAIL_LINK_DIR names (its absolute path, ending in "/") it has no
// hard links either: a link made there answers EPERM. Every other call goes on unchanged.

#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

using RenameFunction = int (*)(int, const char*, int, const char*, unsigned int);
using LinkFunction = int (*)(const char*, const char*);

extern "C" __attribute__((visibility("default"))) int renameat2(int fromDir, const char* from,
                                                                int toDir, const char* to,
                                                                unsigned int flags) {
  static const auto next = reinterpret_cast<RenameFunction>(::dlsym(RTLD_NEXT, "renameat2"));
  if ((flags & RENAME_NOREPLACE) != 0) {
    errno = EINVAL;
    return -1;
  }
  return next(fromDir, from, toDir, to, flags);
}

extern "C" __attribute__((visibility("default"))) int link(const char* from, const char* to) {
  static const auto next = reinterpret_cast<LinkFunction>(::dlsym(RTLD_NEXT, "link"));
  const char* folder = std::getenv("MERL_FAIL_LINK_DIR");
  if (folder != nullptr && std::strncmp(to, folder, std::strlen(folder)) == 0) {
    errno = EPERM;
    return -1;
  }
  return next(from, to);
}
