#include "daemon/host_server/host_handshake.h"

#include <cstring>
#include <string>

#include "daemon/diagnostics/error_messages.h"
#include "daemon/diagnostics/trace.h"
#include "daemon/process/daemon_config.h"
#include "daemon/tcp/framing.h"
#include "daemon/text/host_text.h"
#include "platform/text/ansi_code_page.h"

namespace {

constexpr char kFunction[] = "SrvInitialHandshake";
constexpr std::size_t kAddressOffset = 128;  // the client's address within text1
constexpr char kDebuggerSuffix[] = "DEWD";

// Error types.
constexpr int kReceiveFailed = 23;
constexpr int kBadHandshake = 24;

void hostField(char (&target)[kHostRecordText], const unsigned char* handshake,
               std::size_t offset, int length) {
  char text[kHostRecordText + 1] = {};
  ipCvtHostField(text, handshake + offset, length);
  std::memcpy(target, text, sizeof target);
  target[sizeof target - 1] = '\0';
}

// Receives the handshake into `buffer` (cleared first). A record longer than the buffer is read
// to its end, so that the next record starts where the job's does; only its first bytes count.
bool receiveHandshake(IpConv* conv, unsigned char (&buffer)[kHandshakeMax], int& length) {
  std::memset(buffer, 0, sizeof buffer);
  int flag = 0;
  if (!ipGet(conv, buffer, sizeof buffer, &length, &flag)) return false;
  unsigned char rest[kHandshakeMax];
  int more = 0;
  while (flag != kIpLast)
    if (!ipGet(conv, rest, sizeof rest, &more, &flag)) return false;
  return true;
}

// Makes the debugger block under the record's block name; the record keeps the mapping.
void makeDebuggerBlock(HostServerRecord& record, const char* jobName, const char* clientName) {
  std::error_code ec;
  auto mapping = merl::named::NamedFileMapping::create(record.debuggerBlockName,
                                                       kDebuggerBlockSize, ec);
  if (ec) {
    ipTracef(kTraceLevelG, kFunction, "CreateFM '%s' for MERLDBG failed.",
             record.debuggerBlockName);
    return;
  }
  auto view = mapping.mapView(ec);
  if (ec || view.size() < kDebuggerBlockSize) {
    ipTracef(kTraceLevelG, kFunction, "MapVOF '%s' for MERLDBG failed.",
             record.debuggerBlockName);
    return;  // the mapping closes with `mapping`: no handle is kept
  }
  auto* bytes = reinterpret_cast<char*>(view.data());
  std::memset(bytes, 0, kDebuggerBlockSize);
  std::memcpy(bytes, jobName, kJobNameLength);
  std::strncpy(bytes + kDebuggerClientName, clientName,
               kDebuggerBlockSize - kDebuggerClientName - 1);
  view.close();
  record.debuggerBlock = std::move(mapping);
  ipTracef(kTraceLevelG, kFunction, "MERLDBG shared memory %s created.", record.debuggerBlockName);
}

}  // namespace

