#pragma once
// The requests of a sign-on: random seeds, start server, the sign-on server's attribute exchange
// and password change, and the header-only request that ends a server session.
// Each copies what it is given; the requests that carry a password or a password substitute wipe
// their copy when they go.

#include <array>
#include <string>

#include "runtime/datastream/hostserver/host_server_request.h"

// 28 bytes: the 8-byte client seed at 20.
class ExchangeRandomSeedsRequest : public HostServerRequest {
 public:
  ExchangeRandomSeedsRequest(const unsigned char* clientSeed, U2 serverId);

 private:
  void composeBody(WireWriter& out) const override;
  std::array<unsigned char, 8> clientSeed_;
};

// 52 bytes: the 10-byte host-form user id (code point 0x1104) and the 8-byte password
// substitute (0x1105).
class StartServerRequest : public HostServerRequest {
 public:
  StartServerRequest(const unsigned char* userId, const unsigned char* passwordSubstitute,
                     U2 serverId);
  ~StartServerRequest() override;
  StartServerRequest(const StartServerRequest&) = delete;
  StartServerRequest& operator=(const StartServerRequest&) = delete;

 private:
  void composeBody(WireWriter& out) const override;
  std::array<unsigned char, 10> userId_;
  std::array<unsigned char, 8> substitute_;
};

// 38 bytes, to the sign-on server.
class SignonExchangeAttributesRequest : public HostServerRequest {
 public:
  SignonExchangeAttributesRequest();

 private:
  void composeBody(WireWriter& out) const override;
};

// 69 bytes, to the sign-on server; template length 1. Each string is already in the host code
// page; its first 10 bytes are sent, a shorter one padded with the host blank 0x40.
class ChangePasswordRequest : public HostServerRequest {
 public:
  ChangePasswordRequest(const std::string& userId, const std::string& oldPassword,
                        const std::string& newPassword);
  ~ChangePasswordRequest() override;
  ChangePasswordRequest(const ChangePasswordRequest&) = delete;
  ChangePasswordRequest& operator=(const ChangePasswordRequest&) = delete;

 private:
  void composeBody(WireWriter& out) const override;
  U2 templateLength(U4) const override { return 1; }
  std::array<std::array<unsigned char, 10>, 3> fields_;  // user id, old and new password
};

// The header alone (20 bytes, template length 0) with the given server and request ids; ends a
// server session with (0xE008, 0x1004), (0xE009, 0x7006) or (0xE000, 0x1400).
class GenericHostServerRequest : public HostServerRequest {
 public:
  GenericHostServerRequest(U2 serverId, U2 requestId);

 private:
  void composeBody(WireWriter&) const override {}
};
