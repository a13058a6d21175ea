#include "daemon/process/daemon_options.h"

#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "daemon/diagnostics/error_messages.h"
#include "daemon/diagnostics/trace.h"
#include "daemon/process/daemon_config.h"
#include "daemon/process/daemon_process.h"
#include "daemon/tcp/framing.h"
#include "daemon/window/daemon_quit.h"
#include "platform/text/ascii_case.h"

namespace {

constexpr int kUnknownOption = 1;
constexpr int kIncorrectSyntax = 3;
constexpr int kIncorrectPort = 4;
constexpr int kUnusableFile = 31;
constexpr std::size_t kMaxRequiredLength = 10;
// A file of required values holds four short lines; anything much longer is not one.
constexpr std::size_t kLongestValuesFile = 4096;

struct Option {
  std::string_view argument;  // as typed
  char letter = 0;            // upper case; 0: the argument has no prefix
  std::string_view rest;
};

Option parseOption(std::string_view argument) {
  Option option;
  option.argument = argument;
  if (option.argument.size() >= 2 && (option.argument[0] == '-' || option.argument[0] == '/')) {
    option.letter = merl::upperAscii(option.argument[1]);
    option.rest = option.argument.substr(2);
  }
  return option;
}

// The leading decimal digits of the text, saturating at INT_MAX; 0 when there are none.
int leadingNumber(std::string_view text) {
  long long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    value = std::min<long long>(value * 10 + (c - '0'), 0x7fffffff);
  }
  return static_cast<int>(value);
}

// Copies a text into a field of the error record, cut to the field.
void setText(char (&field)[256], std::string_view text) {
  const std::size_t length = std::min(text.size(), sizeof field - 1);
  std::memcpy(field, text.data(), length);
  field[length] = '\0';
}

// Reports the error of an argument: its box (text1 = the argument, cut to 255 characters) and
// its trace line, whose one '%s' is the argument. Returns 0, the failed pass's result.
int reportError(const char* function, int type, const Option& option, const char* trace) {
  TcpErrorRecord record{};
  setText(record.text1, option.argument);
  TcpShowError(type, record);
  ipTracef(kTraceLevelG, function, trace, record.text1);
  return 0;
}

// "+" or "": 1, "-": 0, anything else: -1.
int onOff(std::string_view rest) {
  if (rest.empty() || rest == "+") return 1;
  if (rest == "-") return 0;
  return -1;
}

// An on/off option: its field and the trace lines of both settings.
struct Switch {
  char letter;
  std::int32_t TcpDaemonConfig::*field;
  const char* on;
  const char* off;
};

constexpr Switch kSwitches[] = {
    {'A', &TcpDaemonConfig::announce, "Announce incoming connections enabled.",
     "Announce incoming connections disabled."},
    {'B', &TcpDaemonConfig::beeps, "STRMERL beeps enabled.", "STRMERL beeps disabled."},
    {'N', &TcpDaemonConfig::useDns, "Use of DNS services enabled.",
     "Use of DNS services disabled."},
};

// A required value of the signature check.
struct Required {
  char letter;
  char (TcpDaemonConfig::*field)[kRequiredValueSize];
  const char* setTrace;
  const char* badTrace;
  bool secret;  // the value is traced as one '*' per character
};

constexpr Required kRequired[] = {
    {'S', &TcpDaemonConfig::requiredSystemName, "Required system name set to '%s'.",
     "Incorrect system name value '%s'.", false},
    {'U', &TcpDaemonConfig::requiredSystemUser, "Required system user ID set to '%s'.",
     "Incorrect system user ID value '%s'.", false},
    {'Y', &TcpDaemonConfig::requiredMerlUser, "Required MERL user ID set to '%s'.",
     "Incorrect MERL user ID value '%s'.", false},
    {'Z', &TcpDaemonConfig::requiredMerlPassword, "Required MERL password set to '%s'.",
     "Incorrect MERL password value '%s'.", true},
};

constexpr char kPass1[] = "TcpProcessTraceArgs";
constexpr char kPass2[] = "TcpProcessCmdLineArgs";
constexpr char kSyntax[] = "Incorrect syntax for '%s'.";

// One trace option; false after an error.
bool traceOption(const Option& option) {
  if (option.letter == 'C') {
    const int on = onOff(option.rest);
    if (on < 0) return reportError(kPass1, kIncorrectSyntax, option, kSyntax);
    ipSetTraceUpper(on);
    return true;
  }
  // Only the first character counts: "Tgf" is level G alone.
  switch (option.rest.empty() ? '\0' : merl::upperAscii(option.rest[0])) {
    case 'G':
      ipSetTraceMask(kTraceLevelG);
      return true;
    case 'F':
      ipSetTraceMask(kTraceLevelF);
      return true;
    case 'L':
      ipSetTraceMask(kTraceLevelL);
      return true;
    case 'D':
      ipSetTraceMask(kTraceLevelD);
      tcpDaemonConfig.dumpTrace = 1;
      return true;
    case 'A':
      for (int level : {kTraceLevelG, kTraceLevelF, kTraceLevelL, kTraceLevelD})
        ipSetTraceMask(level);
      tcpDaemonConfig.dumpTrace = 1;
      return true;
    case 'O':
      ipSetTimeout(leadingNumber(option.rest.substr(1)));
      return true;
    default:
      return reportError(kPass1, kIncorrectSyntax, option, kSyntax);
  }
}

