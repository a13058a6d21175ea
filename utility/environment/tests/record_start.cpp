// Stand-in for a program started by the utility library. It writes, to the file named by
// $MERL_RECORD_FILE, one line each: its process id, its working directory, every argument
// (argv[0] first), then "fd <n> <target>" for each open descriptor, then "started <n>": the
// monotonic clock in nanoseconds at its start, which orders programs started one after another.
// With $MERL_RECORD_DIR set instead, the file is that directory's file named after the process id,
// so that programs started side by side each leave their own. The file appears at once (written
// beside it, then renamed), so a reader never sees half of it.

#include <dirent.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <string>

int main(int argc, char** argv) {
  timespec started{};
  clock_gettime(CLOCK_MONOTONIC, &started);
  const char* file = getenv("MERL_RECORD_FILE");
  const char* dir = getenv("MERL_RECORD_DIR");
  if (!file && !dir) return 2;
  const std::string target = file ? file : std::string(dir) + "/" + std::to_string(getpid());
  std::string text = std::to_string(getpid()) + "\n";
  char cwd[PATH_MAX];
  text += std::string(getcwd(cwd, sizeof cwd) ? cwd : "?") + "\n";
  for (int i = 0; i < argc; ++i) text += std::string("arg ") + argv[i] + "\n";
  if (DIR* fds = opendir("/proc/self/fd")) {
    const int own = dirfd(fds);
    while (dirent* entry = readdir(fds)) {
      if (entry->d_name[0] == '.' || atoi(entry->d_name) == own) continue;
      char link[PATH_MAX] = {};
      std::string path = std::string("/proc/self/fd/") + entry->d_name;
      ssize_t n = readlink(path.c_str(), link, sizeof link - 1);
      text += std::string("fd ") + entry->d_name + " " + (n > 0 ? link : "?") + "\n";
    }
    closedir(fds);
  }
  text += "started " + std::to_string(started.tv_sec * 1000000000LL + started.tv_nsec) + "\n";
  const std::string temp = target + ".part";
  FILE* out = fopen(temp.c_str(), "w");
  if (!out) return 3;
  fputs(text.c_str(), out);
  fclose(out);
  return rename(temp.c_str(), target.c_str()) == 0 ? 0 : 4;
}
