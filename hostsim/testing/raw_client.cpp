#include "hostsim/testing/raw_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "hostsim/base/host_text.h"
#include "hostsim/hostserver/password_substitute.h"
#include "platform/base/byte_order.h"

namespace merl::hostsim::testing {

RawClient::RawClient(std::uint16_t port, const char* address) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  if (::inet_pton(AF_INET, address, &sa.sin_addr) != 1)
    throw std::runtime_error(std::string("not an IPv4 address: ") + address);
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) throw std::runtime_error("socket failed");
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    ::close(fd_);
    throw std::runtime_error("connect to port " + std::to_string(port) + " failed");
  }
  int one = 1;
  ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

std::unique_ptr<RawClient> RawClient::adopt(int fd) {
  std::unique_ptr<RawClient> c(new RawClient);
  c->fd_ = fd;
  return c;
}

RawClient::~RawClient() {
  if (fd_ >= 0) ::close(fd_);
}

void RawClient::send(const Bytes& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    ssize_t r = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) throw std::runtime_error("send failed");
    sent += static_cast<std::size_t>(r);
  }
}

namespace {

// Reads exactly n bytes into out (appending); false on end-of-file, error or time-out.
bool readExact(int fd, Bytes& out, std::size_t n, std::chrono::steady_clock::time_point deadline) {
  std::size_t want = out.size() + n;
  while (out.size() < want) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    std::uint8_t buf[4096];
    ssize_t r = ::recv(fd, buf, std::min(sizeof buf, want - out.size()), 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    out.insert(out.end(), buf, buf + r);
  }
  return true;
}

}  // namespace

std::optional<Bytes> RawClient::receive(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  Bytes record;
  if (!readExact(fd_, record, 4, deadline)) return std::nullopt;
  std::uint32_t total = getU32BE(record.data());
  if (total < 4 || total > (1u << 24)) throw std::runtime_error("implausible record length");
  if (!readExact(fd_, record, total - 4, deadline)) return std::nullopt;
  return record;
}

Bytes RawClient::exchange(const Bytes& request) {
  send(request);
  auto r = receive();
  if (!r) throw std::runtime_error("no reply");
  return *r;
}

std::optional<Bytes> RawClient::receiveChain(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  Bytes chain;
  while (true) {
    const std::size_t start = chain.size();
    if (!readExact(fd_, chain, 2, deadline)) return std::nullopt;
    std::uint16_t length = getU16BE(chain.data() + start);
    if ((length & 0x7FFF) < 6) throw std::runtime_error("DSS length below 6");
    if (!readExact(fd_, chain, (length & 0x7FFFu) - 2, deadline)) return std::nullopt;
    const bool chained = (chain[start + 3] & 0x40) != 0;
    while ((length & 0x8000) != 0) {
      const std::size_t at = chain.size();
      if (!readExact(fd_, chain, 2, deadline)) return std::nullopt;
      length = getU16BE(chain.data() + at);
      if ((length & 0x7FFF) < 2) throw std::runtime_error("segment length below 2");
      if (!readExact(fd_, chain, (length & 0x7FFFu) - 2, deadline)) return std::nullopt;
    }
    if (!chained) return chain;
  }
}

Bytes RawClient::exchangeChain(const Bytes& request) {
  send(request);
  auto r = receiveChain();
  if (!r) throw std::runtime_error("no reply chain");
  return *r;
}

bool RawClient::closedByPeer(std::chrono::milliseconds timeout, Bytes* received) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    std::uint8_t buf[4096];
    ssize_t r = ::recv(fd_, buf, sizeof buf, 0);
    if (r == 0 || (r < 0 && errno == ECONNRESET)) return true;
    if (r < 0) return errno != EINTR;
    if (received != nullptr) received->insert(received->end(), buf, buf + r);
  }
}

std::vector<RawDss> splitChain(const Bytes& wire) {
  std::vector<RawDss> out;
  std::size_t pos = 0;
  auto need = [&](std::size_t n) {
    if (pos + n > wire.size()) throw std::runtime_error("chain cut short");
  };
  while (pos < wire.size()) {
    need(6);
    std::uint16_t length = getU16BE(wire.data() + pos);
    RawDss dss;
    dss.format = wire[pos + 3];
    dss.correlation = getU16BE(wire.data() + pos + 4);
    need(length & 0x7FFFu);
    dss.body.assign(wire.begin() + static_cast<std::ptrdiff_t>(pos + 6),
                    wire.begin() + static_cast<std::ptrdiff_t>(pos + (length & 0x7FFFu)));
    pos += length & 0x7FFFu;
    while ((length & 0x8000) != 0) {
      need(2);
      length = getU16BE(wire.data() + pos);
      if ((length & 0x7FFF) < 2) throw std::runtime_error("segment length below 2");
      need(length & 0x7FFFu);
      dss.body.insert(dss.body.end(), wire.begin() + static_cast<std::ptrdiff_t>(pos + 2),
                      wire.begin() + static_cast<std::ptrdiff_t>(pos + (length & 0x7FFFu)));
      pos += length & 0x7FFFu;
    }
    out.push_back(std::move(dss));
  }
  return out;
}