bool requiredValue(const Option& option, const Required& required) {
  // A secret is never shown, not even a wrong one: its errors name the option alone.
  const Option shown =
      required.secret ? Option{option.argument.substr(0, 2), option.letter, {}} : option;
  if (option.rest.empty() || option.rest[0] != '=')
    return reportError(kPass2, kIncorrectSyntax, shown, kSyntax);
  // Upper-cased straight into its field: the value leaves no copy behind.
  const std::string_view value = option.rest.substr(1);
  if (value.empty() || value.size() > kMaxRequiredLength)
    return reportError(kPass2, kIncorrectSyntax, shown, required.badTrace);
  char(&field)[kRequiredValueSize] = tcpDaemonConfig.*required.field;
  std::transform(value.begin(), value.end(), field, merl::upperAscii);
  field[value.size()] = '\0';
  ipTracef(kTraceLevelG, kPass2, required.setTrace,
           required.secret ? std::string(value.size(), '*').c_str() : field);
  return true;
}

// Refuses the file of required values: its box names the file (text1) and what is wrong with it
// (text2). Returns 0, the failed pass's result.
int refuseFile(std::string_view path, const std::string& problem) {
  TcpErrorRecord record{};
  setText(record.text1, path);
  setText(record.text2, problem);
  TcpShowError(kUnusableFile, record);
  ipTracef(kTraceLevelG, kPass2, "Required values file '%s' not used: %s.", record.text1,
           record.text2);
  return 0;
}

// Reads the file of required values into `text`. Only a regular file of the user's own that
// nobody else may read or write will do: it holds the values a peer must send. Empty when it was
// read, else what is wrong with it.
std::string readValuesFile(const std::string& path, std::string& text) {
  // Not blocking: a FIFO must not hold the start up; it is refused below.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return std::strerror(errno);
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat status {};
  if (::fstat(fd, &status) != 0) return std::strerror(errno);
  if (!S_ISREG(status.st_mode)) return "it is not a regular file";
  if (status.st_uid != ::geteuid()) return "it belongs to another user";
  if ((status.st_mode & 077) != 0) {
    char mode[64];
    std::snprintf(mode, sizeof mode, "others may use it (mode %04o); make it 0600",
                  static_cast<unsigned>(status.st_mode & 07777));
    return mode;
  }
  if (static_cast<std::size_t>(status.st_size) > kLongestValuesFile)
    return "it is longer than " + std::to_string(kLongestValuesFile) + " bytes";
  text.resize(kLongestValuesFile + 1);
  std::size_t length = 0;
  while (length < text.size()) {
    const ssize_t got = ::read(fd, text.data() + length, text.size() - length);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::strerror(errno);
    if (got == 0) break;
    length += static_cast<std::size_t>(got);
  }
  if (length > kLongestValuesFile)
    return "it is longer than " + std::to_string(kLongestValuesFile) + " bytes";
  text.resize(length);
  return {};
}

const Required* requiredOption(const Option& option) {
  const auto* required = std::find_if(std::begin(kRequired), std::end(kRequired),
                                      [&](const Required& r) { return r.letter == option.letter; });
  return required == std::end(kRequired) ? nullptr : required;
}

// The option F=path: the required values from a file, one option a line as on the command line
// (-S=, -U=, -Y= or -Z=), so that they never stand in a command line.
bool valuesFile(const Option& option) {
  if (option.rest.empty() || option.rest[0] != '=')
    return reportError(kPass2, kIncorrectSyntax, option, kSyntax);
  const std::string path(option.rest.substr(1));
  std::string text;
  // The file's bytes go once read, however this ends.
  struct Wiped {
    std::string& text;
    ~Wiped() { explicit_bzero(text.data(), text.size()); }
  } wiped{text};
  if (const std::string problem = readValuesFile(path, text); !problem.empty())
    return refuseFile(path, problem);
  bool good = true;
  std::size_t number = 0;
  for (std::size_t start = 0; good && start < text.size(); ++number) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    std::string_view line(text.data() + start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    const Option value = parseOption(line);
    const Required* required = requiredOption(value);
    if (required == nullptr || value.rest.empty() || value.rest[0] != '=') {
      good = refuseFile(path, "line " + std::to_string(number + 1) +
                                  " is not one of the options -S=, -U=, -Y= and -Z=");
    } else {
      good = requiredValue(value, *required);
    }
  }
  return good;
}

