#include "daemon/feedback/feedback_connection.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include "daemon/diagnostics/error_messages.h"
#include "daemon/diagnostics/trace.h"
#include "daemon/feedback/command_runner.h"
#include "daemon/feedback/white_space.h"
#include "daemon/process/daemon_config.h"
#include "daemon/tcp/framing.h"
#include "daemon/text/code_page_converter.h"
#include "platform/text/ascii_case.h"
#include "platform/base/merl_home.h"
#include "utility/environment/util_env.h"

namespace {

constexpr int kNoMemory = 21;
constexpr int kReceiveFailed = 29;
constexpr char kLocalMarker[] = "<LOCAL>";
constexpr std::size_t kLocalMarkerLength = sizeof kLocalMarker - 1;
constexpr int kErrorNotification = 2116;
constexpr int kNotification = 2135;

using Record = std::array<unsigned char, kFeedbackRecordMax>;

// Host text converted to the PC's code page into a text of its own: the conversion may double
// the text, and the text ends at the first zero byte and at `limit` bytes.
std::string convertFromHost(CcsidConverter* converter, const unsigned char* bytes, int length,
                            std::size_t limit) {
  std::vector<unsigned char> converted(2 * static_cast<std::size_t>(std::max(length, 0)));
  // A failed conversion leaves what it converted; the record goes on with that.
  merl::daemon::CvtConvert(converter, bytes, converted.data(), &length, 0);
  const auto end = std::find(converted.begin(), converted.begin() + std::max(length, 0), 0);
  return std::string(converted.begin(), end).substr(0, limit);
}

void receiveFailed(IpConv* conv, const std::string& alias, const char* format) {
  TcpErrorRecord error{};
  ipGetConvName(conv, error.text1, error.text1 + kConvNameSize);
  std::strncpy(error.text2, alias.c_str(), sizeof error.text2 - 1);
  ipGetConvError(conv, &error.errorClass, &error.errorNumber);
  TcpShowError(kReceiveFailed, error);
  ipTracef(kTraceLevelG, "AckMain", format, error.text1, error.errorClass, error.errorNumber);
}

// The list file: a fresh file in the MERLTMPDIR directory (MERL_HOME when that is set empty).
void openListFile(ACKINFO& info) {
  char directory[4096] = {};
  try {
    if (UtilGetTmpDir(directory, sizeof directory) != 0) directory[0] = '\0';
  } catch (...) {
    directory[0] = '\0';  // an unreadable settings store: the default place
  }
  std::string name =
      (*directory ? std::string(directory) : merl::merlHome().string()) + "/merlackXXXXXX";
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return;
  info.listFile.reset(::fdopen(fd, "w"));
  if (!info.listFile) {
    ::close(fd);
    return;
  }
  info.listFileName = name;
}

void writeListLine(ACKINFO& info, const std::string& line) {
  if (info.listFile) std::fprintf(info.listFile.get(), "%s\n", line.c_str());
}

bool isMessage(const std::string& record) {
  return !record.empty() && (record[0] == '>' || record[0] == ')');
}

bool isLocalRecord(std::string_view record) {
  return merl::equalsIgnoringAsciiCase(record.substr(0, kLocalMarkerLength), kLocalMarker);
}

// The command that has KTXWLX40 hand the editor extension "MERL D alias" with two more texts.
AckCommand shellLogCommand(const std::string& alias) {
  AckCommand command;
  command.word("KTXWLX40").word("/MERL").word("/C").word("MERL").word("D").word(alias);
  return command;
}

// The stream after the first record, up to the empty record: false when a record could not be
// received.
bool processRecords(IpConv* conv, ACKINFO& info, CcsidConverter* converter) {
  Record record;
  for (;;) {
    record.fill(0);
    int length = 0, flag = 0;
    if (!ipGet(conv, record.data(), static_cast<int>(record.size()), &length, &flag)) {
      receiveFailed(conv, info.alias, "Receive of feedback data from %s failed (%d-%d).");
      return false;
    }
    ipGetPutReset(conv);
    if (length == 0) return true;
    AckHandleRecord(&info, convertFromHost(converter, record.data(), length, kFeedbackRecordMax));
  }
}

}  // namespace

void TcpACKServer(std::unique_ptr<TcpConnectionArgs> args) {
  constexpr char kFunction[] = "TcpACKServer";
  ipTrace(kTraceLevelG, kFunction, "Starting.");
  TakenConnection connection = takeConnectionArgs(std::move(args));
  IpConv* conv = connection.conv.get();
  ipGetPutReset(conv);
  std::unique_ptr<ACKINFO> info(new (std::nothrow) ACKINFO{});
  if (!info) {
    TcpErrorRecord error{};
    std::strncpy(error.text2, "ACKINFO", sizeof error.text2 - 1);
    TcpShowError(kNoMemory, error);
    ipTrace(kTraceLevelG, kFunction, "Unable to allocate memory for ACK/feedback info.");
    ipServerEndClient(conv);
    return;
  }
  ipTrace(kTraceLevelG, kFunction,
          AckMain(conv, info.get()) ? "ACK/feedback processing completed normally."
                                    : "ACK/feedback processing failed.");
  info.reset();
  ipServerEndClient(conv);
  ipTrace(kTraceLevelG, kFunction, "ACK/feedback thread has ended.");
}

