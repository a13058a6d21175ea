#pragma once
// One connection's conversation with the host's DDM server, as a state machine over whole request
// chains: onChain takes one received chain and says what to answer. Sockets and APPC frames stay
// outside, so that the TCP server, the APPC partner "GWQCDDMW", the tests and the fuzzer run the
// same code.
//
// Each connection is a job from its start: over TCP/IP a server job of user QUSER named QDDMSRVR
// that takes on the CCSID and library list of whoever signs on; over APPC a job of the allocating
// user named after the transaction program. EXCSAT is answered whenever it comes; ACCSEC and
// SECCHK sign on (TCP/IP); any other command before sign-on is refused with 0x121C. Record
// requests and commitment control go to the job's DdmRecordAccess (ddm_record_access.h).
//
// Every request of a chain is answered in order in one reply chain: a reply DSS with its reply
// messages (or reply object), then, when it has any, an object DSS with its parameters, both with
// the request's correlation id. A malformed command or parameter is answered with 0x124C; a chain
// whose DSS are out of order throws MalformedRecord, and the caller ends the connection.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "hostsim/ddm/ddm_dss.h"
#include "hostsim/ddm/ddm_items.h"
#include "hostsim/ddm/ddm_reply.h"
#include "hostsim/host/fault_plan.h"
#include "hostsim/hostserver/host_server_session.h"
#include "hostsim/model/host_job.h"

namespace merl::hostsim {

inline constexpr const char* kDdmPartnerName = "GWQCDDMW";
inline constexpr const char* kDdmServerJobName = "QDDMSRVR";
inline constexpr const char* kDdmServerJobUser = "QUSER";

// What to do with one received chain.
struct DdmAnswer {
  std::vector<ddm::Dss> reply;  // the reply chain (types set, flags left to chainPieces)
  bool close = false;           // a drop fault: end the connection without answering
  ReplyFault fault;             // delay, truncate and shorten, for the transport to apply
};

class DdmRecordAccess;

class DdmServerSession {
 public:
  // A TCP/IP connection: nobody is signed on until SECCHK accepts.
  DdmServerSession(HostServices& services, std::uint64_t connectionId);
  // An APPC conversation: the allocation's user id and password sign on (or are refused, and the
  // caller answers every request with the APPC status for that).
  DdmServerSession(HostServices& services, std::uint64_t connectionId, const std::string& userId,
                   const std::string& password);
  ~DdmServerSession();
  DdmServerSession(const DdmServerSession&) = delete;
  DdmServerSession& operator=(const DdmServerSession&) = delete;

  // Throws MalformedRecord for a chain of DSS types or correlation ids out of order.
  DdmAnswer onChain(const std::vector<ddm::Dss>& chain);

  // The signed-on user, or the one trying to: empty before SECCHK (TCP/IP).
  const std::string& user() const { return user_; }
  bool signedOn() const { return signedOn_; }
  const Job& job() const { return job_; }

 private:
  void startRecordAccess();  // signs on
  DdmReply answer(const DdmRequest& request, const ReplyFault& fault);
  DdmReply exchangeServerAttributes(const DdmRequest& request, const ReplyFault& fault);
  DdmReply accessSecurity(const DdmRequest& request, const ReplyFault& fault);
  DdmReply securityCheck(const DdmRequest& request, const ReplyFault& fault);
  DdmReply submitRemoteCommand(const DdmRequest& request, const ReplyFault& fault);
  void log(const std::string& line) const;

  HostServices& services_;
  std::uint64_t connectionId_;
  std::string user_;
  bool signedOn_ = false;
  bool securityAccessed_ = false;  // ACCSEC came: SECCHK may follow
  unsigned answered_ = 0;          // commands answered on this connection
  Job job_;
  JobRegistration registration_;
  std::unique_ptr<DdmRecordAccess> records_;  // once signed on
};

}  // namespace merl::hostsim
