#pragma once
// The thread of a feedback job's connection (request type 2).

#include <memory>

#include "daemon/connection_args.h"

// Takes over the argument record; ends the connection.
void TcpACKServer(std::unique_ptr<TcpConnectionArgs> args);