int AckMain(IpConv* conv, ACKINFO* info) {
  constexpr char kFunction[] = "AckMain";
  ipTrace(kTraceLevelG, kFunction, "Starting.");
  Record record{};
  int length = 0, flag = 0;
  if (!ipGet(conv, record.data(), static_cast<int>(record.size()), &length, &flag)) {
    receiveFailed(conv, "", "Receive of initial feedback data from %s failed (%d-%d).");
    return 0;
  }
  if (length == 0) {
    ipTrace(kTraceLevelG, kFunction, "First feedback record is empty.");
    return 0;
  }
  ipGetPutReset(conv);
  // The CCSID is binary, never converted; bytes the record did not bring are zero.
  info->hostCcsid = static_cast<std::uint16_t>(record[0] << 8 | record[1]);
  const auto hostCcsid = static_cast<std::int16_t>(info->hostCcsid);
  CcsidConverter* converter = merl::daemon::feedbackConverter(hostCcsid);
  if (converter == nullptr) return 0;

  // The notify character and the alias, up to the first zero byte the record brought.
  const auto received = record.begin() + length;
  const auto textEnd = record.begin() + std::min(length, 2);
  const auto zero = std::find(textEnd, received, 0);
  const std::string text =
      convertFromHost(converter, &*textEnd, static_cast<int>(zero - textEnd), kFeedbackRecordMax);
  info->notify = !text.empty() && text[0] == 'Y' ? 1 : 0;
  info->alias = text.size() > 1 ? text.substr(1, kFeedbackAliasMax) : "";
  ipTracef(kTraceLevelG, kFunction, "Host codepage is %d.", hostCcsid);
  ipTracef(kTraceLevelG, kFunction, "Notify flag is %d.", info->notify);
  ipTracef(kTraceLevelG, kFunction, "Alias name is %s.", info->alias.c_str());

  if (!processRecords(conv, *info, converter)) return 0;
  AckEndActions(info);
  return 1;
}

void AckHandleRecord(ACKINFO* info, std::string record) {
  info->record = std::move(record);
  AckProcessRecordData(info, static_cast<int>(info->record.size()));
  // A "<LOCAL>" record runs its own command, once: the texts of earlier ones, which the list
  // file shows joined, ran with their own records.
  if (isLocalRecord(info->record)) {
    const std::string own = info->record.substr(kLocalMarkerLength);
    info->run(AckCommand::fromLine(own.substr(std::min(own.find_first_not_of(' '), own.size()))),
              tcpDaemonConfig.showUserCommands);
  } else if (!info->localCommand && isMessage(info->record) && info->notify &&
             info->notification.empty()) {
    info->notification = info->record.substr(1);
  }
}

void AckEndActions(ACKINFO* info) {
  const std::int32_t announce = tcpDaemonConfig.showInternalCommands;
  if (info->listFile) {
    info->listFile.reset();
    info->run(shellLogCommand(info->alias).quoted(" ").word(info->listFileName), announce);
  }
  if (!info->localCommand && !info->notification.empty()) {
    const int number = info->errorSeen ? kErrorNotification : kNotification;
    AckCommand notification;
    notification.word("KTXCMSGP").word("KTXCACK").word("HSRV").word(std::to_string(number));
    info->run(notification.quoted(info->alias).quoted(info->notification), announce);
  }
  if (!info->afterCommand.argv.empty()) info->run(info->afterCommand, announce);
}

int AckProcessRecordData(ACKINFO* info, int length) {
  constexpr char kFunction[] = "AckProcessRecordData";
  ipTrace(kTraceLevelG, kFunction, "Starting.");
  std::string& record = info->record;
  record.resize(std::min(record.size(), static_cast<std::size_t>(std::max(length, 0))));
  merl::daemon::stripWhiteSpace(record);
  if (!info->listFile) openListFile(*info);

  if (isLocalRecord(record)) {
    info->text = (info->text + record.substr(kLocalMarkerLength)).substr(0, kFeedbackTextMax);
    info->localCommand = 1;
    writeListLine(*info, info->text);
    ipTrace(kTraceLevelG, kFunction, "Run local command requested.");
    return 1;
  }
  const char first = record.empty() ? '\0' : record[0];
  const std::string rest = record.substr(std::min<std::size_t>(1, record.size()));
  switch (first) {
    case '%':
      info->afterCommand = AckCommand{}
                               .word("KTXWLX40")
                               .word("/MERL")
                               .quoted("<" + info->alias + ">" + rest)
                               .word("/E");
      return 1;
    case '*':
      info->lastKind = kAckKindList;
      break;
    case '>':
      info->errorSeen = 1;
      info->lastKind = kAckKindMessage;
      break;
    case ')':
      info->lastKind = kAckKindMessage;
      break;
    case '<':
      info->lastKind = kAckKindAngle;
      break;
    default:
      info->lastKind = kAckKindOther;
      break;
  }
  if (info->lastKind == kAckKindMessage) {
    std::string message = rest.substr(0, kFeedbackMessageMax);
    merl::daemon::stripWhiteSpace(message);
    info->run(shellLogCommand(info->alias).quoted(message).quoted(" "),
              tcpDaemonConfig.showInternalCommands);
  } else {
    writeListLine(*info, rest);
  }
  return 1;
}
