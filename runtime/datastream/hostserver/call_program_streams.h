#pragma once
// Host program calls on the remote-command server, and the job-information call made with them.

#include <string>
#include <vector>

#include "runtime/datastream/hostserver/host_message_area.h"
#include "runtime/datastream/hostserver/host_server_request.h"
#include "runtime/datastream/hostserver/parameter_descriptor_list.h"

// Program name and library name (10 bytes each, host form) at 20 and 30, U1 0, the U2 parameter
// count at 41, then one 0x1103 item per parameter: U4 item length, code point, U4 parameter
// length, U2 usage and, for usage 1 or 3, the value. getLength() is 43 + 12 per parameter + the
// length of every value sent.
class CallProgramRequest : public HostServerRequest {
 public:
  // Copies the names and the values to be sent. Throws IInvalidParameter when a value to be sent
  // lies outside the list's data length (word 0), or the request would pass 65555 bytes.
  CallProgramRequest(const unsigned char* programName, const unsigned char* libraryName,
                     const ParameterDescriptorList& parameters, const void* data);

 private:
  void composeBody(WireWriter& out) const override;

  std::string programName_;
  std::string libraryName_;
  std::vector<ParameterDescriptorList::Parameter> parameters_;
  std::vector<std::string> values_;  // per parameter; empty when not sent
};

// A call of QSYS/QUSRJOBI for format JOBI0400 of the current job, 157 bytes; the texts are
// converted to `hostCcsid` when composing.
class RetrieveJobInfoRequest : public HostServerRequest {
 public:
  explicit RetrieveJobInfoRequest(U2 hostCcsid);

  static constexpr U4 kReceiverLength = 372;

 private:
  void composeBody(WireWriter& out) const override;
  U2 hostCcsid_;
};

// The reply to a program call, read from the record at data[pos]; pos moves past the record.
// Reply id 0x8003: the output parameters, packed one after another from offset 0 into the
// caller's data buffer, described in the caller's list (word 0 their total length, word 1 their
// count, then offset, length and usage of each). Any other reply id: the host messages, as for a
// command (host_messages.h).
// The caller's parameter count and data length are taken at construction as the capacity of its
// list and buffer; a reply beyond either is a communication error (logged), and neither the
// list nor the buffer is changed.
class CallProgramReply : public HostServerReply {
 public:
  CallProgramReply(U2* parameterList, void* data, HostMessageArea* messageArea, U2 hostCcsid);

  void decompose(DsBytes data, U4& pos) override;
  // 0, or 0x30000008 when a host message had a severity above 0.
  U4 returnCode() const { return returnCode_; }

 private:
  void takeOutputParameters(DsBytes record);

  ParameterDescriptorList parameters_;
  unsigned char* data_;
  HostMessageArea* messageArea_;
  U2 hostCcsid_;
  U2 countCapacity_;
  U2 dataCapacity_;
  U4 returnCode_ = 0;
};

// Return code U2 at 20; when it is 0, the job CCSID U4 at 336 (byte 300 of the receiver, which
// the reply carries from byte 36). pos is left unchanged.
class RetrieveJobInfoReply : public HostServerReply {
 public:
  void decompose(DsBytes data, U4& pos) override;

  U4 jobCcsid() const { return jobCcsid_; }
  U2 returnCode() const { return returnCode_; }

 private:
  U4 jobCcsid_ = 0;
  U2 returnCode_ = 0;
};
