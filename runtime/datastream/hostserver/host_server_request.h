#pragma once
// Bases of the host-server requests and replies.
//
// A request is the 20-byte header followed by a body that each class writes. Its getLength() is
// known at construction, and the caller's buffer holds that many bytes from pos: compose() writes
// the header and the body into exactly those bytes and advances pos by them. A body that writes
// more or less is WireEncodeError, never a write past the buffer. decompose() is the DsItem
// default.
//
// A reply reads a received record. Every read is bounded by the record: the total length in the
// header must be at least 20 and no more than was received, and a field beyond it is the decode
// error (WvccCommException, logged). compose() and getLength() are the DsItem defaults.

#include <optional>

#include "runtime/datastream/ds_item.h"
#include "runtime/datastream/hostserver/host_server_header.h"
#include "runtime/datastream/wire_writer.h"

class HostServerRequest : public DsItem {
 public:
  // The header, then the body.
  void write(WireWriter& out) const override;
  U4 getLength() const override { return length_; }

  U2 serverId() const { return serverId_; }
  U2 requestId() const { return requestId_; }

 protected:
  HostServerRequest(U2 serverId, U2 requestId, U4 length)
      : serverId_(serverId), requestId_(requestId), length_(length) {}

  // Writes everything behind the header.
  virtual void composeBody(WireWriter& out) const = 0;
  // The header's template length: the bytes behind the header, unless a request says otherwise.
  virtual U2 templateLength(U4 totalLength) const {
    return static_cast<U2>(totalLength - hostserver::kHeaderLength);
  }

 private:
  U2 serverId_;
  U2 requestId_;
  U4 length_;
};

// A request that tells the server the workstation's CCSID: the one given at construction, or else
// the translation manager's, taken when composing.
class WorkstationCcsidRequest : public HostServerRequest {
 protected:
  WorkstationCcsidRequest(U2 serverId, U2 requestId, U4 length, std::optional<U2> workstationCcsid)
      : HostServerRequest(serverId, requestId, length), workstationCcsid_(workstationCcsid) {}

  U2 workstationCcsid() const;

 private:
  std::optional<U2> workstationCcsid_;
};

class HostServerReply : public DsItem {
 protected:
  // The record that begins at data[pos], exactly as long as its header says.
  static DsBytes recordAt(DsBytes data, U4 pos);
  static U2 u2At(DsBytes record, U4 offset, const char* field);
  static U4 u4At(DsBytes record, U4 offset, const char* field);
  // The `count` bytes at `offset`.
  static const unsigned char* bytesAt(DsBytes record, U4 offset, std::size_t count,
                                      const char* field);
};
