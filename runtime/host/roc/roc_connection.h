#pragma once
// The remote-operation (ROC) connection with one host location: an APPC conversation with the
// transaction program "GWQCROCW", signed on with the user id and password of the security
// manager, over which host commands and program calls go as ROC requests (the items of
// runtime/datastream/roc). Opening the connection exchanges attributes with the host; the host
// CCSID it reports converts the text of every later request.
//
// The connections of a process are kept by the RocConnectionTable (one per location, for the
// life of the process); the exported host-command, server-program and server-CCSID functions
// use them for every location that is not served over TCP/IP.
//
// Results are the return codes of those exports: 0 for success; 1 for a failed conversation
// (send and receive codes go through ReturnCodeMapper::mapConversationCode, which keeps 1050,
// 1051, 1052 and 1054) or a reply without its reply items; 0x30000000 or-ed with the host's
// return code when the host reports a failure (its messages go to the message area and the error
// log); 103 and 104 for a parameter list beyond the limits. Exceptions (a reply that does not
// decode, a text that does not convert) go to the caller, whose export frame maps them.
//
// Thread safety: every operation holds the connection's lock for its whole exchange, so that
// threads sharing a location take turns; the conversation is never used by two at once.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "runtime/datastream/ds_item.h"
#include "runtime/datastream/hostserver/host_message_area.h"
#include "runtime/host/api/wvcc_types.h"
#include "runtime/host/conversation/conversation.h"

class RocEnvelope;

class RocConnection : public Conversation {
 public:
  static constexpr const char* kTransactionProgram = "GWQCROCW";
  // The side information that the APPC library records for the transaction program.
  static constexpr const char* kSideInformation = "002D";
  // The limits of a program call's parameter list.
  static constexpr U2 kMaxDataLength = 30000;
  static constexpr U2 kMaxParameters = 25;
  static constexpr int kTooManyParameters = 103;
  static constexpr int kTooMuchData = 104;
  // The host CCSID assumed until the host has told its own.
  static constexpr U2 kDefaultCcsid = 37;

  // Opens the connection: prepares the APPC side information once per process, asks the security
  // manager for the location's user id and password, starts the conversation and exchanges
  // attributes. When the host refuses the user id or password, the conversation is ended, the
  // user is asked again (the security manager's retry prompt) and a new conversation is started,
  // as often as the user retries. Throws DdmSmgrLogonCancel (129) when the user cancels;
  // WvccCommException 177 when the side information cannot be set, 176 when the conversation
  // cannot be started or the first exchange fails (each logged). A conversation started by a
  // constructor that throws is ended.
  explicit RocConnection(const char* location);
  // Ends the conversation.
  ~RocConnection() override;

  // The host CCSID: the stored one once an exchange has succeeded; else a new exchange, whose
  // failure code is returned with `ccsid` left as it was after the first failure and set to the
  // stored CCSID (37 until a success) after a later one.
  int serverCcsid(U2& ccsid);

  // Runs a host command (workstation code page, zero-terminated; the caller's text is not
  // changed; longer than 32,767 bytes in the host CCSID: 1, message 137). Host messages go to
  // `messageArea` (when not null) and to the error log.
  int runHostCommand(const char* command, HostMessageArea* messageArea);

  // Calls the host program `program` ("LIBRARY/PROGRAM", sent whole) with the parameters that
  // `parameterList` describes in `data`; the first parameterList[0] bytes of `data` are sent,
  // and the program's data come back into them (never more than that many bytes). Checks the
  // list first (checkParameterList): a refused call sends nothing.
  int runServerProgram(const char* program, U2* parameterList, void* data,
                       HostMessageArea* messageArea);

  // The limits of a parameter list (words in the workstation's byte order), in this order: more
  // than 30000 data bytes 104; more than 25 parameters 103; a parameter whose offset + length
  // passes the data length 104 (logged). 0 when the list is acceptable. It reads nothing of the
  // data, so it may be applied before any connection is made. Throws IInvalidParameter for a
  // null list.
  static int checkParameterList(const U2* parameterList);

  const std::string& location() const { return location_; }

 private:
  // The serverCcsid, runHostCommand and runServerProgram bodies; the caller holds exchangeLock_.
  int serverCcsidLocked(U2& ccsid);
  // One attribute exchange: 0 and the CCSID; 4 when the host refused the user id or password;
  // 1 for another conversation failure; 3 for a reply that does not decode or lacks the CCSID
  // item (logged); the host's code when it reports a failure.
  int exchangeAttributes(U2& ccsid);
  // Sends the request and receives its reply: 0, or the conversation's code.
  int exchange(RocEnvelope& request, RocEnvelope& reply);
  // One request of `function` whose first item is `text` converted to the host CCSID (a copy;
  // longer than kMaxItemLength: message 137 logged, 1), followed by `moreItems`; its reply is
  // decoded into `reply` and `messageArea`. The caller holds exchangeLock_.
  int request(U4 function, const char* text, std::vector<std::unique_ptr<DsItem>> moreItems,
              HostMessageArea* messageArea, RocEnvelope& reply);
  void open();

  // Ends the APPC conversation while one is started, also when the constructor throws.
  class ConversationEnd {
   public:
    explicit ConversationEnd(Conversation& conversation) : conversation_(conversation) {}
    ~ConversationEnd() { end(); }
    ConversationEnd(const ConversationEnd&) = delete;
    ConversationEnd& operator=(const ConversationEnd&) = delete;
    void started() { started_ = true; }
    void end();

   private:
    Conversation& conversation_;
    bool started_ = false;
  };

  enum class AttributeState : U1 { kExchanged = 0, kFailed = 1, kNotExchanged = 2 };

  const std::string location_;
  std::mutex exchangeLock_;  // held for every exchange; guards the two fields below
  AttributeState attributeState_ = AttributeState::kNotExchanged;
  U2 hostCcsid_ = kDefaultCcsid;
  ConversationEnd conversationEnd_{*this};
};
