#pragma once
// The workstation daemon's side of the host jobs' port, scripted by a test from literal bytes
// (platform/testing/framing_peer.h): it listens on a free loopback port, accepts the host jobs'
// connections, reads their signatures and answers them.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include "common/signature_scramble.h"
#include "platform/net/socket_io.h"
#include "platform/testing/framing_peer.h"

namespace merl::hostsim::testing {

using merl::testing::FrameBytes;
using merl::testing::FramingPeer;

class ScriptedDaemon {
 public:
  ScriptedDaemon() {
    EXPECT_EQ(net::listenOn("127.0.0.1", "0", &listen_), net::NetError::kOk);
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~ScriptedDaemon() {
    for (int fd : accepted_) ::close(fd);
    ::close(listen_);
  }
  ScriptedDaemon(const ScriptedDaemon&) = delete;
  ScriptedDaemon& operator=(const ScriptedDaemon&) = delete;

  std::uint16_t port() const { return port_; }

  // The next host job's connection (its descriptor -1 when none came within 10 s).
  FramingPeer accept() {
    int fd = -1;
    EXPECT_EQ(net::acceptOne(listen_, 10000, &fd), net::NetError::kOk);
    if (fd >= 0) accepted_.push_back(fd);
    return FramingPeer(fd);
  }

  // The signature record, unscrambled here: the chain undone from the end, then the mask.
  static FrameBytes receiveSignature(const FramingPeer& job) {
    FrameBytes record = job.receiveRecord();
    for (std::size_t i = record.size(); i-- > 1;) record[i] ^= record[i - 1];
    for (std::size_t i = 0; i < record.size(); ++i) record[i] ^= daemon::scrambleMask(i);
    return record;
  }
  // The signature reply: FF 42, the status, 128 zero bytes.
  static void reply(const FramingPeer& job, unsigned char status) {
    FrameBytes reply(131, 0);
    reply[0] = 0xFF;
    reply[1] = 0x42;
    reply[2] = status;
    job.sendRecord(reply);
  }
  // Accepts a job, takes its signature and accepts it; returns its handshake.
  FrameBytes acceptJob(FramingPeer* job = nullptr) {
    const FramingPeer peer = accept();
    if (job) *job = peer;
    EXPECT_EQ(receiveSignature(peer).size(), 275u);
    reply(peer, 0x00);
    return peer.receiveRecord();
  }

 private:
  int listen_ = -1;
  std::uint16_t port_ = 0;
  std::vector<int> accepted_;
};

}  // namespace merl::hostsim::testing
