#include "daemon/feedback_connection.h"

#include "daemon/trace.h"

void TcpACKServer(std::unique_ptr<TcpConnectionArgs> args) {
  ipTrace(kTraceLevelG, "TcpACKServer", "Starting.");
  TakenConnection connection = takeConnectionArgs(std::move(args));
  ipServerEndClient(connection.conv.get());
}
