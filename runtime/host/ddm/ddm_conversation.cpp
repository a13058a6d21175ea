#include "runtime/host/ddm/ddm_conversation.h"

#include <algorithm>
#include <memory>

#include "common/host_ports.h"
#include "runtime/datastream/ddm/ddm_value_items.h"
#include "runtime/datastream/hostserver/secure_wipe.h"
#include "runtime/host/api/export_frame.h"
#include "runtime/host/ddm/ddm_chain_transfer.h"
#include "runtime/host/ddm/ddm_server_identity.h"
#include "runtime/host/frame/message_text.h"
#include "runtime/host/frame/wvcc_exceptions.h"
#include "runtime/host/hostserver/host_server_connection_pool.h"
#include "runtime/host/security/security_manager.h"

namespace {

// The APPC side information of the transaction program: a 5-byte value, its last byte zero.
constexpr const char kSideInformation[] = "\x07"
                                          "001";
constexpr int kAppcOptions[3] = {2, 0, 3};

// Results of the sign-on steps beyond the conversation's own codes.
constexpr int kCredentialsRefused = 7;
constexpr int kManagerLevelRefused = 120;
constexpr int kSecurityCheckIncomplete = 100;
constexpr int kMechanismRefused = 110;

// What each step's failure is reported as (message and error id).
constexpr unsigned long kConnectFailed = 171;
constexpr unsigned long kSideInformationFailed = 172;
constexpr unsigned long kAttributesFailed = 174;
constexpr unsigned long kDownlevelHostMessage = 189;
constexpr unsigned long kManagerLevelFailed = 500;
constexpr unsigned long kSecurityCheckFailed = 501;
constexpr unsigned long kAccessSecurityFailed = 502;

// The sign-on results that have texts of their own, and the error ids they are thrown with.
struct Refusal {
  int result;
  const char* text;
  unsigned long errorId;
};
constexpr Refusal kRefusals[] = {
    {kSecurityCheckIncomplete, "TCP: Error during DDM security checking, RC = ",
     kSecurityCheckFailed},
    {kMechanismRefused, "TCP: Error during DDM access security, RC = ", kAccessSecurityFailed},
    {kManagerLevelRefused, "TCP: Error during DDM security manager level checking, RC = ",
     kManagerLevelFailed},
};
static_assert(std::is_sorted(std::begin(kRefusals), std::end(kRefusals),
                             [](const Refusal& a, const Refusal& b) { return a.result < b.result; }));

constexpr U2 kPasswordSecurity = 3;  // the security mechanism: user id and password
constexpr U2 kRequiredManagerLevel = 5;
constexpr U2 kPasswordExpired = 0x0E;
constexpr U2 kSevere = 8;
constexpr DdmReleaseLevel kLowestRelease{3, 0, 0};

// The APPC side information is set once per process, also when setting it failed.
std::mutex sideInformationLock;
bool sideInformationSet = false;  // guarded by sideInformationLock

// The exception for a failed step, its text logged.
WvccCommException refusal(int result, unsigned long failureId) {
  const auto* known = std::find_if(std::begin(kRefusals), std::end(kRefusals),
                                   [&](const Refusal& r) { return r.result == result; });
  std::string text;
  unsigned long id = failureId;
  if (known != std::end(kRefusals)) {
    text = known->text + std::to_string(result) + ".";
    id = known->errorId;
  } else {
    text = wvcc::messageText(failureId, std::to_string(result));
  }
  Conversation::logText(text);
  return located(WvccCommException(text, id));
}

// The text of a character parameter; empty without one.
std::string textOf(const DdmLlCpItem& item) {
  const auto* text = dynamic_cast<const DdmCharString*>(item.payload());
  return text ? text->text() : std::string();
}

}  // namespace

DdmConversation::DdmConversation(const char* systemName)
    : Conversation(systemName),
      systemName_(systemName ? systemName : ""),
      serverReleaseLevel_(DdmCodePoint::kReleaseLevel, std::make_unique<DdmCharString>()),
      serverExternalName_(DdmCodePoint::kExternalName, std::make_unique<DdmCharString>()) {
  try {
    connect();
  } catch (...) {
    // The object is not made, so its destructor does not run: what the attempt made goes now.
    endAttempt();
    throw;
  }
}

