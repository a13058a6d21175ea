// GWQCREDI: the stand-in for the workstation's local DDM redirector, started by the run-time
// library for hosts whose host servers are older than version 4.2.0.
//
//   GWQCREDI SYSTEM ADDRESS PORT
//
// It reads the credential mapping named SYSTEM (common/credential_mapping.h), signs on to the
// system's DDM server (port 446 plus the system's offset in $MERL_HOME/hosts) with ACCSEC and
// SECCHK, then connects to ADDRESS (127.0.0.1 for 0.0.0.0) on PORT and relays bytes both ways
// until one side closes or neither speaks for ten minutes. Without a mapping, or when the sign-on
// fails, it ends without calling back. When $MERL_RECORD_FILE is set it first writes its
// arguments there, one a line (argv[0] first).
//
// Exit status: 0 after relaying, 2 wrong arguments, 3 no usable credential mapping, 4 the DDM
// server not reached, 5 sign-on refused, 6 the call-back not reached.

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "common/credential_mapping.h"
#include "common/host_ports.h"
#include "hostsim/base/host_text.h"
#include "hostsim/base/parse_number.h"
#include "hostsim/base/record_reader.h"
#include "hostsim/ddm/ddm_code_points.h"
#include "hostsim/ddm/ddm_dss.h"
#include "hostsim/ddm/ddm_items.h"
#include "platform/base/byte_order.h"
#include "platform/named/named_file_mapping.h"
#include "platform/net/socket_io.h"

namespace {

using namespace merl;
using namespace merl::hostsim;

// The workstation's characters of the credential mapping.
constexpr std::uint32_t kWorkstationCcsid = 1252;

struct Credentials {
  std::string userId, password;
  ~Credentials() {
    std::fill(userId.begin(), userId.end(), '\0');
    std::fill(password.begin(), password.end(), '\0');
  }
};

std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  std::size_t start = s.find_first_not_of(' ');
  return start == std::string::npos ? std::string() : s.substr(start);
}

void recordArguments(int argc, char** argv) {
  const char* target = std::getenv("MERL_RECORD_FILE");
  if (target == nullptr) return;
  const std::string temp = std::string(target) + ".part";
  {
    std::ofstream out(temp, std::ios::trunc);
    for (int i = 0; i < argc; ++i) out << argv[i] << '\n';
  }
  std::rename(temp.c_str(), target);  // a reader sees the whole file or none
}

bool readCredentials(const std::string& system, Credentials& out) {
  std::error_code ec;
  auto mapping = named::NamedFileMapping::open(system, ec);
  if (ec) return false;
  auto view = mapping.mapView(ec);
  if (ec || view.size() < host::kCredentialMappingSize) return false;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(view.data());
  auto field = [&](std::size_t at) {
    return trimmed(toUtf8(std::span(bytes + at, host::kCredentialFieldLength), kWorkstationCcsid));
  };
  out.userId = field(host::kCredentialUserIdOffset);
  out.password = field(host::kCredentialPasswordOffset);
  return !out.userId.empty();
}

// Sends one request DSS and reads its reply chain; the items of the reply's first DSS.
std::optional<std::vector<std::uint8_t>> exchange(int socket, std::uint16_t correlation,
                                                  const ddm::DdmNode& command) {
  ddm::Dss request;
  request.format = ddm::kDssRequest;
  request.correlation = correlation;
  ddm::writeDdmNode(request.body, command);
  for (const auto& piece : ddm::chainPieces({request})) {
    if (net::writeAll(socket, piece.data(), piece.size(), net::kDefaultWaitMs) !=
        net::NetError::kOk)
      return std::nullopt;
  }
  std::fill(request.body.begin(), request.body.end(), 0);
  const ddm::ReadExact read = [socket](std::uint8_t* out, std::size_t n, bool) {
    return net::readExactly(socket, out, n, net::kDefaultWaitMs) == net::NetError::kOk;
  };
  auto reply = ddm::readDssChain(read);
  if (!reply || reply->empty()) return std::nullopt;
  return std::move(reply->front().body);
}

