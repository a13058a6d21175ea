#pragma once
// A host job's connection to the workstation daemon's port, in the daemon's three layers, written
// from their byte layouts:
//
//   chunk    01 FE, u16 block length, u16 chunk length (1 to 32,768), 00 00, the data;
//            answered by the acknowledgement FE 01, block length, bytes received, the two
//            reserved bytes echoed, before the next chunk goes
//   message  one block: type (1 PING, 2 DATA, 3 DONE, 4 CONFIRM, 99 ERROR), 00, u16 data length,
//            the data; every message but a CONFIRM is answered by a CONFIRM (04 00 00 00)
//   record   DATA messages of exactly 32,768 bytes, then one DONE with the rest (0 to 32,768)
//
// All lengths are big-endian. A received message may come as several blocks (its header and its
// data apart). What the daemon sends is checked strictly: a wrong header, a chunk beyond its
// block, a message type the daemon never sends or a CONFIRM where none is due ends the operation
// as malformed. Every wait is bounded by the connection's wait, and also ends when the stop
// descriptor becomes readable. One thread uses a connection at a time.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "hostsim/network/connection.h"

namespace merl::hostsim {

inline constexpr std::uint8_t kJobMsgPing = 1;
inline constexpr std::uint8_t kJobMsgData = 2;
inline constexpr std::uint8_t kJobMsgDone = 3;
inline constexpr std::uint8_t kJobMsgConfirm = 4;
inline constexpr std::size_t kJobChunkMax = 32768;
// A record longer than this is taken for a broken peer rather than collected.
inline constexpr std::size_t kJobRecordMax = std::size_t{1} << 30;

// What the connection does wrong with its next chunk, for tests of the daemon's error paths.
enum class LinkFault {
  kNone,
  kWithholdAck,     // the next chunk received is not acknowledged; the connection then only
                    // waits for the daemon to close and the operation fails
  kWrongAck,        // the next chunk received is acknowledged as 01 FE ... (a chunk header's
                    // signature)
  kOversizedChunk,  // the next block sent goes as one chunk that announces 32,769 bytes
};

class HostJobConnection {
 public:
  // Connects to the daemon at address:port within `wait`; null with `error` set when it cannot.
  // stopFd (-1: none) ends every later wait when it becomes readable.
  static std::unique_ptr<HostJobConnection> connect(const std::string& address, std::uint16_t port,
                                                    std::chrono::milliseconds wait, int stopFd,
                                                    std::string& error);
  // Takes over a connected socket.
  HostJobConnection(int fd, int stopFd, std::chrono::milliseconds wait);
  ~HostJobConnection();
  HostJobConnection(const HostJobConnection&) = delete;
  HostJobConnection& operator=(const HostJobConnection&) = delete;

  // Every operation returns false when it failed; error() says why.
  bool sendBlock(std::span<const std::uint8_t> block);  // 1 to 65,535 bytes
  // With `holdAck` the acknowledgements wait for this end's next write or read (see held_).
  bool receiveBlock(std::vector<std::uint8_t>& block, bool holdAck = false);
  // Sends a message (at most 65,531 data bytes) and waits for its CONFIRM.
  bool sendMessage(std::uint8_t type, std::span<const std::uint8_t> data);
  // Receives a DATA or DONE message and confirms it.
  bool receiveMessage(std::uint8_t& type, std::vector<std::uint8_t>& data);
  bool sendRecord(std::span<const std::uint8_t> record);
  bool receiveRecord(std::vector<std::uint8_t>& record);

  void injectFault(LinkFault fault) { fault_ = fault; }
  // Reads and drops what comes until the daemon closes the connection: true, or false when the
  // wait ends first.
  bool waitForClose();

  const std::string& error() const { return error_; }
  bool malformed() const { return malformed_; }  // the last failure was a framing fault
  int fd() const { return fd_; }

 private:
  bool fail(std::string text, bool malformed = false);
  bool read(std::uint8_t* out, std::size_t n, const char* what);
  bool write(std::span<const std::uint8_t> bytes, const char* what);
  // receiveBlock and receiveMessage, their bytes (a message's data) added behind what `out`
  // holds: a record is collected without a copy per message.
  bool appendBlock(std::vector<std::uint8_t>& out, bool holdAck);
  bool appendMessage(std::uint8_t& type, std::vector<std::uint8_t>& out);
  // Sends the acknowledgements held back, before the connection waits for the peer.
  bool flushHeld();

  int fd_;
  Connection connection_;
  std::chrono::milliseconds wait_;
  LinkFault fault_ = LinkFault::kNone;
  // Acknowledgements not sent yet: they go out in front of the next write, or alone before the
  // next read (the peer may be waiting for them), so that an acknowledgement and the CONFIRM that
  // follows it cost the peer one wake-up.
  std::vector<std::uint8_t> held_;
  std::string error_;
  bool malformed_ = false;
};

}  // namespace merl::hostsim