DdmConversation::~DdmConversation() {
  auto exchange = lockExchange();
  endAttempt();
}

void DdmConversation::connect() {
  Credentials credentials;
  wvcc::requireSecurityManager()->RequestUidPwd(systemName_, credentials.userId,
                                                credentials.password);
  if (!tcp()) {
    std::lock_guard guard(sideInformationLock);
    if (!sideInformationSet) {
      if (const int code = setServiceSideInfo(kTransactionProgram, kSideInformation); code != 0)
        wvcc::logMessageText(kSideInformationFailed, std::to_string(code).c_str());
      sideInformationSet = true;
    }
  }
  for (;;) {
    if (const int code = open(credentials); code != 0) {
      const std::string text = wvcc::logMessageText(kConnectFailed, std::to_string(code).c_str());
      throw located(
          WvccCommException(text, tcp() ? static_cast<unsigned long>(code) : kConnectFailed));
    }
    unsigned long failureId = kAttributesFailed;
    int result = exchangeServerAttributes();
    // The redirector signs on by itself; APPC signs on with the conversation.
    if (tcp() && hostVersion_ >= kDirectDdmVersion) {
      if (result == 0) {
        failureId = kAccessSecurityFailed;
        result = accessSecurity();
      }
      if (result == 0) {
        failureId = kSecurityCheckFailed;
        result = securityCheck(credentials);
      }
    }
    if (result == 0) return;
    // Nothing of a refused attempt stays: not its conversation (a cancelled prompt must not
    // leave it open), not the mapping with the refused password.
    endAttempt();
    if (result != kCredentialsRefused) throw refusal(result, failureId);
    wvcc::requireSecurityManager()->retryRequestUidPwd(systemName_, credentials.userId,
                                                       credentials.password);
  }
}

int DdmConversation::open(Credentials& credentials) {
  if (!tcp()) {
    const int code =
        initAppc(kTransactionProgram, systemName_, "", kAppcOptions[0], kAppcOptions[1],
                 kAppcOptions[2], credentials.userId, credentials.password);
    appcStarted_ = code == 0;
    return code;
  }
  if (credentials.userId.empty()) credentials.userId = " ";
  if (credentials.password.empty()) credentials.password = " ";
  readHostVersion(credentials);
  if (hostVersion_ >= kDirectDdmVersion) return connectTcp(systemName_, merl::host::kDdmServerPort);
  return openThroughRedirector(credentials);
}

void DdmConversation::readHostVersion(Credentials& credentials) {
  HostServerConnectionPool* pool = DdmGlobal::hostServerConnectionPool();
  if (!pool) throw located(IException("The host-server connection pool could not be created.", 0));
  const std::shared_ptr<HostServerConnection> connection = pool->connectionFor(systemName_);
  // The sign-on may have prompted: the password entered then, for this system only, is the one.
  if (auto entered = SecurityManager::tempLogonFor(systemName_)) {
    if (!entered->password.empty()) credentials.password = entered->password;
    secureWipe(entered->password);
  }
  unsigned long version = 0;
  connection->queryHostVersion(&version);
  hostVersion_ = static_cast<U4>(version);
}

