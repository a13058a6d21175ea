#include "runtime/datastream/hostserver/signon_requests.h"

#include <algorithm>

#include "runtime/datastream/hostserver/secure_wipe.h"

namespace {

constexpr unsigned char kHostBlank = 0x40;

}  // namespace

using namespace hostserver;

ExchangeRandomSeedsRequest::ExchangeRandomSeedsRequest(const unsigned char* clientSeed, U2 serverId)
    : HostServerRequest(serverId, kExchangeRandomSeeds, 28) {
  std::copy(clientSeed, clientSeed + clientSeed_.size(), clientSeed_.begin());
}

void ExchangeRandomSeedsRequest::composeBody(WireWriter& out) const {
  out.bytes(clientSeed_.data(), clientSeed_.size());
}

StartServerRequest::StartServerRequest(const unsigned char* userId,
                                       const unsigned char* passwordSubstitute, U2 serverId)
    : HostServerRequest(serverId, kStartServer, 52) {
  std::copy(userId, userId + userId_.size(), userId_.begin());
  std::copy(passwordSubstitute, passwordSubstitute + substitute_.size(), substitute_.begin());
}

StartServerRequest::~StartServerRequest() { secureWipe(substitute_.data(), substitute_.size()); }

void StartServerRequest::composeBody(WireWriter& out) const {
  out.u1(1);
  out.u1(1);
  {
    auto ll = out.beginLength32();
    out.u2(kCpUserId);
    out.bytes(userId_.data(), userId_.size());
  }
  auto ll = out.beginLength32();
  out.u2(kCpPassword);
  out.bytes(substitute_.data(), substitute_.size());
}

SignonExchangeAttributesRequest::SignonExchangeAttributesRequest()
    : HostServerRequest(kSignonServer, kSignonExchangeAttributes, 38) {}

void SignonExchangeAttributesRequest::composeBody(WireWriter& out) const {
  {
    auto ll = out.beginLength32();
    out.u2(0x1101);
    out.u4(1);
  }
  auto ll = out.beginLength32();
  out.u2(0x1102);
  out.u2(0);
}

ChangePasswordRequest::ChangePasswordRequest(const std::string& userId,
                                             const std::string& oldPassword,
                                             const std::string& newPassword)
    : HostServerRequest(kSignonServer, kChangePassword, 69) {
  const std::string* texts[] = {&userId, &oldPassword, &newPassword};
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    fields_[i].fill(kHostBlank);
    std::copy_n(texts[i]->begin(), std::min(texts[i]->size(), fields_[i].size()),
                fields_[i].begin());
  }
}

ChangePasswordRequest::~ChangePasswordRequest() { secureWipe(fields_.data(), sizeof fields_); }

void ChangePasswordRequest::composeBody(WireWriter& out) const {
  static constexpr U2 kCodePoints[] = {kCpUserId, kCpPassword, kCpNewPassword};
  out.u1(0);
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    auto ll = out.beginLength32();
    out.u2(kCodePoints[i]);
    out.bytes(fields_[i].data(), fields_[i].size());
  }
}

GenericHostServerRequest::GenericHostServerRequest(U2 serverId, U2 requestId)
    : HostServerRequest(serverId, requestId, kHeaderLength) {}
