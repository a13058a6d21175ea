#pragma once
// The three layers in which every host job talks to the daemon over an accepted connection:
//
//  1. Chunks: a block of 1 to 65,535 bytes goes in chunks of at most 32,768 bytes, each after an
//     8-byte TcpHeader and answered by an 8-byte TcpAckHeader before the next one goes.
//  2. Messages: one block of a 4-byte MsgHeader and its data; every message but a CONFIRM is
//     answered by a CONFIRM.
//  3. Records: DATA messages of exactly 32,768 bytes, then one DONE with the rest (0 to 32,768),
//     as the daemon writes them; read back in pieces of the size the caller asks for.
//
// Every wait on the socket lasts at most T seconds (ipSetTimeout), and none lasts past the
// handle's recordDeadline when one is set. A header wait that outlasts T
// while the host server behind the connection is busy (TcpHostBusy) is repeated up to five more
// times, then waits once more up to the long bound (ten minutes) before it gives up.
//
// All operations return 1, or 0 with the error class and code of ip_error.h in the handle
// (cleared at the start of each operation). A wrong message type or length fails with no class.
// The state and both buffers live in the IpConv: no operation allocates. A handle is used by one
// thread at a time.

#include <cstddef>
#include <cstdint>

#include "daemon/tcp/ip_conv.h"

// Message types.
inline constexpr int kMsgPing = 1;
inline constexpr int kMsgData = 2;
inline constexpr int kMsgDone = 3;
inline constexpr int kMsgConfirm = 4;
inline constexpr int kMsgError = 99;

// ipPut's flags and ipGet's out flags.
inline constexpr int kIpMore = 1;
inline constexpr int kIpLast = 2;

inline constexpr int kChunkMax = 32768;   // data bytes of one chunk, and of the daemon's DATA
inline constexpr int kBlockMax = 65535;   // bytes of one block
inline constexpr int kTcpHeaderSize = 8;  // TcpHeader and TcpAckHeader on the wire

// 01 FE, the block's total length and this chunk's length (big-endian), two reserved bytes.
struct TcpHeader {
  std::uint16_t totalLength;
  std::uint16_t chunkLength;
  std::uint8_t reserved[2];
};

// FE 01, the total length, the bytes received of the chunk, the chunk header's reserved bytes.
struct TcpAckHeader {
  std::uint16_t totalLength;
  std::uint16_t received;
  std::uint8_t reserved[2];
};

// The type, a zero byte and the data length (big-endian).
struct MsgHeader {
  int type;  // one byte on the wire: 1, 2, 3, 4 or 99
  std::uint16_t length;
};

// T, for every later wait; 0 makes each wait a poll that does not wait.
void ipSetTimeout(int seconds);
int ipGetTimeout();

// Sends one block of 1 to 65,535 bytes in chunks.
int ipSendData(IpConv* conv, const unsigned char* data, int length);
// Receives one whole block into `buffer` (room for `capacity` bytes); *length its size. A block
// larger than the room is refused (class 2, code 4).
int ipReceiveData(IpConv* conv, unsigned char* buffer, std::size_t capacity, int* length);

// Sends one message as one block (through the handle's message buffer).
int ipSendMsg(IpConv* conv, const MsgHeader& header, const unsigned char* data);
// Receives one message; `data` null discards its data, else the data must fit in `capacity`
// bytes (class 2, code 4 when not). The header comes back with its length in host order.
int ipReceiveMsg(IpConv* conv, MsgHeader* header, unsigned char* data, std::size_t capacity);

// Sends one message of 0 to 65,531 data bytes and waits for its CONFIRM.
int ipSend(IpConv* conv, const unsigned char* data, int length, int type);
// Receives one message into `buffer` (as ipReceiveMsg) and confirms it unless it is a CONFIRM.
int ipReceive(IpConv* conv, unsigned char* buffer, std::size_t capacity, int* length, int* type);

// Writes 0 to 32,768 bytes of the outgoing record; kIpLast ends the record.
int ipPut(IpConv* conv, const unsigned char* data, int length, int flag);
// Takes 0 to 32,768 bytes into the outgoing record as ipPut(kIpMore) does, but sends nothing:
// a DATA message that falls due waits for the next ipPut, which sends one (an ipPut of 0 bytes
// sends it alone). The record buffer holds at most two messages' worth: held data must be sent
// before more than 32,768 bytes wait (class 2, code 4 when there is no room).
int ipPutHeld(IpConv* conv, const unsigned char* data, int length);
// Reads up to `maximum` (1 to 65,536) bytes of the incoming record into `buffer`; *flag is
// kIpLast when the record ends with them. Once a record has been handed out to its end, further
// calls give 0 bytes and kIpLast without reading, until ipPut or ipGetPutReset. An outgoing
// record not yet ended is ended first. One call takes at most eight messages (class 2, code 4
// after that): empty messages fill nothing and would keep it reading for as long as they come.
int ipGet(IpConv* conv, unsigned char* buffer, int maximum, int* length, int* flag);
// Forgets the direction and any buffered data (unsent data is dropped, nothing is sent).
void ipGetPutReset(IpConv* conv);

// Whether a read finds the end of conv's connection: the peer closed it, or it broke (a reset, a
// keepalive probe that failed). Looks without waiting for the peer: once bytes have come, the
// acknowledgement that a deferred CONFIRM left owed is taken (it would be taken before anything
// else anyway), and then only an end of file or a failure counts; other bytes the peer sent stay
// for the next operation. For a connection on which nothing else is owed to anybody: bytes of a
// record still to be read hide the end behind them. A null conv, or one without a connection,
// has ended.
bool ipConnectionEnded(IpConv* conv);

namespace merl::daemon {

// The bound of the last header wait for a busy host (ten minutes unless a test sets another).
void setBusyHostWaitBound(int milliseconds);

}  // namespace merl::daemon
