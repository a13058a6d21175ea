// Reads a file of required values of any content through the daemon's option -F, as the second
// option pass reads it. Whatever the file holds, the pass takes it whole exactly when every line
// that is not empty is one of the options -S=, -U=, -Y= and -Z= with a value of 1 to 10 bytes,
// and every value it keeps stays within its field, zero-terminated.
//
// Input: the file's bytes.

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "daemon/diagnostics/standard_output.h"
#include "daemon/diagnostics/trace.h"
#include "daemon/fuzz/held_texts.h"
#include "daemon/process/daemon_config.h"
#include "daemon/process/daemon_options.h"
#include "platform/ui/logon_prompt.h"
#include "platform/ui/testing/scripted_logon_prompt.h"

namespace {

constexpr std::size_t kLongestFile = 4096;

std::string valuesPath;

void check(bool condition) {
  if (!condition) abort();
}

// Whether the pass must take the file.
bool wellFormed(std::string_view text) {
  if (text.size() > kLongestFile) return false;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    if (line.size() < 4 || (line[0] != '-' && line[0] != '/') || line[2] != '=') return false;
    if (std::string_view("SsUuYyZz").find(line[1]) == std::string_view::npos) return false;
    if (line.size() - 3 > 10) return false;
  }
  return true;
}

bool withinField(const char (&field)[kRequiredValueSize]) {
  return strnlen(field, sizeof field) <= 10;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static char folder[] = "/tmp/required-values-fuzz-XXXXXX";
  if (::mkdtemp(folder) == nullptr) abort();
  valuesPath = std::string(folder) + "/values";
  std::atexit([] { std::filesystem::remove_all(folder); });
  ipSetTraceMask(kTraceLevelG);
  merl::daemon::setStandardOutput([](std::string_view) {});
  merl::ui::setLogonPrompt(std::make_shared<merl::ui::ScriptedLogonPrompt>());
  merl::daemon::fuzzing::holdDaemonTexts();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int fd = ::open(valuesPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  check(fd >= 0);
  check(::write(fd, data, size) == static_cast<ssize_t>(size));
  ::close(fd);
  std::string program = "KTXCTCPD";
  std::string option = "-F=" + valuesPath;
  char* argv[] = {program.data(), option.data(), nullptr};
  check(TcpProcessTraceArgs(2, argv) == 1);
  const int taken = TcpProcessCmdLineArgs(2, argv);
  check(taken == (wellFormed(std::string_view(reinterpret_cast<const char*>(data), size)) ? 1 : 0));
  const TcpDaemonConfig& config = tcpDaemonConfig;
  check(withinField(config.requiredSystemName) && withinField(config.requiredSystemUser) &&
        withinField(config.requiredMerlUser) && withinField(config.requiredMerlPassword));
  return 0;
}
