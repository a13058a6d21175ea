#include "daemon/host_server_connection.h"

#include "daemon/trace.h"

void TcpMERLServer(std::unique_ptr<TcpConnectionArgs> args) {
  ipTrace(kTraceLevelG, "TcpMERLServer", "Starting.");
  TakenConnection connection = takeConnectionArgs(std::move(args));
  ipServerEndClient(connection.conv.get());
}
