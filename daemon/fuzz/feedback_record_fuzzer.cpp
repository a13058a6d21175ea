// Drives the records of a feedback stream, as converted from the host, through the record loop
// and the end actions, with a runner that only records the argument vectors instead of starting
// programs. Whatever the host text holds, each record starts what its kind starts and no more,
// and every program the daemon builds a command for gets the argument count of its command.
//
// Input: lines separated by '\n'. The first line is the notify character and the alias; each
// later line is one data record (cut at its first zero byte and at 2,048 bytes, as the
// conversion cuts it).

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "daemon/feedback/feedback_connection.h"
#include "daemon/feedback/white_space.h"
#include "platform/text/ascii_case.h"

namespace {

using Argv = std::vector<std::string>;

void check(bool condition) {
  if (!condition) abort();
}

std::vector<std::string> linesOf(std::string_view input) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at <= input.size();) {
    const std::size_t end = std::min(input.find('\n', at), input.size());
    std::string line(input.substr(at, end - at));
    line = line.substr(0, std::min(line.find('\0'), kFeedbackRecordMax));
    lines.push_back(std::move(line));
    at = end + 1;
  }
  return lines;
}

// A record's kind as the daemon must see it: 'L' for a local command, 'M' for a message, '%'
// for the after command, '-' for a list line.
char kindOf(std::string record) {
  merl::daemon::stripWhiteSpace(record);
  if (merl::equalsIgnoringAsciiCase(std::string_view(record).substr(0, 7), "<LOCAL>")) return 'L';
  if (!record.empty() && (record[0] == '>' || record[0] == ')')) return 'M';
  if (!record.empty() && record[0] == '%') return '%';
  return '-';
}

// The command that has KTXWLX40 show a text or the list file: the alias and both texts are one
// argument each.
void checkShellLog(const Argv& argv, const ACKINFO& info, bool list) {
  check(argv.size() == 8);
  check(argv[0] == "KTXWLX40" && argv[1] == "/MERL" && argv[2] == "/C" && argv[3] == "MERL" &&
        argv[4] == "D" && argv[5] == info.alias);
  check(list ? argv[6] == " " && argv[7] == info.listFileName : argv[7] == " ");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The list files and the settings store go to a folder of the fuzzer's own, removed at the end.
  static char folder[] = "/tmp/feedback-fuzz-XXXXXX";
  if (::mkdtemp(folder) == nullptr) abort();
  ::setenv("MERL_HOME", folder, 1);
  ::setenv("MERLTMPDIR", folder, 1);
  std::atexit([] { std::filesystem::remove_all(folder); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> lines =
      linesOf(std::string_view(reinterpret_cast<const char*>(data), size));
  ACKINFO info;
  info.notify = !lines[0].empty() && lines[0][0] == 'Y';
  info.alias = lines[0].substr(std::min<std::size_t>(1, lines[0].size()), kFeedbackAliasMax);
  std::vector<Argv> started;
  info.run = [&started](const AckCommand& command, int) {
    started.push_back(command.argv);
    return 1;
  };

  bool local = false;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    started.clear();
    const char kind = kindOf(lines[i]);
    AckHandleRecord(&info, lines[i]);
    local = local || kind == 'L';
    // A local command runs once, for its own record; a message starts KTXWLX40 once.
    check(started.size() == (kind == 'L' || kind == 'M' ? 1u : 0u));
    if (kind == 'M') checkShellLog(started[0], info, false);
    if (kind == '%') {
      const Argv& after = info.afterCommand.argv;
      check(after.size() == 4 && after[0] == "KTXWLX40" && after[1] == "/MERL" &&
            after[2].starts_with("<" + info.alias + ">") && after[3] == "/E");
    }
  }

  started.clear();
  const bool listOpen = static_cast<bool>(info.listFile);
  const std::string listFile = info.listFileName;
  const AckCommand after = info.afterCommand;
  AckEndActions(&info);
  if (!listFile.empty()) std::filesystem::remove(listFile);
  std::size_t next = 0;
  if (listOpen) checkShellLog(started.at(next++), info, true);
  if (!local && !info.notification.empty()) {
    const Argv& notification = started.at(next++);
    check(notification.size() == 6 && notification[0] == "KTXCMSGP" &&
          notification[4] == info.alias && notification[5] == info.notification);
  }
  if (!after.argv.empty()) check(started.at(next++) == after.argv);
  check(next == started.size());
  return 0;
}
