#pragma once
// The library's conversation with the DDM server of one host system, over which every record,
// commitment-control and remote-command request of that system goes.
//
// Constructing one connects and signs on, with the user id and password of the security manager
// (which may prompt):
//   - APPC: a conversation with the transaction program "GWQCDDMW", signed on by its allocation;
//     the server attributes are exchanged.
//   - TCP/IP, host servers of version 0x40200 or later (the host-server connection of the system
//     signs on first and tells the version): the DDM port 446; server attributes (the security
//     manager must be at level 5), access security and a security check with the user id and
//     password.
//   - TCP/IP, older host servers: the local redirector GWQCREDI signs on for the workstation. The
//     user id and password go to the credential mapping named after the system (unless one of
//     that name exists), GWQCREDI is started with the system's name, and the conversation waits
//     on 127.0.0.1, port 1025 plus the system's port offset in $MERL_HOME/hosts, for its
//     call-back; the server attributes are exchanged over it. A redirector that cannot be started,
//     or ends without calling back, ends the wait at once (GWQCTCP_TIMED_OUT); otherwise the wait
//     ends after ten minutes.
// A refused user id or password prompts again (the security manager's retry prompt) and connects
// anew, as often as the user retries. The constructor throws:
//   - DdmSmgrLogonCancel (129) when the user cancels a prompt;
//   - WvccCommException with the conversation code (TCP/IP) or 171 (APPC) when the connect fails,
//     171 when the call-back port cannot be opened, 174, 502 or 501 when the server attributes,
//     the access security or the security check fail, 500 when the host's security manager is not
//     at level 5, 502 when the host offers no password security, 501 when its answer to the
//     security check is incomplete (each logged);
//   - DdmDownlevelHost (189) for a host below release V03R00M00 (logged);
//   - what the host-server sign-on throws (TCP/IP).
// Whatever it throws, the conversation it started is ended and the credential mapping it made is
// gone.
//
// The conversations of a process are kept by the DdmConversationPool, until one is lost. The
// destructor ends the conversation and lets the credential mapping go; the mapping goes with the
// process in any case.
//
// Threads: sendReceive holds the conversation for one exchange; a caller that reads the reply of
// its own request, or sends several, holds lockExchange() around them. The CCSIDs may be asked
// for at any time.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/named/named_file_mapping.h"
#include "runtime/datastream/ddm/ddm_chain.h"
#include "runtime/datastream/ddm/ddm_ll_cp_item.h"
#include "runtime/datastream/hostserver/secure_wipe.h"
#include "runtime/host/conversation/conversation.h"

class DdmOpenFile;

class DdmConversation : public Conversation, public DdmChainConversation {
 public:
  static constexpr const char* kTransactionProgram = "GWQCDDMW";
  // The program started as the local redirector, and the port it calls back on (plus the
  // system's port offset).
  static constexpr const char* kRedirectorProgram = "GWQCREDI";
  static constexpr unsigned kCallBackPort = 1025;
  // Host servers from this version on have a DDM server of their own to connect to.
  static constexpr U4 kDirectDdmVersion = 0x40200;
  // Every character parameter of the conversation is in this CCSID.
  static constexpr U2 kDataStreamCcsid = 500;
  static constexpr U2 kUnknownCcsid = 0xFFFF;

  explicit DdmConversation(const char* systemName);
  ~DdmConversation() override;

  // Holds the conversation for an exchange (recursive: sendReceive takes it too).
  std::unique_lock<std::recursive_mutex> lockExchange() {
    return std::unique_lock<std::recursive_mutex>(exchange_);
  }

  // Sends the request chain and, when that succeeded, receives the reply chain into `reply`: 0,
  // or the conversation's code of the failed send or receive. Exceptions of the reply's decoding
  // (a host message refused by the message handler, malformed bytes) go to the caller. After a
  // failed exchange, or malformed bytes, the host's answer is not where the next one would look
  // for it: the conversation is ended then and lost (lost()), so that every later exchange on it
  // fails and the pool opens a new one for the next request of the location.
  int sendReceive(DdmChain& request, DdmChain& reply);

  // 500.
  U2 dataStreamCcsid() override;
  // The CCSID of the host's DDM job, asked of the host (its job information, retrieved through
  // the system's host command route) once and kept; 37 for a host below version 3 or one that
  // did not tell its release; kUnknownCcsid when asking failed (and it is asked again next time).
  U2 jobCcsid() override;
  bool usesTcp() const override { return tcp(); }

  // The open files of the conversation (not owned): each registers itself while it exists.
  void registerOpenFile(DdmOpenFile* file);
  void unregisterOpenFile(DdmOpenFile* file);
  // Calls `function` for each open file, in the order they registered, with `argument`, as long
  // as it returns non-zero. The function may register and unregister files; it must not destroy
  // other files of the conversation.
  void forEachOpenFile(int (*function)(DdmOpenFile* const&, void*), void* argument);

  const std::string& systemName() const { return systemName_; }
  // The host-server version of the system (TCP/IP; 0 over APPC).
  U4 hostVersion() const { return hostVersion_; }

 private:
  using Credentials = WipedCredentials;

  // The whole connect, until the host has accepted the user or a failure throws.
  void connect();
  // Makes the transport for this attempt (APPC conversation, DDM port or call-back): 0 or the
  // connect's code.
  int open(Credentials& credentials);
  // Signs on to the host servers (when the system has no connection yet) and takes the host
  // version, and the password of the last logon for this system.
  void readHostVersion(Credentials& credentials);
  // The call-back of the local redirector: 0 or the accept's code.
  int openThroughRedirector(const Credentials& credentials);
  void writeCredentialMapping(const Credentials& credentials);
  // Wipes the password of the credential mapping this conversation made, and closes it.
  void closeCredentialMapping();
  int awaitCallBack(int redirectorEnded);
  // The steps of the sign-on: 0, or the step's result.
  int exchangeServerAttributes();
  int accessSecurity();
  int securityCheck(const Credentials& credentials);
  // Ends what the attempt made: the conversation and the credential mapping.
  void endAttempt();
  // Ends the transport after an exchange that left it in an unknown state.
  void abandon();
  U2 retrieveJobCcsid();

  const std::string systemName_;
  U4 hostVersion_ = 0;
  DdmLlCpItem serverReleaseLevel_;   // in workstation characters; empty: not told
  DdmLlCpItem serverExternalName_;   // in host characters
  merl::named::NamedFileMapping credentialMapping_;  // the one this conversation made
  // Its view, kept while the conversation holds it: the password in it is recorded to be wiped
  // however the process ends, and is wiped when the conversation closes the mapping.
  merl::named::MappedView credentialView_;
  bool appcStarted_ = false;
  std::recursive_mutex exchange_;  // held for one exchange at a time; guards appcStarted_
  // Where the segments of a reply's DSS are joined, kept from exchange to exchange; guarded by
  // exchange_.
  std::string replyBody_;

  std::mutex jobCcsidLock_;  // guards jobCcsid_
  U2 jobCcsid_ = kUnknownCcsid;

  std::recursive_mutex openFilesLock_;  // guards openFiles_
  std::vector<DdmOpenFile*> openFiles_;
};

namespace wvcc::testing {

// Tests only: start `program` as the local redirector from now on (GWQCREDI by default).
void setRedirectorProgram(const std::string& program);

}  // namespace wvcc::testing
