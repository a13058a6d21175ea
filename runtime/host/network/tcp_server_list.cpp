// The TCP/IP server table file: one server name per line, optionally followed by a comment.

#include <fstream>

#include "platform/text/config_line.h"
#include "platform/base/merl_home.h"
#include "runtime/host/api/network_exports.h"
#include "runtime/host/frame/ddm_global.h"
#include "runtime/host/network/server_protocol_table.h"

std::string WVCC_Get_TCP_Server_List() {
  std::string list;
  // Lines are read whole, whatever their length, so a long line never cuts the file short.
  std::ifstream in(merl::nvkcomDir() / "GWQCTCP.TBL", std::ios::binary);
  if (!in) return list;
  ServerProtocolTable* table = DdmGlobal::serverProtocolTable();
  for (std::string line; std::getline(in, line);) {
    // Only the first word names a server; the rest of the line is a comment.
    const auto words = merl::configLineWords(line);
    if (words.empty()) continue;
    const std::string& name = words.front();
    if (!list.empty()) list += ' ';
    list += name;
    if (table) table->set(name, "*TCP");
  }
  return list;
}
