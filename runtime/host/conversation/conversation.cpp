#include "runtime/host/conversation/conversation.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "common/appc_frames.h"
#include "platform/base/byte_order.h"
#include "runtime/datastream/ds_decode_error.h"  // the decode error for a malformed length
#include "runtime/host/api/network_exports.h"
#include "runtime/host/conversation/conversation_libraries.h"
#include "runtime/host/frame/ddm_global.h"
#include "runtime/host/frame/error_log.h"
#include "runtime/host/frame/message_text.h"
#include "runtime/host/frame/wvcc_exceptions.h"
#include "runtime/host/network/server_protocol_table.h"

namespace {

constexpr U4 kInitialBufferSize = 2048;
constexpr int kTooLong = 4;
constexpr int kNoBuffer = 5;
constexpr unsigned long kNoBufferErrorId = 5;
constexpr unsigned long kTooLongMessage = 137;
constexpr unsigned long kNoBufferMessage = 138;
constexpr unsigned long kAppcMessageBase = 133;
constexpr unsigned long kSenseMessage = 127;
constexpr std::uint32_t kAppcWaitMs = 600000;
// A receive that the library asks to repeat (code 12) is repeated at most this often.
constexpr int kMaxAppcRetries = 3;
// Reads of one record at most: a record of 32 MiB in reads of the largest buffer.
constexpr int kMaxRecordReads = 1024;

class ActiveScope;

// The top of the stack of conversations whose operations are running on this thread. The stack
// is made of the scopes themselves, so that it needs nothing that a thread's end destroys: the
// exit routines of the process still run conversation operations after that.
thread_local const ActiveScope* activeTop = nullptr;

// Keeps `conversation` on top of this thread's stack for the scope, exceptions included.
class ActiveScope {
 public:
  explicit ActiveScope(Conversation* conversation)
      : conversation_(conversation), below_(activeTop) {
    activeTop = this;
  }
  ~ActiveScope() { activeTop = below_; }
  ActiveScope(const ActiveScope&) = delete;
  ActiveScope& operator=(const ActiveScope&) = delete;

  Conversation* conversation() const { return conversation_; }

