#pragma once
// Test helpers: a peer on loopback that plays a script against one connection, a data-stream item
// that carries raw bytes, and the $MERL_HOME/hosts line that points a system at the peer.

#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "runtime/datastream/ds_item.h"

class Conversation;

namespace wvcc::testing {

using Bytes = std::vector<unsigned char>;

// Listens on 127.0.0.1 (an ephemeral port) and runs `script` with the first accepted connection
// on a thread of its own. The destructor waits for the script and closes both sockets.
class ScriptedPeer {
 public:
  explicit ScriptedPeer(std::function<void(int socket)> script);
  ~ScriptedPeer();
  ScriptedPeer(const ScriptedPeer&) = delete;
  ScriptedPeer& operator=(const ScriptedPeer&) = delete;

  std::uint16_t port() const { return port_; }
  // Makes `system` reach this peer when connected on `standardPort`.
  void routeSystem(const std::string& system, std::uint16_t standardPort) const;

 private:
  int listenSocket_ = -1;
  std::uint16_t port_ = 0;
  std::thread thread_;
};

// A loopback port that nothing listens on (just now).
std::uint16_t freeLoopbackPort();

// Blocking helpers for scripts (bounded waits; failures end the script quietly).
void sendBytes(int socket, const Bytes& bytes);
// Reads exactly `count` bytes; fewer when the connection ends first.
Bytes readBytes(int socket, std::size_t count);
// Reads until the workstation closes its end; everything that arrived.
Bytes readToEnd(int socket);

// A record of `length` bytes whose first `prefix` bytes announce `length` big-endian, the rest a
// counting pattern.
Bytes record(std::uint32_t length, int prefix);

// Counts the error-log lines with a text that are written from now on.
class LogWatch {
 public:
  explicit LogWatch(std::string text);
  int added() const;

 private:
  std::string text_;
  int before_;
};

inline Bytes concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// An item made of raw bytes: compose writes them, decompose takes every byte of the record it is
// given and notes which conversation was current on which thread.
class RawItem : public DsItem {
 public:
  RawItem() = default;
  explicit RawItem(Bytes bytes) : bytes_(std::move(bytes)) {}
  void compose(unsigned char* buffer, U4& pos) const override;
  void decompose(DsBytes data, U4& pos) override;
  U4 getLength() const override { return static_cast<U4>(bytes_.size()); }

  const Bytes& bytes() const { return bytes_; }
  int decomposeCount() const { return decomposeCount_; }
  Conversation* currentWhileDecomposing() const { return current_; }
  Conversation* currentOnOtherThread() const { return otherThreadCurrent_; }

 private:
  Bytes bytes_;
  int decomposeCount_ = 0;
  Conversation* current_ = nullptr;
  Conversation* otherThreadCurrent_ = nullptr;
};

}  // namespace wvcc::testing