int DdmConversation::exchangeServerAttributes() {
  DdmChain request(this);
  DdmChain reply(this);
  request.addExchangeServerAttributes();
  if (const int code = sendReceive(request, reply); code != 0) return code;
  if (reply.hasReleaseLevel()) {
    DdmLlCpItem level = reply.releaseLevel();
    if (auto* text = dynamic_cast<DdmCharString*>(level.payload())) text->translate(kDataStreamCcsid);
    serverReleaseLevel_ = level;
    const std::string text = textOf(level);
    if (parseReleaseLevel(text) < kLowestRelease) {
      const std::string message = wvcc::messageText(kDownlevelHostMessage, text);
      logText(message);
      throw located(DdmDownlevelHost(message, kDownlevelHostMessage));
    }
  }
  if (reply.hasExternalName()) serverExternalName_ = reply.externalName();
  if (tcp() && hostVersion_ >= kDirectDdmVersion && reply.hasManagerLevels()) {
    // Pairs of a manager and its level: the security manager's must be 5.
    const std::vector<U2> levels = reply.managerLevels().values();
    for (std::size_t i = 0; i + 1 < levels.size(); i += 2)
      if (levels[i] == DdmCodePoint::kSecurityManager)
        return levels[i + 1] == kRequiredManagerLevel ? 0 : kManagerLevelRefused;
    return kManagerLevelRefused;
  }
  return 0;
}

int DdmConversation::accessSecurity() {
  DdmChain request(this);
  DdmChain reply(this);
  request.addAccessSecurity();
  if (const int code = sendReceive(request, reply); code != 0) return code;
  if (reply.hasSecurityMechanism() && reply.securityMechanism() != kPasswordSecurity)
    return kMechanismRefused;
  return 0;
}

int DdmConversation::securityCheck(const Credentials& credentials) {
  int code = 0;
  {
    // Copies: the request converts them in place.
    Credentials copy;
    copy.userId = credentials.userId;
    copy.password = credentials.password;
    DdmChain request(this);
    DdmChain reply(this);
    request.addSecurityCheck(copy.userId, copy.password);
    code = sendReceive(request, reply);
    // The password went through the send buffer.
    if (sendBuffer) secureWipe(sendBuffer, sendCapacity);
    if (code != 0) return code;
    if (!reply.hasSeverityCode() || !reply.hasSecurityCheckCode()) return kSecurityCheckIncomplete;
    const U2 severity = reply.severityCode();
    const U1 check = reply.securityCheckCode();
    if (severity == 0 && check == 0) return 0;
    if (severity == kSevere && check == kPasswordExpired)
      logText("TCP: Error during DDM security check, password expired.");
  }
  return kCredentialsRefused;
}

void DdmConversation::endAttempt() {
  if (tcp()) {
    endTcp();
  } else if (appcStarted_) {
    appcStarted_ = false;
    endAppc();
  }
  closeCredentialMapping();
}

void DdmConversation::abandon() {
  if (tcp()) {
    closeSocket();
  } else if (appcStarted_) {
    appcStarted_ = false;
    endAppc();
  }
  markLost();
}

int DdmConversation::sendReceive(DdmChain& request, DdmChain& reply) {
  auto exchange = lockExchange();
  const bool overTcp = tcp();
  int code = writeDdmChain(request, [&](DsItem& record, char flag) {
    return overTcp ? sendTcp(record) : sendAppc(record, flag);
  });
  if (code != 0) {
    abandon();  // part of the chain may have gone
    return code;
  }
  bool intact = false;
  try {
    code = readDdmChain(
        reply,
        [&](DsItem& record) { return overTcp ? receiveTcp(record, 0, true) : receiveAppc(record); },
        intact, replyBody_);
  } catch (...) {
    if (!intact) abandon();
    throw;
  }
  if (code != 0) abandon();
  return code;
}

U2 DdmConversation::dataStreamCcsid() { return kDataStreamCcsid; }

void DdmConversation::registerOpenFile(DdmOpenFile* file) {
  std::lock_guard guard(openFilesLock_);
  openFiles_.push_back(file);
}

void DdmConversation::unregisterOpenFile(DdmOpenFile* file) {
  std::lock_guard guard(openFilesLock_);
  openFiles_.erase(std::remove(openFiles_.begin(), openFiles_.end(), file), openFiles_.end());
}

void DdmConversation::forEachOpenFile(int (*function)(DdmOpenFile* const&, void*),
                                      void* argument) {
  std::lock_guard guard(openFilesLock_);
  // A copy, so that the function may register and unregister files.
  const std::vector<DdmOpenFile*> files = openFiles_;
  for (DdmOpenFile* const& file : files)
    if (function(file, argument) == 0) return;
}
