#pragma once
// One download of a conversion table from a host system's central server (TCP port 8470, server
// id 0xE000): connect, sign on with the password substitute, exchange attributes, request the
// table (whose reply writes the table file, see central_server_streams.h), end.
//
// The constructor does all the work and leaves the outcome in *result: 0 once the table reply
// was decoded and its file written; 3 after any failure, which is logged. A failed transport step
// also becomes the last error text (ErrorLog::lastErrorText): the GWQCLOG9 text of its code, with
// the host name. A refused sign-on asks the user again (SecurityManager::retryRequestUidPwd) and
// reconnects, until the user cancels. The TCP conversation is always ended by the time the
// object goes. Constructing the object throws what constructing its Conversation throws, and
// exceptions other than IException (after ending the conversation).
// One thread uses an object.

#include <string>

#include "runtime/host/api/wvcc_types.h"
#include "runtime/host/conversation/conversation.h"

class CentralServerSession : public Conversation {
 public:
  CentralServerSession(const char* hostName, U4 sourceCcsid, U4 targetCcsid, int* result);
  ~CentralServerSession() override;

 private:
  int run();
  // Sends the seeds and start-server requests; the start-server result (0 signed on).
  int signOn(const std::string& userId, const std::string& password);
  // Sends the request and receives its reply; a failure of either is reported with `code`, or
  // with the transport's code when `code` is 0.
  void exchange(DsItem& request, DsItem& reply, int code = 0);
  // Makes the GWQCLOG9 text of code k the last error text, logs it and throws it.
  [[noreturn]] void report(int k);

  std::string systemName;
  U4 sourceCcsid;
  U4 targetCcsid;
};
