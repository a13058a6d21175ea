#pragma once
// The central server's attribute exchange and the download of a conversion table.

#include "runtime/datastream/hostserver/host_server_request.h"

// 38 bytes: U2 0, U2 0, the workstation CCSID (U4), U4 1, three U2 0.
class CentralExchangeAttributesRequest : public WorkstationCcsidRequest {
 public:
  // Without a CCSID, the translation manager's workstation CCSID is sent.
  explicit CentralExchangeAttributesRequest(std::optional<U2> workstationCcsid = std::nullopt);

 private:
  void composeBody(WireWriter& out) const override;
};

// No field is used; receiving a well-formed record completes the exchange.
class CentralExchangeAttributesReply : public HostServerReply {
 public:
  void decompose(DsBytes data, U4& pos) override { recordAt(data, pos); }
};

// 296 bytes: the two CCSIDs and, in a 0x0004 item, the 256 byte values 0x00 to 0xFF.
class RetrieveConversionTableRequest : public HostServerRequest {
 public:
  RetrieveConversionTableRequest(U4 sourceCcsid, U4 targetCcsid);

 private:
  void composeBody(WireWriter& out) const override;
  U4 sourceCcsid_;
  U4 targetCcsid_;
};

// Writes the table item of the reply (U4 length at 28, U2 code point at 32, the table from 34) to
// the conversion table file of the CCSID pair (conversion_table_file.h): the length and code point
// in the workstation's byte order (little-endian), then the table bytes as received. The item
// length must lie between 6 and the record's length less 28 (else the decode error). The file is
// replaced as a whole or not at all: a failure logs message 207 with the path and throws
// WvccCommException 207, and leaves no partly written file behind.
class HlRetConvTableReply : public HostServerReply {
 public:
  HlRetConvTableReply(U4 sourceCcsid, U4 targetCcsid)
      : sourceCcsid_(sourceCcsid), targetCcsid_(targetCcsid) {}

  void decompose(DsBytes data, U4& pos) override;

 private:
  U4 sourceCcsid_;
  U4 targetCcsid_;
};
