// A tool library for the launcher's tests, built once under each tool name (MERL_TOOL_NAME), and
// libKTXCACK.so beside the programs. Its entry points CACKMAIN and CCL62MAIN write how they were
// called to the file named by $MERL_RECORD_FILE, or to the file of $MERL_RECORD_DIR named after
// the process id, and do nothing without either: the process id, the working directory, then
// "library NAME", "entry NAME", "count N", "arg X" for each argument and "started N" (the
// monotonic clock in nanoseconds). The file appears at once (written beside it, then renamed).
// Built with MERL_TOOL_NO_ENTRY, it has no entry point.

#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <string>

#ifndef MERL_TOOL_NO_ENTRY
namespace {

int record(const char* entry, int argc, char** argv) {
  timespec started{};
  clock_gettime(CLOCK_MONOTONIC, &started);
  const char* file = getenv("MERL_RECORD_FILE");
  const char* dir = getenv("MERL_RECORD_DIR");
  if (!file && !dir) return 0;
  const std::string target = file ? file : std::string(dir) + "/" + std::to_string(getpid());
  char cwd[PATH_MAX];
  std::string text = std::to_string(getpid()) + "\n" + (getcwd(cwd, sizeof cwd) ? cwd : "?") +
                     "\nlibrary " MERL_TOOL_NAME "\nentry " + entry + "\ncount " +
                     std::to_string(argc) + "\n";
  for (int i = 0; i < argc; ++i) text += std::string("arg ") + argv[i] + "\n";
  text += "started " + std::to_string(started.tv_sec * 1000000000LL + started.tv_nsec) + "\n";
  const std::string temp = target + ".part";
  FILE* out = fopen(temp.c_str(), "w");
  if (!out) return 0;
  fputs(text.c_str(), out);
  fclose(out);
  rename(temp.c_str(), target.c_str());
  return 0;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int CACKMAIN(int argc, char** argv) {
  return record("CACKMAIN", argc, argv);
}

extern "C" __attribute__((visibility("default"))) int CCL62MAIN(int argc, char** argv) {
  return record("CCL62MAIN", argc, argv);
}
#endif
