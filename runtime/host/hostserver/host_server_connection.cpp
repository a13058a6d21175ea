#include "runtime/host/hostserver/host_server_connection.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "common/credential_mapping.h"
#include "common/host_ports.h"
#include "platform/named/named_file_mapping.h"
#include "platform/net/hosts_file.h"
#include "platform/ui/logon_prompt.h"
#include "runtime/datastream/hostserver/call_program_streams.h"
#include "runtime/datastream/hostserver/host_password_encryptor.h"
#include "runtime/datastream/hostserver/host_server_header.h"
#include "runtime/datastream/hostserver/host_text.h"
#include "runtime/datastream/hostserver/remote_command_streams.h"
#include "runtime/datastream/hostserver/secure_wipe.h"
#include "runtime/datastream/hostserver/signon_replies.h"
#include "runtime/datastream/hostserver/signon_requests.h"
#include "runtime/host/api/export_frame.h"
#include "runtime/host/frame/ddm_global.h"
#include "runtime/host/frame/error_log.h"
#include "runtime/host/frame/message_text.h"
#include "runtime/host/frame/object_folder.h"
#include "runtime/host/frame/wvcc_exceptions.h"
#include "runtime/host/hostserver/change_password_dialog.h"
#include "runtime/host/hostserver/connection_texts.h"
#include "runtime/host/security/security_manager.h"
#include "runtime/host/translation/translation_manager.h"

namespace {

using merl::host::kRemoteCommandServerPort;
using merl::host::kSignonServerPort;

// Sign-on values travel in this CCSID whatever the host's own.
constexpr U2 kSignonCcsid = 500;
constexpr std::size_t kFieldLength = merl::host::kCredentialFieldLength;
constexpr U2 kUnknownCcsid = 65535;

// Results of startServer.
constexpr int kSignedOn = 0;
constexpr int kPasswordExpired = 1;
constexpr int kSignonRefused = 2;
constexpr int kOtherRefusal = 3;

// Results of changePassword.
constexpr int kPasswordDeclined = 1;
constexpr int kPasswordChanged = 2;

constexpr U2 kPasswordRefusedPrimary = 3;
constexpr unsigned long kChangeRefusedText = 5888;
constexpr unsigned long kChangeQuestionText = 5701;

constexpr unsigned long kSignonFailedMessage = 205;
constexpr unsigned long kAttributesFailedMessage = 206;
constexpr unsigned long kJobInformationMessage = 209;

// The conversation layer's own refusals of a request, made before anything is written.
constexpr int kRequestTooLong = 4;
constexpr int kNoRequestBuffer = 5;

// The socket code that is not worth a message box: a socket the library had already given up.
constexpr int kQuietCode = 22;

// Made in the current directory before every start-server attempt; what looks for it is outside
// this library. Once made, it is removed after the sign-on, and when the sign-on fails or is
// cancelled.
class SignonMarker {
 public:
  SignonMarker() = default;
  SignonMarker(const SignonMarker&) = delete;
  SignonMarker& operator=(const SignonMarker&) = delete;
  ~SignonMarker() { remove(); }

  // A failure to make it does not stop the sign-on.
  void make() {
    std::ofstream(kFile, std::ios::app);
    made_ = true;
  }
  void remove() {
    std::error_code ignored;
    if (made_) std::filesystem::remove(kFile, ignored);
    made_ = false;
  }