 private:
  Conversation* conversation_;
  const ActiveScope* below_;
};

void upperCase(std::string& text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

void logMessage(unsigned long number, const char* insert1 = nullptr,
                const char* insert2 = nullptr) {
  Conversation::logText(wvcc::messageText(number, insert1, insert2));
}

}  // namespace

Conversation::Conversation(const char* systemName) : systemName_(systemName ? systemName : "") {
  ActiveScope scope(this);
  if (ServerProtocolTable* table = DdmGlobal::serverProtocolTable())
    isTcp = table->get(systemName ? systemName : "");
  // The configured APPC systems are recorded before the first APPC conversation.
  if (!isTcp && !wvcc::appcLibraryBound()) WVCR_getPluList();
  if (isTcp) {
    wvcc::tcpLibrary();
  } else {
    wvcc::appcLibrary();
  }
  sendBuffer = getBuffer(kInitialBufferSize);
  receiveBuffer = getBuffer(kInitialBufferSize);
  if (!sendBuffer || !receiveBuffer) {
    freeBuffer(receiveBuffer);
    freeBuffer(sendBuffer);
    const std::string text = wvcc::messageText(kNoBufferMessage);
    logText(text);
    throw located(WvccCommException(text, kNoBufferErrorId));
  }
}

Conversation::~Conversation() {
  freeBuffer(receiveBuffer);
  freeBuffer(sendBuffer);
}

U2 Conversation::dataStreamCcsid() { return 0; }

U2 Conversation::jobCcsid() { return 0; }

unsigned char* Conversation::getBuffer(U4 size) const {
  return isTcp ? wvcc::tcpLibrary().getBuffer(size) : wvcc::appcLibrary().getCpicBuffer(size);
}

void Conversation::freeBuffer(unsigned char* buffer) const {
  if (!buffer) return;
  if (isTcp) {
    wvcc::tcpLibrary().freeBuffer(buffer);
  } else {
    wvcc::appcLibrary().freeCpicBuffer(buffer);
  }
}

void Conversation::logCode(int code, bool tcp) const {
  const unsigned long number = tcp ? static_cast<unsigned long>(code) : code + kAppcMessageBase;
  logMessage(number);
}

void Conversation::forgetReceived() {
  receivedLength = 0;
  consumedLength = 0;
}

void Conversation::markLost() {
  if (!lost_.exchange(true))
    logText("The connection to " + systemName_ +
            " was lost; it is opened anew for the next request.");
}

void Conversation::closeInherited() {
  if (tcpSocket < 0 && listenSocket < 0) return;
  // Bound already, since it made the sockets: no lock is taken.
  wvcc::tcpLibrary().closeSocket(&tcpSocket, &listenSocket);
}

// Send, both transports.

int Conversation::send(DsItem& request, bool tcp, char flag) {
  const U4 length = request.getLength();
  if (length > sendCapacity) {
    if (length > kMaxItemLength) {
      logMessage(kTooLongMessage);
      return kTooLong;
    }
    // The old buffer goes only once the new one is there, so a failure leaves a usable one.
    unsigned char* larger = getBuffer(length);
    if (!larger) {
      logMessage(kNoBufferMessage);
      return kNoBuffer;
    }
    freeBuffer(sendBuffer);
    sendBuffer = larger;
    sendCapacity = length;
  }
  U4 pos = 0;
  request.compose(sendBuffer, pos);
  // The operation names the transport: a TCP/IP exchange also runs on a conversation made for an
  // APPC system (the central server is reached over TCP/IP only).
  const int code =
      tcp ? wvcc::tcpLibrary().writeConv(tcpSocket, sendBuffer, length)
          : wvcc::appcLibrary().writeConv(appcConversationId, sendBuffer, length, flag, 0);
  if (code != 0) {
    logCode(code, tcp);
    // The APPC library ends a conversation whose send failed; a TCP/IP one is the owner's to end.
    if (!tcp) markLost();
  }
  return code;
}

int Conversation::sendTcp(DsItem& request) {
  ActiveScope scope(this);
  return send(request, true, 0);
}

int Conversation::sendAppc(DsItem& request, char flag) {
  ActiveScope scope(this);
  return send(request, false, flag);
}

bool Conversation::growReceiveBuffer() {
  const U4 increment = std::min(receiveCapacity, kMaxItemLength - receiveCapacity);
  unsigned char* larger = getBuffer(receiveCapacity + increment);
  if (!larger) {
    logMessage(kNoBufferMessage);
    return false;
  }
  std::memcpy(larger, receiveBuffer, receivedLength);
  freeBuffer(receiveBuffer);
  receiveBuffer = larger;
  receiveCapacity += increment;
  return true;
}

// Receive, TCP/IP.

int Conversation::receiveTcp(DsItem& reply, int, bool twoByteLength) {
  ActiveScope scope(this);
  const U4 prefix = twoByteLength ? 2 : 4;
  U4 recordLength = 0;
  for (;;) {
    const U4 have = receivedLength - consumedLength;
    if (have >= prefix) {
      const unsigned char* start = receiveBuffer + consumedLength;
      const std::uint32_t announced =
          twoByteLength ? (merl::getU16BE(start) & 0x7FFFu) : merl::getU32BE(start);
      if (announced > kMaxItemLength) {
        // The record cannot be taken whole, and the stream cannot be resumed behind it.
        logMessage(kTooLongMessage);
        forgetReceived();
        std::int32_t noListener = -1;
        wvcc::tcpLibrary().closeSocket(&tcpSocket, &noListener);
        markLost();
        return kTooLong;
      }
      if (announced < prefix) {
        forgetReceived();
        std::int32_t noListener = -1;
        wvcc::tcpLibrary().closeSocket(&tcpSocket, &noListener);
        markLost();
        wvcc::throwDecodeError("record length " + std::to_string(announced) + " below its " +
                               std::to_string(prefix) + "-byte length field");
      }
      recordLength = announced;
      if (have >= recordLength) break;
    }
    // More bytes are needed. What is left of an earlier read moves to the front first, so that
    // a whole record always fits the buffer's ceiling.
    if (consumedLength > 0) {
      std::memmove(receiveBuffer, receiveBuffer + consumedLength, have);
      receivedLength = have;
      consumedLength = 0;
    }
    if (receivedLength == receiveCapacity && !growReceiveBuffer()) return kNoBuffer;
    U4 got = 0;
    int code = wvcc::tcpLibrary().readConv(tcpSocket, receiveBuffer + receivedLength,
                                           receiveCapacity - receivedLength, &got);
    if (code == 0 && got == 0) code = GWQCTCP_PEER_CLOSED;
    if (code != 0) {
      // A partial record is never decoded.
      forgetReceived();
      logCode(code, true);
      return code;
    }
    receivedLength += got;
  }

  const U4 recordEnd = consumedLength + recordLength;
  U4 pos = consumedLength;
  // The record is taken whole whatever the item reads of it, so that the next receive starts at
  // the next record; a reply that fails to decode is dropped likewise.
  auto takeRecord = [&] {
    consumedLength = recordEnd;
    if (consumedLength == receivedLength) forgetReceived();
  };
  try {
    reply.decompose(DsBytes(receiveBuffer, recordEnd), pos);
  } catch (...) {
    takeRecord();
    throw;
  }
  takeRecord();
  return 0;
}

// Receive, APPC.

int Conversation::receiveAppc(DsItem& reply) {
  ActiveScope scope(this);
  if (consumedLength != 0) return decomposeAppc(reply);  // the last record is not used up yet
  const wvcc::AppcLibrary& appc = wvcc::appcLibrary();
  for (int retries = 0;; ++retries) {
    forgetReceived();
    std::int32_t status = 0;
    std::int32_t requestToSend = 0;
    U4 got = 0;
    int code = appc.readConv(appcConversationId, receiveBuffer, receiveCapacity, 2, &got, &status,
                             &requestToSend);
    receivedLength = got;
    bool tooLong = false;
    for (int reads = 1; code == merl::appc::kMoreData; ++reads) {
      if (reads == kMaxRecordReads) {
        // A record that never ends would hold the caller for ever. The conversation stands in
        // the middle of it and cannot go on: it is ended.
        forgetReceived();
        appc.termConv(appcConversationId);
        markLost();
        logMessage(kTooLongMessage);
        return kTooLong;
      }
      if (receivedLength == receiveCapacity) {
        if (receiveCapacity == kMaxItemLength) {
          // The record does not fit even the largest buffer: its rest is read and dropped, so
          // that the conversation stays usable for the next reply.
          tooLong = true;
          receivedLength = 0;
        } else if (!growReceiveBuffer()) {
          // The rest of the record stays unread: the next reply would start inside it.
          forgetReceived();
          markLost();
          return kNoBuffer;
        }
      }
      code = appc.readConv(appcConversationId, receiveBuffer + receivedLength,
                           receiveCapacity - receivedLength, 2, &got, &status, &requestToSend);
      receivedLength += got;
    }
    if (tooLong) {
      forgetReceived();
      logMessage(kTooLongMessage);
      return kTooLong;
    }
    if (code == merl::appc::kRetry && retries < kMaxAppcRetries) {
      logCode(code, false);
      continue;
    }
    if (code != 0) {
      // The library ends a conversation whose receive failed.
      forgetReceived();
      logCode(code, false);
      markLost();
      return code;
    }
    return decomposeAppc(reply);
  }
}

int Conversation::decomposeAppc(DsItem& reply) {
  U4 pos = consumedLength;
  try {
    reply.decompose(DsBytes(receiveBuffer, receivedLength), pos);
  } catch (...) {
    forgetReceived();
    throw;
  }
  consumedLength = pos;
  if (consumedLength >= receivedLength) forgetReceived();
  return 0;
}

// APPC conversation control.

int Conversation::initAppc(const std::string& tpName, const std::string& partner,
                           const std::string& localName, int option1, int option2, int option3,
                           std::string& userId, std::string& password) {
  ActiveScope scope(this);
  const wvcc::AppcLibrary& appc = wvcc::appcLibrary();
  upperCase(userId);
  upperCase(password);
  forgetReceived();
  int code = appc.initConv(tpName.c_str(), partner.c_str(), localName.c_str(), "#INTER", option1,
                           option2, option3, userId.c_str(), password.c_str(), &appcConversationId);
  if (code == 0) {
    code = appc.setMaxWaitTime(appcConversationId, kAppcWaitMs);
    if (code != 0) {
      logCode(code, false);
      // The caller sees a failed start and never ends the conversation: end it here.
      appc.termConv(appcConversationId);
    }
    return code;
  }
  logCode(code, false);
  if (code == merl::appc::kSenseData) {
    std::uint32_t sense = 0;
    if (const int senseCode = appc.getSenseData(appcConversationId, &sense); senseCode == 0) {
      char text[9];
      std::snprintf(text, sizeof text, "%08X", sense);
      logMessage(kSenseMessage, text);
    } else {
      logCode(senseCode, false);
    }
  }
  return code;
}

int Conversation::setServiceSideInfo(const char* name, const char* info) {
  ActiveScope scope(this);
  const wvcc::AppcLibrary& appc = wvcc::appcLibrary();
  int code = appc.setServiceSideInfo(name, info);
  if (code == merl::appc::kNotStarted && appc.startAppc() == 0)
    code = appc.setServiceSideInfo(name, info);
  return code;
}

int Conversation::endAppc() {
  ActiveScope scope(this);
  const int code = wvcc::appcLibrary().termConv(appcConversationId);
  if (code != 0) logCode(code, false);
  return code;
}

// TCP/IP conversation control.

int Conversation::connectTcp(const std::string& host, unsigned short port) {
  ActiveScope scope(this);
  forgetReceived();
  const int code = wvcc::tcpLibrary().initConv(host.c_str(), &tcpSocket, port);
  if (code != 0) logCode(code, true);
  return code;
}

int Conversation::endTcp() {
  ActiveScope scope(this);
  forgetReceived();
  return wvcc::tcpLibrary().termConv(&tcpSocket, &listenSocket);
}

int Conversation::closeSocket() {
  ActiveScope scope(this);
  forgetReceived();
  return wvcc::tcpLibrary().closeSocket(&tcpSocket, &listenSocket);
}

int Conversation::readyToAccept(const std::string& address, const std::string& port) {
  ActiveScope scope(this);
  const int code =
      wvcc::tcpLibrary().readyToAcceptConv(address.c_str(), &listenSocket, port.c_str());
  if (code != 0) logCode(code, true);
  return code;
}

int Conversation::acceptTcp() {
  ActiveScope scope(this);
  forgetReceived();
  const int code = wvcc::tcpLibrary().acceptConv(&listenSocket, &tcpSocket);
  if (code != 0) logCode(code, true);
  return code;
}

Conversation* Conversation::current() { return activeTop ? activeTop->conversation() : nullptr; }

void Conversation::logText(const std::string& text) {
  if (ErrorLog* log = DdmGlobal::errorLog()) log->write(text);
}

void Conversation::logText(const char* text) { logText(std::string(text ? text : "")); }