namespace merl::daemon {

void decodeHandshake(const unsigned char (&handshake)[kHandshakeMax], int length,
                     HostServerRecord& record, char (&jobName)[kJobNameLength + 1]) {
  record.handshakeLength = length;
  ipTracef(kTraceLevelG, kFunction, "Handshake contains %d bytes of data.", length);

  record.hostCcsid = (handshake[kHsCcsid] << 8) | handshake[kHsCcsid + 1];
  record.pcCodePage = static_cast<std::int32_t>(merl::ansiCodePage());
  record.dbcs = dbcsFlag(static_cast<std::uint32_t>(record.pcCodePage),
                         static_cast<std::uint32_t>(record.hostCcsid));
  record.interactive = handshake[kHsInteractive] != 0 ? 1 : 0;
  record.hostRelease = SrvDecodeHostVersion(handshake + kHsRelease);

  // Each field is its first word, upper-cased, within its width.
  hostField(record.serverName, handshake, kHsServerName, 8);
  hostField(record.serverType, handshake, kHsServerType, 3);
  hostField(record.hostUser, handshake, kHsHostUser, 10);
  hostField(record.hostSerial, handshake, kHsSerial, 16);

  std::memcpy(jobName, handshake + kHsJobName, kJobNameLength);
  ipEbcdicToAscii(reinterpret_cast<unsigned char*>(jobName), kJobNameLength);
  jobName[kJobNameLength] = '\0';

  char stamps[3][kPtfTextSize];
  for (int i = 0; i < 3; ++i) {
    SrvDecodePtfStamp(record.ptfStamps[i], handshake + kHsPtfStamps[i]);
    SrvFormatPtfStamp(stamps[i], record.ptfStamps[i]);
  }

  ipTracef(kTraceLevelG, kFunction, "Server name is '%s'.", record.serverName);
  ipTracef(kTraceLevelG, kFunction, "Server type is '%s'.", record.serverType);
  ipTracef(kTraceLevelG, kFunction, "Host user ID is '%s'.", record.hostUser);
  ipTracef(kTraceLevelG, kFunction, "Host serial number is '%s'.", record.hostSerial);
  ipTracef(kTraceLevelG, kFunction, "Host code page is %03d.", record.hostCcsid);
  ipTracef(kTraceLevelG, kFunction, "PC code page is %03d.", record.pcCodePage);
  ipTracef(kTraceLevelG, kFunction, "DBCS flag is %d.", record.dbcs);
  ipTracef(kTraceLevelG, kFunction, "Interactive host session: %s.",
           record.interactive ? "Yes" : "No");
  ipTracef(kTraceLevelG, kFunction, "Host handshake version is %s.",
           hostReleaseText(record.hostRelease));
  for (int i = 0; i < 3; ++i)
    ipTracef(kTraceLevelG, kFunction, "PTF time stamp #%d is %s.", i + 1, stamps[i]);
  ipTracef(kTraceLevelG, kFunction, "Qualified job name is '%s'.", jobName);
}

}  // namespace merl::daemon

int SrvInitialHandshake(IpConv* conv, HostServerRecord* record) {
  ipTrace(kTraceLevelG, kFunction, "Starting.");
  if (record == nullptr) return 0;
  TcpErrorRecord error{};
  ipGetConvName(conv, error.text1, error.text1 + kAddressOffset);
  const std::string clientName = error.text1;

  unsigned char handshake[kHandshakeMax];
  int length = 0;
  const bool received = receiveHandshake(conv, handshake, length);
  if (!received) {
    ipGetConvError(conv, &error.errorClass, &error.errorNumber);
    TcpShowError(kReceiveFailed, error);
    ipTrace(kTraceLevelG, kFunction, "Unable to receive MERL handshake message.");
    return 0;
  }
  if (tcpDaemonConfig.dumpTrace && length >= 1) {
    ipTraceDump(kFunction, "Handshake data-ebcdic", handshake, static_cast<std::uint16_t>(length));
    unsigned char ascii[kHandshakeMax];
    std::memcpy(ascii, handshake, sizeof ascii);
    ipEbcdicToAscii(ascii, length);
    ipTraceDump(kFunction, "Handshake data-ascii", ascii, static_cast<std::uint16_t>(length));
  }
  ipGetPutReset(conv);
  if (length == 0) {
    TcpShowError(kBadHandshake, error);
    ipTrace(kTraceLevelG, kFunction, "Handshake contains no data.");
    return 0;
  }
  char jobName[kJobNameLength + 1];
  merl::daemon::decodeHandshake(handshake, length, *record, jobName);
  if (record->hostRelease == 0 || record->hostRelease == 1) {
    TcpShowError(kBadHandshake, error);
    ipTrace(kTraceLevelG, kFunction, "Unsupported host server version.");
    return 0;
  }

  // The server name has at most 8 characters: the block name always fits.
  const std::string blockName = std::string(record->serverName) + kDebuggerSuffix;
  std::memcpy(record->debuggerBlockName, blockName.c_str(), blockName.size() + 1);
  if (jobName[0] != '\0') makeDebuggerBlock(*record, jobName, clientName.c_str());
  ipTrace(kTraceLevelG, kFunction, "Handshake done.");
  return 1;
}