 private:
  static constexpr const char* kFile = "_tmp_.txt";
  bool made_ = false;
};

constexpr const char* kConnectFailure =
    "Error return code '%i' received when connecting to host '%s' port '%i'.";
constexpr const char* kReconnectFailure =
    "Error return code '%i' received when reconnecting to host '%s' port '%i'.";

std::string detail(const char* format, ...) __attribute__((format(printf, 1, 2)));

std::string detail(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
  std::vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  return text;
}

const unsigned char* bytes(const std::string& text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

void logException(const IException& exception) {
  if (ErrorLog* log = DdmGlobal::errorLog()) log->logException(exception);
}

// Runs one step of the sign-on that answers every exception with 3, as a refusal: an
// IException is logged first.
template <class Step>
int refusingOnException(Step&& step) noexcept {
  try {
    return step();
  } catch (const IException& exception) {
    logException(exception);
  } catch (...) {
  }
  return kOtherRefusal;
}

// `text` with each apostrophe doubled: inside a quoted CL value it stays one character.
std::string quotedValue(const std::string& text) {
  std::string quoted;
  for (char c : text) {
    quoted += c;
    if (c == '\'') quoted += '\'';
  }
  return quoted;
}

}  // namespace

// The 10-byte host-form values of one start-server attempt; wiped when they go.
struct HostServerConnection::SignonValues {
  std::string userId;
  std::string password;
  SignonValues(std::string hostUserId, std::string hostPassword)
      : userId(std::move(hostUserId)), password(std::move(hostPassword)) {}
  SignonValues(const SignonValues&) = delete;
  SignonValues& operator=(const SignonValues&) = delete;
  ~SignonValues() {
    secureWipe(userId);
    secureWipe(password);
  }
};

HostServerConnection::HostServerConnection(const char* systemName)
    : Conversation(systemName), systemName_(systemName ? systemName : "") {
  try {
    Credentials credentials;
    findCredentials(credentials);
    signOn(credentials, kConnectFailure);
  } catch (...) {
    // The object is not made, so its destructor will not run: the socket goes now.
    endTcp();
    throw;
  }
}

HostServerConnection::~HostServerConnection() {
  {
    auto exchange = lockExchange();
    if (socketHandle() >= 0) {
      GenericHostServerRequest end(hostserver::kRemoteCommandServer,
                                   hostserver::kEndRemoteCommandServer);
      sendTcp(end);  // the session ends either way
    }
    endTcp();
  }
  if (savePassword_ && !changedPassword_.empty()) saveChangedPassword();
  secureWipe(changedPassword_);
}

void HostServerConnection::findCredentials(Credentials& credentials) {
  if (readCredentialMapping(systemName_, credentials.userId, credentials.password)) return;
  wvcc::requireSecurityManager()->RequestUidPwd(systemName_, credentials.userId,
                                                credentials.password);
}

int HostServerConnection::readCredentialMapping(const std::string& systemName, std::string& userId,
                                                std::string& password) {
  using namespace merl::host;
  wvcc::requireObjectFolder();
  std::error_code ec;
  merl::named::NamedFileMapping mapping = merl::named::NamedFileMapping::open(systemName, ec);
  if (ec) return 0;
  merl::named::MappedView view = mapping.mapView(ec);
  // A mapping smaller than the layout is not one written for a sign-on.
  if (ec || view.size() < kCredentialMappingSize) return 0;
  const char* start = reinterpret_cast<const char*>(view.data());
  // The text ends at its zero byte, and never goes past the two fields.
  const std::size_t length = ::strnlen(start, 2 * kCredentialFieldLength);
  std::string text(start, length);
  text.resize(2 * kCredentialFieldLength, ' ');
  userId = text.substr(kCredentialUserIdOffset, kCredentialFieldLength);
  password = text.substr(kCredentialPasswordOffset, kCredentialFieldLength);
  secureWipe(text);
  return 1;
}

HostServerConnection::SignonValues HostServerConnection::prepareCredentials(
    const Credentials& credentials) const {
  Credentials used;
  used.userId = credentials.userId;
  used.password = credentials.password;
  // What the user entered at the last prompt takes the place of what was found, but only when
  // it was entered for this system: another host's password must never be sent here.
  if (auto entered = SecurityManager::tempLogonFor(systemName_)) {
    if (!entered->userId.empty() && entered->userId != used.userId) used.userId = entered->userId;
    if (!entered->password.empty() && entered->password != used.password)
      used.password = entered->password;
    secureWipe(entered->password);
  }
  // Blank-padded or cut to 10, upper-cased, in the sign-on CCSID.
  auto hostForm = [](std::string& text) {
    text.resize(kFieldLength, ' ');
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return hostserver::toHostField(text, kSignonCcsid, kFieldLength);
  };
  return SignonValues(hostForm(used.userId), hostForm(used.password));
}

void HostServerConnection::signOn(Credentials& credentials, const char* connectFailure) {
  SignonMarker marker;
  for (;;) {
    if (const int code = connectTcp(systemName_, kRemoteCommandServerPort); code != 0)
      reportError(code, detail(connectFailure, code, systemName_.c_str(),
                               portUsed(kRemoteCommandServerPort)));
    const SignonValues values = prepareCredentials(credentials);
    marker.make();
    const int result = startServer(values.userId, values.password);
    if (result == kSignedOn) break;
    endTcp();
    if (result == kPasswordExpired) {
      Credentials changed;
      if (changePassword(credentials.userId, credentials.password, changed.password) ==
          kPasswordChanged) {
        credentials.password = changed.password;
        // The new password is recorded for this system only: as its last logon, and in its
        // working entry, which answers once the last logon is for another system.
        SecurityManager::setTempLogon(credentials.userId, changed.password, systemName_);
        wvcc::requireSecurityManager()->setUserPwd(systemName_, credentials.userId,
                                                   changed.password);
        // Exactly these are saved if the user asked for it: never the expired password.
        changedUserId_ = credentials.userId;
        changedPassword_ = changed.password;
        continue;
      }
      wvcc::requireSecurityManager()->retryRequestUidPwd(systemName_, credentials.userId,
                                                         credentials.password);
    } else if (result == kSignonRefused) {
      wvcc::requireSecurityManager()->retryRequestUidPwd(systemName_, credentials.userId,
                                                         credentials.password);
    } else {
      const std::string text =
          wvcc::logMessageText(kSignonFailedMessage, std::to_string(result).c_str());
      throw located(WvccCommException(text, kSignonFailedMessage));
    }
  }
  marker.remove();

  U2 serverCcsid = serverCcsid_;
  int code = exchangeAttributes(&serverCcsid);
  if (code == 0) {
    serverCcsid_ = serverCcsid;
    U2 jobCcsid = jobCcsid_;
    code = retrieveJobCcsid(&jobCcsid);
    if (code == 0) jobCcsid_ = jobCcsid == kUnknownCcsid ? serverCcsid : jobCcsid;
  }
  if (code != 0) {
    const std::string text =
        wvcc::logMessageText(kAttributesFailedMessage, std::to_string(code).c_str());
    throw located(WvccCommException(text, kAttributesFailedMessage));
  }
}

int HostServerConnection::portUsed(int port) const {
  return static_cast<int>(merl::net::systemPort(systemName_, port));
}

void HostServerConnection::reconnect() {
  auto exchange = lockExchange();
  Credentials credentials;
  findCredentials(credentials);
  signOn(credentials, kReconnectFailure);
  markRestored();
}

void HostServerConnection::exchange(DsItem& request, DsItem& reply, const char* sendFailure,
                                    const char* receiveFailure, int port) {
  // A detail format that does not name the port leaves it unused.
  if (const int code = sendTcp(request); code != 0)
    reportError(code, detail(sendFailure, code, systemName_.c_str(), portUsed(port)));
  if (const int code = receiveTcp(reply, 0, false); code != 0)
    reportError(code, detail(receiveFailure, code, systemName_.c_str(), portUsed(port)));
}

int HostServerConnection::startServer(const std::string& userId, const std::string& password) {
  return refusingOnException([&] {
    HostPasswordEncryptor encryptor;
    encryptor.setCredentials(bytes(userId), bytes(password));
    ExchangeRandomSeedsRequest seedsRequest(encryptor.generateClientSeed(),
                                            hostserver::kRemoteCommandServer);
    ExchangeRandomSeedsReply seedsReply;
    int code = sendTcp(seedsRequest);
    if (code == 0) code = receiveTcp(seedsReply, 0, false);
    // Without a seed there is no sign-on. This is a refusal like any other, never an expired
    // password: a network failure must not lead to a password change.
    if (code != 0 || seedsReply.returnCode() != 0) return kOtherRefusal;
    encryptor.setServerSeed(seedsReply.serverSeed());

    StartServerRequest startRequest(bytes(userId), encryptor.encryptPassword(),
                                    hostserver::kRemoteCommandServer);
    StartServerReply startReply;
    exchange(startRequest, startReply,
             "Error return code '%i' received when sending Start Server Request to host '%s'",
             "Error return code '%i' received when receiving Start Server Reply from host '%s'",
             kRemoteCommandServerPort);
    return startReply.returnCode();
  });
}

int HostServerConnection::exchangeAttributes(U2* serverCcsid) {
  return refusingOnException([&] {
    RemoteCommandExchangeAttributesRequest request;
    RemoteCommandExchangeAttributesReply reply;
    exchange(request, reply,
             "Error return code '%i' received when sending Exchange Attribute request to host "
             "'%s'",
             "Error return code '%i' received when receiving Exchange Attribute reply from host "
             "'%s'",
             kRemoteCommandServerPort);
    *serverCcsid = static_cast<U2>(reply.serverCcsid());
    hostVersion_ = reply.serverVersion();
    return 0;
  });
}

int HostServerConnection::retrieveJobCcsid(U2* jobCcsid) {
  return refusingOnException([&]() -> int {
    RetrieveJobInfoRequest request(serverCcsid_);
    RetrieveJobInfoReply reply;
    int code = sendTcp(request);
    if (code == 0) code = receiveTcp(reply, 0, false);
    if (code != 0) return 1;
    if (const U2 returnCode = reply.returnCode(); returnCode != 0) {
      wvcc::logMessageText(kJobInformationMessage, std::to_string(returnCode).c_str());
      return returnCode;
    }
    *jobCcsid = static_cast<U2>(reply.jobCcsid());
    return 0;
  });
}

int HostServerConnection::changePassword(const std::string& userId, const std::string& password,
                                         std::string& newPassword) {
  const auto prompt = merl::ui::logonPrompt();
  const std::string question =
      wvcc::fillPlaceholders(wvcc::connectionText(kChangeQuestionText), {userId, systemName_});
  if (prompt->message(wvcc::connectionBox(kChangeQuestionText, question,
                                          merl::ui::MessageBox::Icon::kQuestion)) ==
      merl::ui::BoxAnswer::kNo)
    return kPasswordDeclined;

  const int port = kSignonServerPort;
  if (const int code = connectTcp(systemName_, kSignonServerPort); code != 0)
    reportError(code, detail(kConnectFailure, code, systemName_.c_str(), portUsed(port)));
  SignonExchangeAttributesRequest attributes;
  SignonExchangeAttributesReply attributesReply;
  exchange(attributes, attributesReply,
           "Error return code '%i' received when sending Exchange Attribute request to host '%s' "
           "port '%i'.",
           "Error return code '%i' received when receiving Exchange Attribute reply from host "
           "'%s' port '%i'.",
           port);

  int result = kPasswordDeclined;
  ChangePasswordDialog dialog(systemName_, userId, newPassword, savePassword_);
  while (dialog.showModally() == ChangePasswordDialog::kOk) {
    // The values as found, not upper-cased: the host decides how it compares them.
    ChangePasswordRequest request(hostserver::toHostField(userId, kSignonCcsid, kFieldLength),
                                  hostserver::toHostField(password, kSignonCcsid, kFieldLength),
                                  hostserver::toHostField(newPassword, kSignonCcsid, kFieldLength));
    ChangePasswordReply reply;
    exchange(request, reply,
             "Error return code '%i' received when sending Change Password request to host '%s' "
             "port '%i'.",
             "Error return code '%i' received when receiving Change Password reply from host "
             "'%s' port '%i'.",
             port);
    if (reply.primaryCode() == 0) {
      result = kPasswordChanged;
      break;
    }
    if (reply.primaryCode() != kPasswordRefusedPrimary) {
      const std::string text = detail(
          "Primary error return code '%i' and secondary error return code '%i' received "
          "when changing password at host '%s'.",
          reply.primaryCode(), reply.secondaryCode(), systemName_.c_str());
      logText(text);
      endTcp();
      throw located(WvccCommException(text, reply.primaryCode()));
    }
    // The host refused the new password: say why, and ask again.
    unsigned long textId = kChangeRefusedText + reply.secondaryCode();
    std::string refusal = wvcc::connectionText(textId);
    if (refusal.empty()) refusal = wvcc::connectionText(textId = kChangeRefusedText);
    prompt->message(wvcc::connectionBox(textId, refusal, merl::ui::MessageBox::Icon::kError));
  }
  GenericHostServerRequest end(hostserver::kSignonServer, hostserver::kEndSignonServer);
  sendTcp(end);  // the session ends either way
  endTcp();
  return result;
}

void HostServerConnection::reportError(int code, const std::string& detailText) {
  const std::string text = wvcc::transportFailureText(code, systemName_);
  if (ErrorLog* log = DdmGlobal::errorLog()) log->setLastErrorText(text);
  if (code != kQuietCode)
    merl::ui::logonPrompt()->message(wvcc::connectionBox(wvcc::transportFailureTextId(code), text,
                                                         merl::ui::MessageBox::Icon::kError));
  logText(detailText);
  logText(text);
  endTcp();
  throw located(WvccCommException(text, static_cast<unsigned long>(code)));
}

int HostServerConnection::sendReceive(DsItem& request, DsItem& reply, bool* sent) {
  int code = sendTcp(request);
  if (sent) *sent = code == 0;
  if (code == 0) {
    code = receiveTcp(reply, 0, false);
    if (code != 0) giveUpTransport();
  } else if (code != kRequestTooLong && code != kNoRequestBuffer) {
    giveUpTransport();  // part of the request may have gone
  }
  return code;
}

void HostServerConnection::giveUpTransport() {
  closeSocket();
  markLost();
}

int HostServerConnection::runCommand(const std::string& command, HostMessageArea* area) {
  auto exchange = lockExchange();
  const U2 ccsid = jobCcsid_;
  std::string text = command;
  wvcc::requireTranslationManager().toCcsid(text, ccsid);
  RunCommandRequest request(text.data(), static_cast<U4>(text.size()));
  RunCommandReply reply(area, ccsid);
  const int code = sendReceive(request, reply);
  return code == 0 ? static_cast<int>(reply.returnCode()) : wvcc::conversationReturnCode(code);
}

int HostServerConnection::runRedirectorProgram(const std::string& first,
                                               const std::string& second) {
  return wvcc::runExport({wvcc::kHostCommandHandlers, nullptr}, [&] {
    return runCommand(
        "CALL PGM(QSYS/QCNSKSVR) PARM('" + quotedValue(first) + "' '" + quotedValue(second) + "')",
        nullptr);
  });
}

int HostServerConnection::queryJobCcsid(unsigned short* out) const {
  *out = jobCcsid_;
  return 0;
}

int HostServerConnection::queryHostVersion(unsigned long* out) const {
  *out = hostVersion_;
  return 0;
}

void HostServerConnection::saveChangedPassword() noexcept {
  try {
    wvcc::saveLogonEntry(systemName_, changedUserId_, changedPassword_);
  } catch (...) {
    // A destructor reports nothing more: the logon file keeps what it had.
  }
}
