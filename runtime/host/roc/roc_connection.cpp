#include "runtime/host/roc/roc_connection.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "runtime/datastream/hostserver/parameter_descriptor_list.h"
#include "runtime/datastream/hostserver/secure_wipe.h"
#include "runtime/datastream/roc/roc_reply.h"
#include "runtime/datastream/roc/roc_request.h"
#include "runtime/datastream/roc/roc_value_items.h"
#include "runtime/host/api/export_frame.h"
#include "runtime/host/frame/ddm_global.h"
#include "runtime/host/frame/error_log.h"
#include "runtime/host/frame/message_text.h"
#include "runtime/host/frame/wvcc_exceptions.h"
#include "runtime/host/security/security_manager.h"
#include "runtime/host/translation/translation_manager.h"

namespace {

constexpr unsigned long kStartFailed = 176;
constexpr unsigned long kSideInformationFailed = 177;
constexpr unsigned long kTooLongMessage = 137;
constexpr int kFailed = 1;
constexpr int kNotDecoded = 3;
constexpr int kSignonRefused = 4;
constexpr int kSecurityNotValid = 7;  // the APPC library's code for a refused user id or password
constexpr char kCompletesSend = 1;    // the request is all that is sent before the reply
// A request whose length is a multiple of this reaches the host damaged; such a program call is
// sent one data byte longer.
constexpr U4 kAwkwardRecordSize = 512;
// The program call's headers and fixed items with a 14-byte program name ("*LIBL/KTXDSPCH").
constexpr U4 kProgramCallOverhead = 54;
constexpr U2 kOptions[3] = {2, 0, 3};

// The APPC side information of the transaction program is set once per process; a failed
// attempt is made again by the next connection.
std::mutex sideInformationLock;
bool sideInformationSet = false;  // guarded by sideInformationLock

ErrorLog* errorLog() { return DdmGlobal::errorLog(); }

[[noreturn]] void throwCommFailure(unsigned long id, int code) {
  const std::string text = wvcc::logMessageText(id, std::to_string(code).c_str());
  throw located(WvccCommException(text, id));
}

}  // namespace

void RocConnection::ConversationEnd::end() {
  if (!started_) return;
  started_ = false;
  conversation_.endAppc();
}

RocConnection::RocConnection(const char* location)
    : Conversation(location), location_(location ? location : "") {
  open();
}

RocConnection::~RocConnection() = default;

void RocConnection::open() {
  std::shared_ptr<SecurityManager> security = wvcc::requireSecurityManager();
  WipedCredentials credentials;
  security->RequestUidPwd(location_, credentials.userId, credentials.password);

  {
    std::lock_guard guard(sideInformationLock);
    if (!sideInformationSet) {
      const int code = setServiceSideInfo(kTransactionProgram, kSideInformation);
      if (code != 0) throwCommFailure(kSideInformationFailed, code);
      sideInformationSet = true;
    }
  }

  std::lock_guard guard(exchangeLock_);
  for (;;) {
    int code = initAppc(kTransactionProgram, location_, "", kOptions[0], kOptions[1], kOptions[2],
                        credentials.userId, credentials.password);
    if (code != 0) throwCommFailure(kStartFailed, code);
    conversationEnd_.started();
    U2 ccsid = 0;
    code = serverCcsidLocked(ccsid);
    if (code == 0) return;
    if (code != kSignonRefused) throwCommFailure(kStartFailed, code);
    // The refused conversation goes before the user is asked again: a cancelled prompt must not
    // leave it open, and the next attempt starts a new one.
    conversationEnd_.end();
    security->retryRequestUidPwd(location_, credentials.userId, credentials.password);
  }
}

int RocConnection::serverCcsid(U2& ccsid) {
  std::lock_guard guard(exchangeLock_);
  return serverCcsidLocked(ccsid);
}

int RocConnection::serverCcsidLocked(U2& ccsid) {
  if (attributeState_ == AttributeState::kExchanged) {
    ccsid = hostCcsid_;
    return 0;
  }
  const int code = exchangeAttributes(ccsid);
  if (code == 0) {
    hostCcsid_ = ccsid;
    attributeState_ = AttributeState::kExchanged;
  } else if (attributeState_ == AttributeState::kFailed) {
    ccsid = hostCcsid_;
  } else {
    attributeState_ = AttributeState::kFailed;
  }
  return code;
}

int RocConnection::exchange(RocEnvelope& request, RocEnvelope& reply) {
  int code = sendAppc(request, kCompletesSend);
  if (code == 0) code = receiveAppc(reply);
  return code;
}

