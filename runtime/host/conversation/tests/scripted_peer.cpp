#include "runtime/host/conversation/tests/scripted_peer.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "platform/base/byte_order.h"
#include "platform/base/merl_home.h"
#include "platform/net/socket_io.h"
#include "runtime/host/conversation/conversation.h"
#include "runtime/testing/error_log_file.h"

namespace wvcc::testing {

namespace {
constexpr int kWaitMs = 20000;

std::uint16_t boundPort(int socket) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
  return ntohs(address.sin_port);
}

}  // namespace

ScriptedPeer::ScriptedPeer(std::function<void(int socket)> script) {
  if (merl::net::listenOn("127.0.0.1", "0", &listenSocket_) != merl::net::NetError::kOk) return;
  port_ = boundPort(listenSocket_);
  thread_ = std::thread([this, script = std::move(script)] {
    int socket = -1;
    if (merl::net::acceptOne(listenSocket_, kWaitMs, &socket) != merl::net::NetError::kOk) return;
    script(socket);
    merl::net::closeSocket(&socket);
  });
}

ScriptedPeer::~ScriptedPeer() {
  if (thread_.joinable()) thread_.join();
  merl::net::closeSocket(&listenSocket_);
}

void ScriptedPeer::routeSystem(const std::string& system, std::uint16_t standardPort) const {
  const auto file = merl::merlHome() / "hosts";
  std::string kept;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(system + ' ', 0) != 0) kept += line + '\n';
  in.close();
  std::ofstream(file, std::ios::trunc)
      << kept << system << " 127.0.0.1 " << (long{port_} - long{standardPort}) << '\n';
}

std::uint16_t freeLoopbackPort() {
  int socket = -1;
  if (merl::net::listenOn("127.0.0.1", "0", &socket) != merl::net::NetError::kOk) return 0;
  const std::uint16_t port = boundPort(socket);
  merl::net::closeSocket(&socket);
  return port;
}

void sendBytes(int socket, const Bytes& bytes) {
  merl::net::writeAll(socket, bytes.data(), bytes.size(), kWaitMs);
}

Bytes readBytes(int socket, std::size_t count) {
  Bytes bytes(count);
  std::size_t done = 0;
  while (done < count) {
    std::size_t got = 0;
    if (merl::net::readSome(socket, bytes.data() + done, count - done, kWaitMs, &got) !=
        merl::net::NetError::kOk)
      break;
    done += got;
  }
  bytes.resize(done);
  return bytes;
}

Bytes readToEnd(int socket) {
  Bytes bytes;
  unsigned char chunk[4096];
  std::size_t got = 0;
  while (merl::net::readSome(socket, chunk, sizeof chunk, kWaitMs, &got) ==
         merl::net::NetError::kOk)
    bytes.insert(bytes.end(), chunk, chunk + got);
  return bytes;
}

Bytes record(std::uint32_t length, int prefix) {
  Bytes bytes(length);
  for (std::uint32_t i = 0; i < length; ++i) bytes[i] = static_cast<unsigned char>(i * 7 + 1);
  if (prefix == 4 && length >= 4) merl::putU32BE(bytes.data(), length);
  if (prefix == 2 && length >= 2) merl::putU16BE(bytes.data(), static_cast<std::uint16_t>(length));
  return bytes;
}

LogWatch::LogWatch(std::string text) : text_(std::move(text)), before_(errorLogCount(text_)) {}

int LogWatch::added() const { return errorLogCount(text_) - before_; }

void RawItem::compose(unsigned char* buffer, U4& pos) const {
  if (!bytes_.empty()) std::memcpy(buffer + pos, bytes_.data(), bytes_.size());
  pos += static_cast<U4>(bytes_.size());
}

void RawItem::decompose(DsBytes data, U4& pos) {
  bytes_.assign(data.begin() + pos, data.end());
  pos = static_cast<U4>(data.size());
  ++decomposeCount_;
  current_ = Conversation::current();
  std::thread([this] { otherThreadCurrent_ = Conversation::current(); }).join();
}

}  // namespace wvcc::testing