bool portValue(const Option& option) {
  if (option.rest.empty() || option.rest[0] != '=')
    return reportError(kPass2, kIncorrectSyntax, option, kSyntax);
  const int port = leadingNumber(option.rest.substr(1));
  if (port < 1 || port > 65535)
    return reportError(kPass2, kIncorrectPort, option, "Incorrect port value '%s'.");
  tcpDaemonConfig.port = port;
  ipTracef(kTraceLevelG, kPass2, "Port value set to %d.", port);
  return true;
}

bool showCommands(const Option& option) {
  TcpDaemonConfig& config = tcpDaemonConfig;
  const std::string rest = merl::upperCased(std::string(option.rest));
  if (rest.empty() || rest == "+") {
    config.showUserCommands = 1;
    ipTrace(kTraceLevelG, kPass2, "Show user commands enabled.");
  } else if (rest == "-") {
    config.showUserCommands = 0;
    ipTrace(kTraceLevelG, kPass2, "No user commands will be shown.");
  } else if (rest == "I") {
    config.showInternalCommands = 1;
    ipTrace(kTraceLevelG, kPass2, "Show internal commands enabled.");
  } else if (rest == "A") {
    config.showUserCommands = config.showInternalCommands = 1;
    ipTrace(kTraceLevelG, kPass2, "Show user and internal commands enabled.");
  } else {
    return reportError(kPass2, kIncorrectSyntax, option, kSyntax);
  }
  return true;
}

// A word spelt with the letter S or E: STOP and EXIT end the program, SERVER ends the pass.
enum class Word { kServer, kOther };
Word stopWord(const Option& option) {
  const std::string word = option.letter + merl::upperCased(std::string(option.rest));
  if (word == "STOP" || word == "EXIT") {
    TcpPostQuit();
    merl::daemon::endDaemonProcess(0);
  }
  return word == "SERVER" ? Word::kServer : Word::kOther;
}

// Overwrites the values of the options S=, U=, Y= and Z= with zero bytes, so that each shows its
// name alone ("-Z").
void wipeRequiredValues(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const Option option = parseOption(argv[i] ? argv[i] : "");
    if (requiredOption(option) && !option.rest.empty() && option.rest[0] == '=')
      explicit_bzero(argv[i] + 2, option.rest.size());
  }
}

// The second pass, which leaves the arguments as they are.
int takeOptions(int argc, char** argv) {
  ipTrace(kTraceLevelG, kPass2, "Starting.");
  for (int i = 1; i < argc; ++i) {
    const Option option = parseOption(argv[i] ? argv[i] : "");
    const auto isSwitch = [&](const Switch& s) { return s.letter == option.letter; };
    if (const auto* s = std::find_if(std::begin(kSwitches), std::end(kSwitches), isSwitch);
        s != std::end(kSwitches)) {
      const int on = onOff(option.rest);
      if (on < 0) return reportError(kPass2, kIncorrectSyntax, option, kSyntax);
      tcpDaemonConfig.*s->field = on;
      ipTrace(kTraceLevelG, kPass2, on ? s->on : s->off);
      continue;
    }
    if (option.letter == 'S' && (option.rest.empty() || option.rest[0] != '=')) {
      if (stopWord(option) == Word::kServer) return 1;
      return reportError(kPass2, kIncorrectSyntax, option, kSyntax);
    }
    if (const Required* required = requiredOption(option)) {
      if (!requiredValue(option, *required)) return 0;
      continue;
    }
    switch (option.letter) {
      case 'P':
        if (!portValue(option)) return 0;
        continue;
      case 'R':
        if (!showCommands(option)) return 0;
        continue;
      case 'F':
        if (!valuesFile(option)) return 0;
        continue;
      case 'E':
        stopWord(option);
        return reportError(kPass2, kIncorrectSyntax, option, kSyntax);
      case 'T':
      case 'C':
        continue;  // the first pass's
      default:
        return reportError(kPass2, kUnknownOption, option, "Unknown option '%s'.");
    }
  }
  return 1;
}

}  // namespace

int TcpProcessTraceArgs(int argc, char** argv) {
  tcpDaemonConfig = TcpDaemonConfig{};
  for (int i = 1; i < argc; ++i) {
    const Option option = parseOption(argv[i] ? argv[i] : "");
    if ((option.letter == 'T' || option.letter == 'C') && !traceOption(option)) return 0;
  }
  return 1;
}

int TcpProcessCmdLineArgs(int argc, char** argv) {
  const int taken = takeOptions(argc, argv);
  // The values now stand in tcpDaemonConfig alone: the copy of the arguments loses them.
  wipeRequiredValues(argc, argv);
  return taken;
}

namespace merl::daemon {

PrivateArguments::PrivateArguments(int argc, char** argv) : texts_(argv, argv + argc) {
  for (std::string& text : texts_) pointers_.push_back(text.data());
  pointers_.push_back(nullptr);
  wipeRequiredValues(argc, argv);
}

}  // namespace merl::daemon
