#include "daemon/tcp/connection_args.h"

TakenConnection takeConnectionArgs(std::unique_ptr<TcpConnectionArgs> args) {
  TakenConnection taken{std::move(args->conv), *args->signature};
  return taken;  // the record and the signature copy go with `args`
}