Bytes hex(const std::string& text) {
  Bytes out;
  std::string digits;
  for (char c : text) {
    if (c == ' ' || c == '\n') continue;
    digits += c;
    if (digits.size() == 2) {
      out.push_back(static_cast<std::uint8_t>(std::stoul(digits, nullptr, 16)));
      digits.clear();
    }
  }
  if (!digits.empty()) throw std::invalid_argument("odd number of hex digits");
  return out;
}

Bytes ebcdic(const std::string& text, std::size_t width) {
  Bytes b = fromUtf8(text, 37);
  if (width > 0) b.resize(width, 0x40);
  return b;
}

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Bytes runCommandRequest(const std::string& text) {
  Bytes t = ebcdic(text);
  Bytes r = hex("00000000 0000 e008 00000000 00000001 0000 1002 00 00000000 1101") + t;
  putU32BE(r.data(), static_cast<std::uint32_t>(r.size()));
  putU16BE(r.data() + 16, static_cast<std::uint16_t>(r.size() - 20));
  putU32BE(r.data() + 21, static_cast<std::uint32_t>(t.size() + 6));
  return r;
}

Bytes callProgramRequest(const std::string& program, const std::string& library,
                         const std::vector<std::pair<std::uint16_t, Bytes>>& parameters) {
  Bytes r = hex("00000000 0000 e008 00000000 00000001 0000 1003") + ebcdic(program, 10) +
            ebcdic(library, 10) + hex("00 0000");
  putU16BE(r.data() + 41, static_cast<std::uint16_t>(parameters.size()));
  for (const auto& [usage, value] : parameters) {
    const bool sent = usage != 2;
    Bytes parameter(12);
    putU32BE(parameter.data(), static_cast<std::uint32_t>(12 + (sent ? value.size() : 0)));
    putU16BE(parameter.data() + 4, 0x1103);
    putU32BE(parameter.data() + 6, static_cast<std::uint32_t>(value.size()));
    putU16BE(parameter.data() + 10, usage);
    if (sent) parameter = parameter + value;
    r = r + parameter;
  }
  putU32BE(r.data(), static_cast<std::uint32_t>(r.size()));
  putU16BE(r.data() + 16, static_cast<std::uint16_t>(r.size() - 20));
  return r;
}

Bytes jobInformationRequest() {
  return hex("0000009d 0000 e008 00000000 00000001 0089 1003") + ebcdic("QUSRJOBI", 10) +
         ebcdic("QSYS", 10) + hex("00 0005") + hex("0000000c 1103 00000174 0002") +
         hex("00000010 1103 00000004 0001 00000174") + hex("00000014 1103 00000008 0001") +
         ebcdic("JOBI0400") + hex("00000026 1103 0000001a 0001") + ebcdic("*", 26) +
         hex("0000001c 1103 00000010 0001") + ebcdic("", 16);
}

Bytes jobInformationRequest(const Bytes& qualifiedJobName, std::uint32_t receiverLength) {
  Bytes length(4);
  putU32BE(length.data(), receiverLength);
  return callProgramRequest("QUSRJOBI", "QSYS",
                            {{2, Bytes(receiverLength, 0)},
                             {1, length},
                             {1, ebcdic("JOBI0400")},
                             {1, qualifiedJobName},
                             {1, ebcdic("", 16)}});
}

Bytes signOn(RawClient& c, std::uint16_t serverId, const std::string& user,
             const std::string& password) {
  Bytes sid{static_cast<std::uint8_t>(serverId >> 8), static_cast<std::uint8_t>(serverId)};
  Block8 clientSeed{0, 0, 0, 0, 0x12, 0x34, 0x56, 0x78};
  Bytes seeds = c.exchange(hex("0000001c 0000") + sid + hex("00000000 00000001 0008 7001") +
                           Bytes(clientSeed.begin(), clientSeed.end()));
  if (seeds.size() != 32) throw std::runtime_error("seeds reply of unexpected size");
  Block8 serverSeed{};
  std::copy(seeds.begin() + 24, seeds.begin() + 32, serverSeed.begin());
  Bytes u = ebcdic(user, 10);
  Bytes p = ebcdic(password, 10);
  Block8 sub =
      passwordSubstitute(std::span<const std::uint8_t, 10>(u.data(), 10),
                         std::span<const std::uint8_t, 10>(p.data(), 10), clientSeed, serverSeed);
  return c.exchange(hex("00000034 0000") + sid +
                    hex("00000000 00000001 0020 7002 01 01 00000010 1104") + u +
                    hex("0000000e 1105") + Bytes(sub.begin(), sub.end()));
}

}  // namespace merl::hostsim::testing
