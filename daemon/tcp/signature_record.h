#pragma once
// The first record of every host job's connection and the daemon's answer to it.
//
// SignatureRecord: 275 bytes, scrambled on the wire (record_scramble.h). Unscrambled: FF 42, the
// request type, nine 16-byte text fields (EBCDIC, each ended by at least one zero byte unless it
// is full), then 128 bytes the daemon does not read. All members are bytes, so the struct has
// the wire layout exactly and is filled by copying the received bytes into it.
//
// SignatureReply: 131 bytes, not scrambled: FF 42, the status, 128 zero bytes.

#include <cstddef>
#include <cstdint>

inline constexpr std::size_t kSignatureLength = 275;
inline constexpr std::size_t kSignatureReplyLength = 131;
inline constexpr unsigned char kSignatureMagic[2] = {0xFF, 0x42};

// Request types.
inline constexpr unsigned char kRequestStrmerl = 1;   // a STRMERL host server job
inline constexpr unsigned char kRequestFeedback = 2;  // a feedback job

// Reply statuses.
inline constexpr unsigned char kSignatureAccepted = 0x00;
inline constexpr unsigned char kSignatureMismatch = 0x30;  // a required value differs
inline constexpr unsigned char kSignatureNotTaken = 0x20;  // accepted, but not taken on

struct SignatureRecord {
  unsigned char magic[2];
  unsigned char requestType;
  char merlUser[16];
  char merlPassword[16];
  char systemUser[16];  // the job's host user profile
  char jobName[16];
  char jobNumber[16];
  char systemName[16];
  char systemSerial[16];
  char systemModel[16];
  char systemRelease[16];
  unsigned char reserved[128];
};
static_assert(sizeof(SignatureRecord) == kSignatureLength);
static_assert(offsetof(SignatureRecord, merlUser) == 3);
static_assert(offsetof(SignatureRecord, systemName) == 83);
static_assert(offsetof(SignatureRecord, systemRelease) == 131);
static_assert(offsetof(SignatureRecord, reserved) == 147);

struct SignatureReply {
  unsigned char magic[2];
  unsigned char status;
  unsigned char reserved[128];
};
static_assert(sizeof(SignatureReply) == kSignatureReplyLength);

// Checks the magic bytes and the request type of an unscrambled record, converts its nine text
// fields to ASCII in place (each within its 16 bytes) and traces them, the password as one '*'
// per character. With dumpTrace set, the record is dumped first, each byte of its password an
// EBCDIC '*'. A record with a wrong magic or type is traced and left unconverted. Null does
// nothing.
void TcpCvtSigInfo(SignatureRecord* record);
