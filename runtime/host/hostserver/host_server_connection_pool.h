#pragma once
// The signed-on host-server connections of the process, one per system name, kept until the
// process ends (the DdmGlobal singleton); the first request for a system signs on.

#include "runtime/host/conversation/connection_table.h"
#include "runtime/host/hostserver/host_server_connection.h"

class HostServerConnectionPool : public wvcc::ConnectionTable<HostServerConnection> {};