// ACCSEC, then SECCHK with the mapping's credentials; true when the host accepts them.
bool signOn(int socket, const Credentials& credentials) {
  using namespace merl::hostsim::ddm;
  if (!exchange(socket, 1,
                ddmObject(kAccsec, {ddmU16(kSecurityMechanism, kMechanismUserPassword)})))
    return false;
  ddm::DdmNode secchk = ddmObject(
      kSecchk, {ddmU16(kSecurityMechanism, kMechanismUserPassword),
                ddmText(kPassword, credentials.password), ddmText(kUserId, credentials.userId)});
  auto reply = exchange(socket, 2, secchk);
  std::fill(secchk.children[1].value.begin(), secchk.children[1].value.end(), 0);
  if (!reply) return false;
  try {
    for (const auto& object : readDdmItems(*reply)) {
      if (object.codePoint != kSecurityCheckReply) continue;
      std::optional<std::uint16_t> severity;
      std::optional<std::uint8_t> code;
      for (const auto& p : readDdmItems(object.value)) {
        if (p.codePoint == kSeverityCode && p.value.size() == 2)
          severity = getU16BE(p.value.data());
        if (p.codePoint == kSecurityCheckCode && p.value.size() == 1) code = p.value[0];
      }
      return severity == kSeverityNone && code == kCheckAccepted;
    }
  } catch (const MalformedRecord&) {
  }
  return false;
}

// Copies what one side sends to the other until either closes or both stay quiet too long.
void relay(int a, int b) {
  std::vector<unsigned char> buffer(64 * 1024);
  while (true) {
    pollfd fds[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
    int r = ::poll(fds, 2, net::kDefaultWaitMs);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].revents == 0) continue;
      std::size_t got = 0;
      if (net::readSome(fds[i].fd, buffer.data(), buffer.size(), 0, &got) != net::NetError::kOk)
        return;
      if (net::writeAll(fds[1 - i].fd, buffer.data(), got, net::kDefaultWaitMs) !=
          net::NetError::kOk)
        return;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  recordArguments(argc, argv);
  if (argc != 4) {
    std::fprintf(stderr, "usage: GWQCREDI SYSTEM ADDRESS PORT\n");
    return 2;
  }
  const std::string system = argv[1];
  std::string address = trimmed(argv[2]);
  if (address.empty() || address == "0.0.0.0") address = "127.0.0.1";
  const auto port = parseNumber(trimmed(argv[3]), 65535);
  if (!port || *port == 0) {
    std::fprintf(stderr, "GWQCREDI: '%s' is not a port\n", argv[3]);
    return 2;
  }

  Credentials credentials;
  if (!readCredentials(system, credentials)) {
    std::fprintf(stderr, "GWQCREDI: no credentials for %s\n", system.c_str());
    return 3;
  }
  int host = -1;
  if (net::connectToSystem(system, host::kDdmServerPort, net::kDefaultWaitMs, &host) !=
      net::NetError::kOk) {
    std::fprintf(stderr, "GWQCREDI: the DDM server of %s is not reached\n", system.c_str());
    return 4;
  }
  const bool accepted = signOn(host, credentials);
  if (!accepted) {
    std::fprintf(stderr, "GWQCREDI: sign-on to %s refused\n", system.c_str());
    net::closeSocket(&host);
    return 5;
  }
  int client = -1;
  if (net::connectTo(address, static_cast<std::uint16_t>(*port), net::kDefaultWaitMs, &client) !=
      net::NetError::kOk) {
    std::fprintf(stderr, "GWQCREDI: %s port %lu not reached\n", address.c_str(), *port);
    net::closeSocket(&host);
    return 6;
  }
  relay(host, client);
  net::closeSocket(&client);
  net::closeSocket(&host);
  return 0;
}
