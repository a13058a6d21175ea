#pragma once
// The signed-on TCP/IP connection of the run-time library with one host system's remote-command
// server.
//
// Constructing one signs on: the credentials come from the credential mapping named after the
// system or else from the security manager (which may prompt); the password travels only as the
// DES substitute of a random-seed exchange; a refused user id or password prompts again, and an
// expired one is changed on the sign-on server. Then the attributes are exchanged (server CCSID,
// host version) and the job CCSID is asked for. A failed sign-on throws:
//   - WvccCommException with the conversation code when the connect fails (reportError);
//   - WvccCommException 205 when the host refuses the sign-on in another way, or the exchange
//     fails; 206 when the attribute or job-information exchange fails;
//   - DdmSmgrLogonCancel when the user cancels a prompt.
// The pool (host_server_connection_pool.h) keeps one connection per system for the life of the
// process, until its transport is lost. The destructor ends the session and, when the user asked
// for it during a password change, saves the changed password in the logon file.
//
// Threads: every request and its reply run under the connection's exchange lock (lockExchange),
// so threads that share the connection take turns one exchange at a time; different connections
// never wait for each other. The CCSIDs and the host version may be read at any time.

#include <atomic>
#include <mutex>
#include <string>

#include "runtime/datastream/hostserver/host_message_area.h"
#include "runtime/datastream/hostserver/secure_wipe.h"
#include "runtime/host/conversation/conversation.h"

class HostServerConnection : public Conversation {
 public:
  explicit HostServerConnection(const char* systemName);
  ~HostServerConnection() override;

  // Holds the connection for one whole exchange: the caller's request and its reply, with any
  // reconnect between them. Recursive: the members below take it too.
  std::unique_lock<std::recursive_mutex> lockExchange() {
    return std::unique_lock<std::recursive_mutex>(exchange_);
  }

  // Connects and signs on again after the transport was lost, exactly as the first sign-on does
  // (credentials, prompts, password change, attributes, job CCSID), and the connection is no
  // longer lost; throws as the constructor does, a failed connect with its conversation code.
  void reconnect();

  // Sends the request and receives its reply: 0, or the code of the failed send or receive
  // (`sent` tells which). A receive that failed, or a send that the transport broke off, leaves
  // the stream at an unknown point, and the host may still answer late: the socket is closed
  // then, so that no later exchange takes an earlier request's reply for its own, and the
  // connection is lost (lost()) until a reconnect. The caller holds lockExchange().
  int sendReceive(DsItem& request, DsItem& reply, bool* sent = nullptr);

  // Runs the host command, converted to the job CCSID, and stores its host messages in `area`
  // (may be null). The reply's return code (0, or 0x30000008 when a message had a severity
  // above 0), or the mapped conversation code of a failed send or receive. Never reconnects.
  // Throws what the conversion throws.
  int runCommand(const std::string& command, HostMessageArea* area);

  // Runs "CALL PGM(QSYS/QCNSKSVR) PARM('first' 'second')", each apostrophe of the two texts
  // doubled so that a text stays one parameter. The return code as runCommand gives it; host
  // messages of severity above 0 go to the error log. Never throws: an exception becomes the
  // return code of the host-command exports.
  int runRedirectorProgram(const std::string& first, const std::string& second);

  // Copy out the job CCSID and the host version; always 0.
  int queryJobCcsid(unsigned short* out) const;
  int queryHostVersion(unsigned long* out) const;

  // The user id and password of the credential mapping named after the system: 1 when a mapping
  // of the full size exists and was read, else 0 (the strings are then unchanged). An IException
  // when the folder of named objects cannot be used (object_folder.h).
  static int readCredentialMapping(const std::string& systemName, std::string& userId,
                                   std::string& password);

 private:
  // As found, not yet in host form.
  using Credentials = WipedCredentials;
  struct SignonValues;

  void findCredentials(Credentials& credentials);
  // Connects and signs on until the host accepts, then exchanges attributes and asks for the job
  // CCSID. `connectFailure` is the detail format logged when the connect fails.
  void signOn(Credentials& credentials, const char* connectFailure);
  SignonValues prepareCredentials(const Credentials& credentials) const;

  // 0 signed on, 1 password expired, 2 user id or password refused, 3 anything else (a failed
  // seeds exchange and any exception included).
  int startServer(const std::string& userId, const std::string& password);
  // 0, or 3 after any failure.
  int exchangeAttributes(U2* serverCcsid);
  // 0; 1 for a failed send or receive; the reply's return code (message 209 logged).
  int retrieveJobCcsid(U2* jobCcsid);
  // 2 changed (the new password in newPassword), 1 declined or cancelled.
  int changePassword(const std::string& userId, const std::string& password,
                     std::string& newPassword);
  // Sends the request and receives its reply; a failure of either is reported (reportError) with
  // its detail format filled with the code, the system name and the port.
  void exchange(DsItem& request, DsItem& reply, const char* sendFailure, const char* receiveFailure,
                int port);
  // Shows and logs the text of the failure, ends the conversation and throws WvccCommException
  // with `code` as its error id.
  [[noreturn]] void reportError(int code, const std::string& detail);
  // The port a standard port of the system is reached on (its port offset added).
  int portUsed(int port) const;
  // Closes the socket after a failed exchange and marks the connection lost.
  void giveUpTransport();
  void saveChangedPassword() noexcept;

  std::string systemName_;
  std::atomic<U2> serverCcsid_{500};
  std::atomic<U2> jobCcsid_{0};
  std::atomic<U4> hostVersion_{0};
  int savePassword_ = 0;
  // The credentials of the last successful password change; what a saved password is.
  std::string changedUserId_;
  std::string changedPassword_;
  std::recursive_mutex exchange_;  // held for one exchange at a time
};
