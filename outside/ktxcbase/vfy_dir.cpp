#include <sys/stat.h>

#include "outside/ktxcbase/ktxcbase.h"

int VfyDir(const char* directory) {
  struct stat st {};
  return directory != nullptr && ::stat(directory, &st) == 0 && S_ISDIR(st.st_mode) ? 1 : 0;
}