int RocConnection::exchangeAttributes(U2& ccsid) {
  try {
    auto request = RocRequest::build(RocRequest::kExchangeAttributes, {});
    RocEnvelope reply;
    if (const int code = exchange(*request, reply); code != 0)
      return code == kSecurityNotValid ? kSignonRefused : kFailed;
    // Host messages of the exchange go to the error log only.
    const auto code = static_cast<int>(RocReply::decodeReply(reply, nullptr, hostCcsid_));
    if (code != 0) return code;
    auto* attribute = dynamic_cast<RocAttributeItem*>(reply.find(RocAttributeItem::kCodePoint));
    if (!attribute) {
      // A success without the CCSID would leave every later conversion to guesswork.
      if (ErrorLog* log = errorLog())
        log->write("The host's attribute reply for " + location_ + " carries no CCSID.");
      return kNotDecoded;
    }
    ccsid = static_cast<U2>(attribute->value());
    return 0;
  } catch (const IException& exception) {
    if (ErrorLog* log = errorLog()) {
      log->write(exception.text());
      log->logException(exception);
    }
    return kNotDecoded;
  } catch (...) {
    return kNotDecoded;
  }
}

int RocConnection::request(U4 function, const char* text,
                           std::vector<std::unique_ptr<DsItem>> moreItems,
                           HostMessageArea* messageArea, RocEnvelope& reply) {
  U2 ccsid = 0;
  if (const int code = serverCcsidLocked(ccsid); code != 0) return code;
  // A copy: the caller's text may be a literal, and the host form may be longer.
  std::string hostText(text ? text : "");
  wvcc::requireTranslationManager().toCcsid(hostText, ccsid);
  if (hostText.size() > kMaxItemLength) {
    Conversation::logText(wvcc::messageText(kTooLongMessage));
    return kFailed;
  }
  std::vector<std::unique_ptr<DsItem>> items;
  items.push_back(std::make_unique<RocTextItem>(hostText.data(), static_cast<U2>(hostText.size())));
  for (auto& item : moreItems) items.push_back(std::move(item));
  auto envelope = RocRequest::build(function, std::move(items));
  if (const int code = exchange(*envelope, reply); code != 0)
    return wvcc::conversationReturnCode(code);
  return static_cast<int>(RocReply::decodeReply(reply, messageArea, ccsid));
}

int RocConnection::runHostCommand(const char* command, HostMessageArea* messageArea) {
  std::lock_guard guard(exchangeLock_);
  RocEnvelope reply;
  return request(RocRequest::kRunCommand, command, {}, messageArea, reply);
}

int RocConnection::checkParameterList(const U2* parameterList) {
  if (!parameterList) throw located(IInvalidParameter("null parameter list", 0));
  const ParameterDescriptorList list(const_cast<U2*>(parameterList));
  if (list.dataLength() > kMaxDataLength) return kTooMuchData;
  if (list.count() > kMaxParameters) return kTooManyParameters;
  for (std::size_t i = 0; i < list.count(); ++i) {
    const ParameterDescriptorList::Parameter p = list.parameter(i);
    if (U4{p.offset} + p.length > list.dataLength()) {
      if (ErrorLog* log = errorLog())
        log->write("Parameter " + std::to_string(i + 1) + " at offset " + std::to_string(p.offset) +
                   " with length " + std::to_string(p.length) + " lies beyond the data length " +
                   std::to_string(list.dataLength()) + ".");
      return kTooMuchData;
    }
  }
  return 0;
}

int RocConnection::runServerProgram(const char* program, U2* parameterList, void* data,
                                    HostMessageArea* messageArea) {
  if (const int code = checkParameterList(parameterList); code != 0) return code;
  const ParameterDescriptorList list(parameterList);
  const U2 dataLength = list.dataLength();
  if (dataLength > 0 && !data) throw located(IInvalidParameter("null data buffer", 0));
  // The request's total length for a 14-byte program name; the test uses that overhead whatever
  // the name's length. The extra byte comes from a copy, never from beyond the caller's buffer.
  const U4 total = 6 * U4{list.count()} + kProgramCallOverhead + dataLength;
  std::string sent = dataLength > 0 ? std::string(static_cast<const char*>(data), dataLength) : "";
  if (total % kAwkwardRecordSize == 0) sent.push_back('\0');

  std::vector<std::unique_ptr<DsItem>> items;
  items.push_back(std::make_unique<RocProgramDataItem>(sent.data(), static_cast<U2>(sent.size())));
  auto descriptors = std::make_unique<RocParameterListItem>();
  for (std::size_t i = 0; i < 3 * std::size_t{list.count()}; ++i)
    descriptors->addChild(std::make_unique<DsU2Item>(parameterList[2 + i]));
  items.push_back(std::move(descriptors));
  std::lock_guard guard(exchangeLock_);
  RocEnvelope reply;
  if (const int code =
          request(RocRequest::kCallProgram, program, std::move(items), messageArea, reply);
      code != 0)
    return code;

  // The host's data come back into the caller's buffer, never more than it holds (a call without
  // data may have no buffer at all).
  if (auto* returned = dynamic_cast<RocDataItem*>(reply.find(RocProgramDataItem::kCodePoint));
      returned && returned->value() && dataLength > 0) {
    const U4 length = std::min<U4>(returned->valueLength(), dataLength);
    std::memcpy(data, returned->value()->text(), length);
  }
  return 0;
}
