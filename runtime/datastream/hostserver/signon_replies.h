#pragma once
// The replies of a sign-on. Each decompose(data, pos) reads the record that begins at data[pos]
// (normally the whole received record and pos 0) and leaves pos unchanged; a record shorter than
// a field it needs is the decode error.

#include <array>

#include "runtime/datastream/hostserver/host_server_request.h"

// Return code U2 at 20; the server seed, 8 bytes at 24, only when the return code is 0.
class ExchangeRandomSeedsReply : public HostServerReply {
 public:
  void decompose(DsBytes data, U4& pos) override;

  U2 returnCode() const { return returnCode_; }
  // 8 bytes; all zero unless a reply with return code 0 was decomposed. A sign-on must not go on
  // when returnCode() is not 0.
  const unsigned char* serverSeed() const { return serverSeed_.data(); }

 private:
  U2 returnCode_ = 0;
  std::array<unsigned char, 8> serverSeed_{};
};

// A reply that carries a primary code U2 at 20 and a secondary code U2 at 22.
class CodePairReply : public HostServerReply {
 public:
  void decompose(DsBytes data, U4& pos) override;

  U2 primaryCode() const { return primaryCode_; }
  U2 secondaryCode() const { return secondaryCode_; }

 private:
  U2 primaryCode_ = 0;
  U2 secondaryCode_ = 0;
};

class StartServerReply : public CodePairReply {
 public:
  // 0 signed on; 1 the password has expired (3/13); 2 user id or password refused (primary 2, or
  // 3 with another secondary code); 3 any other refusal.
  int returnCode() const { return result(primaryCode(), secondaryCode()); }

  static int result(U2 primaryCode, U2 secondaryCode);
};

// No field is used; receiving a well-formed record completes the exchange.
class SignonExchangeAttributesReply : public HostServerReply {
 public:
  void decompose(DsBytes data, U4& pos) override { recordAt(data, pos); }
};

class ChangePasswordReply : public CodePairReply {};
