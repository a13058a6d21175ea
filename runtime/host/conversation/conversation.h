#pragma once
// One conversation with a host system, over TCP/IP (library GWQCTCP9) or APPC (library GWQCVCC9),
// carrying whole data-stream items.
//
// The server protocol table chooses the transport when the object is made; the library of that
// transport is bound then (see conversation_libraries.h) and both buffers are taken from it. The
// owner connects (connectTcp, initAppc, or readyToAccept and acceptTcp), sends each request and
// receives its reply before the next request, ends the conversation, and destroys the object;
// the destructor returns the buffers but neither ends the conversation nor closes sockets.
//
// Send and receive never throw for a failed transport: they log the library's code (a TCP code k
// as message k, an APPC code k as message k + 133) and return it; 0 is success. The layer's own
// codes are 4 (an item or reply longer than 32,767 bytes) and 5 (no buffer). A reply that cannot
// be decoded throws the decomposing item's exception.
//
// One thread uses a conversation at a time (lost() and closeInherited() excepted).
// Conversation::current() is per thread.

#include <atomic>
#include <cstdint>
#include <string>

#include "runtime/datastream/ds_item.h"
#include "runtime/host/api/wvcc_types.h"

class Conversation {
 public:
  // Throws WvccCommException 188 when the transport's library cannot be bound, and 5 (message
  // 138) when it gives no buffer; both are logged.
  explicit Conversation(const char* systemName);
  virtual ~Conversation();
  Conversation(const Conversation&) = delete;
  Conversation& operator=(const Conversation&) = delete;

  // The CCSIDs of the data stream and of the host job; 0 unless a derived conversation knows.
  virtual U2 dataStreamCcsid();
  virtual U2 jobCcsid();

  // APPC. Upper-cases the user id and password in place and starts the conversation with mode
  // "#INTER"; on success the conversation's wait time becomes ten minutes.
  int initAppc(const std::string& tpName, const std::string& partner, const std::string& localName,
               int option1, int option2, int option3, std::string& userId, std::string& password);
  // Process-wide side information; starts the APPC subsystem once when it is not yet started.
  int setServiceSideInfo(const char* name, const char* info);
  int sendAppc(DsItem& request, char flag);
  int receiveAppc(DsItem& reply);
  int endAppc();

  // TCP/IP.
  int connectTcp(const std::string& host, unsigned short port);
  int sendTcp(DsItem& request);
  // Receives one record: its length comes from its first 4 bytes (host-server records) or, with
  // twoByteLength, its first 2 bytes with the 0x8000 bit masked (DDM). A record is decomposed only
  // once all of it has arrived; bytes of a following record are kept for the next receive.
  int receiveTcp(DsItem& reply, int ignored, bool twoByteLength);
  int endTcp();
  int closeSocket();
  int readyToAccept(const std::string& address, const std::string& port);
  int acceptTcp();

  // The conversation whose operation is running on this thread, or null.
  static Conversation* current();

  static void logText(const std::string& text);
  static void logText(const char* text);

  bool tcp() const { return isTcp != 0; }
  U4 sendBufferSize() const { return sendCapacity; }
  U4 receiveBufferSize() const { return receiveCapacity; }
  // Bytes in the receive buffer, and how many of them have been decomposed.
  U4 receivedBytes() const { return receivedLength; }
  U4 consumedBytes() const { return consumedLength; }
  std::int32_t socketHandle() const { return tcpSocket; }

  // Whether the owner gave the transport up after a failed send or receive (markLost): a
  // connection table then lets go of the conversation and opens a new one at the next call.
  bool lost() const { return lost_.load(); }

  // In a child made by fork(): closes the TCP sockets this object shares with the parent,
  // without ending the conversation (no end request, no shutdown, either of which would end it
  // for the parent too). The parent's APPC conversations belong to the APPC library, which drops
  // them in the child itself.
  void closeInherited();

  // The longest item or reply the buffers take.
  static constexpr U4 kMaxItemLength = 32767;

 protected:
  // Marks the transport lost, saying so once in the error log (with the system's name), and
  // takes that back once a reconnect has made it usable again.
  void markLost();
  void markRestored() { lost_.store(false); }

  unsigned char* sendBuffer = nullptr;
  unsigned char* receiveBuffer = nullptr;
  U4 sendCapacity = 2048;
  U4 receiveCapacity = 2048;
  U4 receivedLength = 0;
  U4 consumedLength = 0;
  std::uint32_t appcConversationId = 0;
  std::int32_t listenSocket = -1;
  std::int32_t tcpSocket = -1;
  int isTcp = 0;

 private:
  const std::string systemName_;
  std::atomic<bool> lost_{false};
  unsigned char* getBuffer(U4 size) const;
  void freeBuffer(unsigned char* buffer) const;
  int send(DsItem& request, bool tcp, char flag);
  // Grows a full receive buffer; false (message 138 logged) when no larger buffer is given.
  bool growReceiveBuffer();
  void forgetReceived();
  // Logs a TCP code k as message k, an APPC code k as message k + 133.
  void logCode(int code, bool tcp) const;
  int decomposeAppc(DsItem& reply);
};
