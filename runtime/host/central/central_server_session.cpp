#include "runtime/host/central/central_server_session.h"

#include <array>
#include <memory>

#include "common/host_ports.h"
#include "runtime/datastream/hostserver/central_server_streams.h"
#include "runtime/datastream/hostserver/host_password_encryptor.h"
#include "runtime/datastream/hostserver/secure_wipe.h"
#include "runtime/datastream/hostserver/signon_replies.h"
#include "runtime/datastream/hostserver/signon_requests.h"
#include "runtime/host/central/signon_ebcdic.h"
#include "runtime/host/hostserver/connection_texts.h"
#include "runtime/host/frame/ddm_global.h"
#include "runtime/host/frame/error_log.h"
#include "runtime/host/frame/wvcc_exceptions.h"
#include "runtime/host/security/security_manager.h"

namespace {

constexpr int kFailed = 3;
// A failed seeds exchange is reported with this code, whatever the transport said.
constexpr int kSeedsFailure = 1;

// Wipes the password (or its host form) it guards when the scope ends, however it ends.
template <class Secret>
class WipeOnExit {
 public:
  explicit WipeOnExit(Secret& secret) : secret_(secret) {}
  ~WipeOnExit() { secureWipe(secret_.data(), secret_.size()); }
  WipeOnExit(const WipeOnExit&) = delete;
  WipeOnExit& operator=(const WipeOnExit&) = delete;

 private:
  Secret& secret_;
};

}  // namespace

CentralServerSession::CentralServerSession(const char* hostName, U4 sourceCcsid, U4 targetCcsid,
                                           int* result)
    : Conversation(hostName),
      systemName(hostName ? hostName : ""),
      sourceCcsid(sourceCcsid),
      targetCcsid(targetCcsid) {
  int outcome = kFailed;
  try {
    outcome = run();
  } catch (const IException& exception) {
    if (ErrorLog* log = DdmGlobal::errorLog()) log->logException(exception);
    outcome = kFailed;
  } catch (...) {
    // Anything else leaves the constructor, and with it the destructor that would end the
    // conversation: it is ended here.
    if (tcpSocket >= 0) endTcp();
    throw;
  }
  if (result) *result = outcome;
}

CentralServerSession::~CentralServerSession() {
  // A failed step leaves the conversation open: ending it here frees the socket and lets the
  // host end its server job.
  if (tcpSocket >= 0) endTcp();
}

int CentralServerSession::run() {
  std::shared_ptr<SecurityManager> security = DdmGlobal::securMgr();
  if (!security) throw located(IException("The security manager could not be created.", 0));
  std::string userId;
  std::string password;
  WipeOnExit wipePassword(password);
  security->RequestUidPwd(systemName, userId, password);

  // Any refusal of the sign-on asks again; a cancelled prompt throws and ends the session.
  for (;;) {
    if (const int k = connectTcp(systemName, merl::host::kCentralServerPort); k != 0) report(k);
    if (signOn(userId, password) == 0) break;
    endTcp();
    security->retryRequestUidPwd(systemName, userId, password);
  }

  CentralExchangeAttributesRequest attributes;
  CentralExchangeAttributesReply attributesReply;
  exchange(attributes, attributesReply);

  RetrieveConversionTableRequest table(sourceCcsid, targetCcsid);
  HlRetConvTableReply tableReply(sourceCcsid, targetCcsid);
  exchange(table, tableReply);

  // The table is in its file: how the session ends changes nothing of that.
  GenericHostServerRequest end(hostserver::kCentralServer, hostserver::kEndCentralServer);
  sendTcp(end);
  endTcp();
  return 0;
}

int CentralServerSession::signOn(const std::string& userId, const std::string& password) {
  const auto hostUserId = wvcc::signonEbcdicField(userId);
  auto hostPassword = wvcc::signonEbcdicField(password);
  WipeOnExit wipeHostPassword(hostPassword);

  HostPasswordEncryptor encryptor;
  encryptor.setCredentials(hostUserId.data(), hostPassword.data());
  ExchangeRandomSeedsRequest seeds(encryptor.generateClientSeed(), hostserver::kCentralServer);
  ExchangeRandomSeedsReply seedsReply;
  exchange(seeds, seedsReply, kSeedsFailure);
  // Without a seed from the server there is nothing to derive the substitute from.
  if (seedsReply.returnCode() != 0) report(kSeedsFailure);

  encryptor.setServerSeed(seedsReply.serverSeed());
  StartServerRequest start(hostUserId.data(), encryptor.encryptPassword(),
                           hostserver::kCentralServer);
  StartServerReply startReply;
  exchange(start, startReply);
  return startReply.returnCode();
}

void CentralServerSession::exchange(DsItem& request, DsItem& reply, int code) {
  int k = sendTcp(request);
  if (k == 0) k = receiveTcp(reply, 0, false);
  if (k != 0) report(code != 0 ? code : k);
}

void CentralServerSession::report(int k) {
  const std::string text = wvcc::transportFailureText(k, systemName);
  if (ErrorLog* log = DdmGlobal::errorLog()) {
    log->setLastErrorText(text);
    log->write(text);
  }
  throw located(WvccCommException(text, static_cast<unsigned long>(k)));
}
