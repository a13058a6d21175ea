// The exported functions of the server protocol table.

#include "runtime/host/api/network_exports.h"

#include "runtime/host/frame/ddm_global.h"
#include "runtime/host/network/server_protocol_table.h"

int WVCC_Get_Network_Type(const char* server) {
  if (!server) return 0;
  ServerProtocolTable* table = DdmGlobal::serverProtocolTable();
  return table ? table->get(server) : 0;
}

void WVCC_Set_Network_Type(const char* server, const char* protocol) {
  if (!server || !protocol) return;
  if (ServerProtocolTable* table = DdmGlobal::serverProtocolTable()) table->set(server, protocol);
}

int WVCC_Set_Server_Protocol(char* server, char* protocol) {
  constexpr int kNotRecorded = 20;
  try {
    ServerProtocolTable* table = DdmGlobal::serverProtocolTable();
    if (!server || !protocol || !table) return kNotRecorded;
    table->set(server, protocol);
    return 0;
  } catch (...) {
    return kNotRecorded;
  }
}
