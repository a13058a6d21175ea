// The file names and prefix options of the editor's open and get commands.

#include "editor/load/open_arguments.h"

#include <ctime>

#include "outside/KTXWMN40/ktxwmn40.h"

namespace merl::extension {

std::string prefixOptions() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char date[8] = {};
  std::strftime(date, sizeof date, "%y%m%d", &local);
  std::string options = std::string(" /PF 999999XXXXXX /PT ") + date;
  if (EditIsDBCSSystem()) options += " /SOSI MAINTAIN";
  return options;
}

std::string quotedName(const std::string& name, bool quote) {
  return quote && name.find(' ') != std::string::npos ? "\"" + name + "\"" : name;
}

}  // namespace merl::extension
