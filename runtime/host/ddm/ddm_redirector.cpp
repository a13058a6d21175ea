// The call-back of the local redirector, for hosts whose host servers are too old to serve DDM
// on a port of their own.

#include <poll.h>

#include <chrono>
#include <cstring>

#include "common/credential_mapping.h"
#include "outside/gwqctcp9/gwqctcp9.h"
#include "platform/net/hosts_file.h"
#include "platform/net/socket_io.h"
#include "platform/process/process_spawn.h"
#include "platform/window_message/unique_fd.h"
#include "runtime/datastream/hostserver/secure_wipe.h"
#include "runtime/host/conversation/conversation_libraries.h"
#include "runtime/host/ddm/ddm_conversation.h"
#include "runtime/host/frame/object_folder.h"
#include "runtime/host/frame/wvcc_exceptions.h"

namespace {

using merl::host::kCredentialFieldLength;
using merl::host::kCredentialMappingSize;

// The call-back comes from this workstation only.
constexpr const char* kCallBackAddress = "127.0.0.1";
// What the redirector is told to call back to: this workstation.
constexpr const char* kRedirectorAddress = "0.0.0.0";
constexpr unsigned long kCallBackFailed = 171;

std::mutex redirectorLock;
std::string redirectorProgram = DdmConversation::kRedirectorProgram;  // guarded by redirectorLock

std::string redirector() {
  std::lock_guard guard(redirectorLock);
  return redirectorProgram;
}

// The call-back port: 1025 plus the system's port offset.
std::string callBackPort(const std::string& systemName) {
  return std::to_string(merl::net::systemPort(systemName, DdmConversation::kCallBackPort));
}

}  // namespace

int DdmConversation::openThroughRedirector(const Credentials& credentials) {
  wvcc::requireObjectFolder();  // before anything is opened: the redirector's credentials go there
  const std::string port = callBackPort(systemName_);
  if (const int code = readyToAccept(kCallBackAddress, port); code != 0) {
    const std::string text = "ready to accept failed with return code " + std::to_string(code);
    logText(text);
    throw located(WvccCommException(text, kCallBackFailed));
  }
  writeCredentialMapping(credentials);
  const std::string program = redirector();
  int code = GWQCTCP_TIMED_OUT;
  int endedFd = -1;
  const int error =
      merl::spawnWatched({program, systemName_, kRedirectorAddress, port}, std::nullopt, &endedFd);
  const merl::UniqueFd ended(endedFd);
  if (error != 0) {
    // No call-back will come.
    logText("The local redirector " + program + " could not be started: " + std::strerror(error));
  } else {
    code = awaitCallBack(ended.get());
  }
  // The port is needed no longer, and another system may need it.
  std::int32_t noSocket = -1;
  wvcc::tcpLibrary().closeSocket(&noSocket, &listenSocket);
  return code;
}

void DdmConversation::writeCredentialMapping(const Credentials& credentials) {
  std::string text = credentials.userId;
  text.resize(kCredentialFieldLength, ' ');
  text += credentials.password.substr(0, kCredentialFieldLength);
  text.resize(2 * kCredentialFieldLength, ' ');
  text.push_back('\0');
  std::error_code ec;
  merl::named::NamedFileMapping mapping =
      merl::named::NamedFileMapping::create(systemName_, kCredentialMappingSize, ec);
  if (ec) {
    logText("Cannot create file mapping");
  } else if (mapping.alreadyExisted()) {
    mapping.close();  // whoever made it keeps it as it is
  } else if (merl::named::MappedView view = mapping.mapView(ec); ec) {
    logText(" Cannot map view of file");
    mapping.close();
  } else {
    std::memcpy(view.data(), text.data(), kCredentialMappingSize);
    view.close();
    credentialMapping_ = std::move(mapping);
  }
  secureWipe(text);
}

int DdmConversation::awaitCallBack(int redirectorEnded) {
  pollfd waits[2] = {{listenSocket, POLLIN, 0}, {redirectorEnded, POLLIN, 0}};
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(merl::net::kDefaultWaitMs);
  int ready = 0;
  do {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    ready = ::poll(waits, 2, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
  } while (ready < 0 && errno == EINTR);
  if (ready < 0) return GWQCTCP_INVALID;
  if ((waits[0].revents & POLLIN) == 0) {
    if (ready == 0) return GWQCTCP_TIMED_OUT;
    // The redirector has ended; it may have called back just before.
    pollfd last{listenSocket, POLLIN, 0};
    if (::poll(&last, 1, 0) != 1) return GWQCTCP_TIMED_OUT;
  }
  return acceptTcp();
}

namespace wvcc::testing {

void setRedirectorProgram(const std::string& program) {
  std::lock_guard guard(redirectorLock);
  redirectorProgram = program;
}

}  // namespace wvcc::testing
