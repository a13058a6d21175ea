// Command lines and file names as users type them: the parser, the built-in requests, the
// pattern matcher of the association tables and the file-name upper-casing take any bytes.

#include <cstddef>
#include <cstdint>
#include <string>

#include "utility/text/cmd_line.h"
#include "utility/settings/merl_profile.h"
#include "utility/settings/name_pattern.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int flags = data[0];
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

  CmdLineOption first("SRCTYPE", "ST", flags | CmdLineOption::kAttachedValue, 10);
  CmdLineOption more("DESC", "D", CmdLineOption::kValueRequired | CmdLineOption::kMoreValues, 0);
  CmdLineOption yesNo("SEQNUM", "N", CmdLineOption::kYesNoDefaultYes | CmdLineOption::kMoreValues,
                      0);
  CmdLineOption flag("NOFILELIST", "NFL", CmdLineOption::kSwitch, 0);
  CmdLine line(text, flags & 1);
  for (CmdLineOption* option : {&first, &more, &yesNo, &flag}) line.registerOption(option);
  line.isHelpRequested();
  line.isExitRequested();
  line.isImmediateExitRequested();
  line.parse();
  for (int n = 0; n <= line.numberOfFiles() + 1; ++n) line.file(n);
  for (CmdLineOption* option : {&first, &more, &yesNo, &flag})
    for (int n = 0; n <= option->numberOfParms() + 1; ++n) option->parm(n);

  const std::size_t split = text.find('\n');
  const std::string pattern = text.substr(0, split);
  const std::string name = split == std::string::npos ? std::string() : text.substr(split + 1);
  merl::utility::matchesPattern(pattern, name, flags & 2);
  upperCaseFileName(text);
  return 0;
}
