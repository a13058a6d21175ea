#pragma once
// The thread of a STRMERL host server job's connection (request type 1).

#include <memory>

#include "daemon/connection_args.h"

// Takes over the argument record; ends the connection.
void TcpMERLServer(std::unique_ptr<TcpConnectionArgs> args);
