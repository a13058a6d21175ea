#pragma once
// The process's remote-operation connections, one per location, each opened on its first use and
// kept until the process ends (the DdmGlobal singleton).

#include "runtime/host/conversation/connection_table.h"
#include "runtime/host/roc/roc_connection.h"

class RocConnectionTable : public wvcc::ConnectionTable<RocConnection> {};
