#include "runtime/host/hostserver/host_server_back_ends.h"

#include <pthread.h>

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "outside/gwqctcp9/gwqctcp9.h"
#include "runtime/datastream/hostserver/call_program_streams.h"
#include "runtime/datastream/hostserver/host_text.h"
#include "runtime/host/api/export_frame.h"
#include "runtime/host/hostserver/host_server_connection.h"
#include "runtime/host/hostserver/host_server_connection_pool.h"

namespace wvcc {

namespace {

constexpr ExportFrame kBackEndFrame{kHostCommandHandlers, nullptr};

constexpr int kMaxReconnects = 3;
constexpr std::size_t kNameLength = 10;

// The location of the last call and its connection: a call for the same location does not ask
// the pool. Not an owner: a connection the pool has ended (at process exit) is asked for anew,
// and so is a lost one, which the pool replaces. A forked child forgets it: the connection is
// its parent's.
struct LastLocation {
  std::mutex lock;  // guards both fields
  std::string location;
  std::weak_ptr<HostServerConnection> connection;
};

LastLocation& lastLocation() {
  static auto* last = [] {
    auto* made = new LastLocation;  // never destroyed: used while the process exits
    ::pthread_atfork([] { lastLocation().lock.lock(); }, [] { lastLocation().lock.unlock(); },
                     [] {
                       LastLocation& inherited = lastLocation();
                       inherited.location.clear();
                       inherited.connection.reset();
                       inherited.lock.unlock();
                     });
    return made;
  }();
  return *last;
}

}  // namespace

std::shared_ptr<HostServerConnection> hostServerConnection(const char* location) {
  requireArgument(location != nullptr, "null location");
  LastLocation& last = lastLocation();
  {
    std::lock_guard guard(last.lock);
    if (last.location == location)
      if (auto connection = last.connection.lock(); connection && !connection->lost())
        return connection;
  }
  HostServerConnectionPool* pool = DdmGlobal::hostServerConnectionPool();
  if (!pool) throw located(IException("The host-server connection pool could not be created.", 0));
  // The sign-on of a new location runs outside the lock, so that calls for other locations go on.
  std::shared_ptr<HostServerConnection> connection = pool->connectionFor(location);
  std::lock_guard guard(last.lock);
  last.location = location;
  last.connection = connection;
  return connection;
}

namespace {

// "LIBRARY/PROGRAM" splits at its first '/'; "PROGRAM" alone is looked for in the library list.
std::pair<std::string_view, std::string_view> libraryAndProgram(std::string_view text) {
  const std::size_t slash = text.find('/');
  if (slash == std::string_view::npos) return {"*LIBL", text};
  return {text.substr(0, slash), text.substr(slash + 1)};
}

}  // namespace

int runHostCommandTcp(const char* location, const char* command, HostMessageArea* messageArea) {
  return runExport(kBackEndFrame, [&] {
    requireArgument(command != nullptr, "null command");
    return hostServerConnection(location)->runCommand(command, messageArea);
  });
}

int callProgramTcp(const char* program, const char* location, U2* parameterList, void* data,
                   HostMessageArea* messageArea) {
  return runExport(kBackEndFrame, [&]() -> int {
    requireArgument(parameterList != nullptr, "null parameter list");
    const ParameterDescriptorList parameters(parameterList);
    requireArgument(program != nullptr, "null program name");
    requireArgument(data != nullptr || parameters.count() == 0, "null parameter data");
    const auto [library, name] = libraryAndProgram(program);

    const std::shared_ptr<HostServerConnection> held = hostServerConnection(location);
    HostServerConnection& connection = *held;
    auto exchange = connection.lockExchange();
    for (int reconnects = 0;; ++reconnects) {
      // Built anew for every attempt: a reconnect may bring a job with another CCSID.
      U2 ccsid = 0;
      connection.queryJobCcsid(&ccsid);
      const std::string hostName = hostserver::toHostField(name, ccsid, kNameLength);
      const std::string hostLibrary = hostserver::toHostField(library, ccsid, kNameLength);
      CallProgramRequest request(reinterpret_cast<const unsigned char*>(hostName.data()),
                                 reinterpret_cast<const unsigned char*>(hostLibrary.data()),
                                 parameters, data);
      CallProgramReply reply(parameterList, data, messageArea, ccsid);
      bool sent = false;
      const int code = connection.sendReceive(request, reply, &sent);
      if (code == 0) return static_cast<int>(reply.returnCode());
      // A failed send, or a receive that finds the connection dropped by the host, is tried
      // again on a new connection; anything else is the answer.
      if ((sent && code != GWQCTCP_PEER_CLOSED) || reconnects == kMaxReconnects)
        return conversationReturnCode(code);
      connection.closeSocket();
      connection.reconnect();
    }
  });
}

int serverCcsidTcp(const char* location, U2* ccsid) {
  return runExport(kBackEndFrame, [&] {
    requireArgument(ccsid != nullptr, "null CCSID pointer");
    return hostServerConnection(location)->queryJobCcsid(ccsid);
  });
}

}  // namespace wvcc
