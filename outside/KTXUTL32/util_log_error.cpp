#include <climits>
#include <filesystem>
#include <string>

#include "outside/KTXUTL32/ktxutl32.h"
#include "platform/base/append_file.h"
#include "platform/base/i_exception.h"
#include "platform/base/private_folder.h"
#include "utility/environment/util_env.h"

int UtilLogError(const char* text, int /*kind*/) {
  if (text == nullptr) return 1;
  char directory[PATH_MAX];
  try {
    if (UtilGetTmpDir(directory, sizeof directory) != 0) return 1;
  } catch (const IException&) {
    // The settings store cannot be read (MERL_HOME unusable): the line has nowhere to go, and
    // callers that report a failure through this log must not fail again here.
    return 1;
  }
  if (merl::makePrivateFolder(directory)) return 1;
  std::string line(text);
  if (line.empty() || line.back() != '\n') line += '\n';
  // One write per line, so that programs logging at once never mix their lines.
  return merl::appendToFile(std::filesystem::path(directory) / "KTXERROR.LOG", line) ? 0 : 1;
}
