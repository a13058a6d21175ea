#include "daemon/diagnostics/ip_error.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>

#include "daemon/diagnostics/standard_output.h"
#include "daemon/diagnostics/trace.h"
#include "platform/net/winsock_error.h"

namespace {

struct SocketErrorText {
  int code;
  const char* text;
};

constexpr SocketErrorText kSocketErrorTexts[] = {
    {10004, "Interrupted system call"},
    {10009, "Bad file number"},
    {10013, "Permission denied"},
    {10014, "Bad address"},
    {10022, "Invalid argument"},
    {10024, "Too many open files"},
    {10035, "Operation would block"},
    {10036, "Operation now in progress"},
    {10037, "Operation already in progress"},
    {10038, "Socket operation on non-socket"},
    {10039, "Destination address required"},
    {10040, "Message too long"},
    {10041, "Protocol wrong type for socket"},
    {10042, "Protocol not available"},
    {10043, "Protocol not supported"},
    {10044, "Socket type not supported"},
    {10045, "Operation not supported on socket"},
    {10046, "Protocol family not supported"},
    {10047, "Address family not supported by protocol family"},
    {10048, "Port address already in use"},
    {10049, "Can't assign requested address"},
    {10050, "Network is down"},
    {10051, "Network is unreachable"},
    {10052, "Network dropped connection on reset"},
    {10053, "Software caused connection abort"},
    {10054, "Connection reset by peer"},
    {10055, "No buffer space available"},
    {10056, "Socket is already connected"},
    {10057, "Socket is not connected"},
    {10058, "Can't send after socket shutdown"},
    {10059, "Too many references: can't splice"},
    {10060, "Connection timed out"},
    {10061, "Connection refused"},
    {10062, "Too many levels of symbolic links"},
    {10063, "File name too long"},
    {10064, "Host is down"},
    {10065, "No route to host"},
    {10066, "Directory not empty"},
};
static_assert(std::is_sorted(std::begin(kSocketErrorTexts), std::end(kSocketErrorTexts),
                             [](const SocketErrorText& a, const SocketErrorText& b) {
                               return a.code < b.code;
                             }));

thread_local int lastSocketError = 0;

const char* socketErrorText(int code) {
  const auto* end = std::end(kSocketErrorTexts);
  const auto* it =
      std::lower_bound(std::begin(kSocketErrorTexts), end, code,
                       [](const SocketErrorText& entry, int key) { return entry.code < key; });
  return it != end && it->code == code ? it->text : "Unknown error";
}

void printReport(const char* text, const char* errorName, const char* label) {
  std::string report = "Error: ";
  report += text;
  report += "\nThe error name is ";
  report += errorName;
  report += ", function name is ";
  report += label ? label : "";
  report += ".\n";
  merl::daemon::writeStandardOutput(report);
}

}  // namespace

int ipLogError(int errorClass, const char* label, const char* text) {
  ipTraceEntry("ipLogError");
  switch (errorClass) {
    case kErrTcpIp: {
      std::string tcpText;
      int code = 0;
      ipGetTcpError(tcpText, code);
      char errorName[32];
      std::snprintf(errorName, sizeof errorName, "ERR_TCPIP (%d)", code);
      printReport(tcpText.c_str(), errorName, label);
      return code;
    }
    case kErrTcpOther:
      printReport(text ? text : "???", "ERR_TCPOTHER", label);
      return 0;
    case kErrSystem:
      printReport(text ? text : "???", "ERR_SYSTEM", label);
      return 0;
    case kErrNoHost:
      merl::daemon::writeStandardOutput(std::string("Error: Remote location '") +
                                        (text ? text : "") + "' not found.\n");
      return 0;
    default:
      ipTrace(kTraceLevelL, "ipLogError", "Incorrect error type.");
      return 0;
  }
}

void ipGetTcpError(std::string& text, int& code) {
  code = lastSocketError;
  text = socketErrorText(code);
}

namespace merl::daemon {

int recordSocketError(int errnoValue) {
  lastSocketError = merl::net::winsockError(errnoValue);
  return lastSocketError;
}

void setLastSocketError(int code) { lastSocketError = code; }

}  // namespace merl::daemon
