#include "runtime/host/api/host_command_exports.h"

#include <memory>
#include <string>

#include "runtime/host/api/export_frame.h"
#include "runtime/host/definitions/alias_manager.h"
#include "runtime/host/hostserver/host_server_back_ends.h"
#include "runtime/host/network/server_protocol_table.h"
#include "runtime/host/roc/roc_connection_table.h"

namespace {

constexpr wvcc::ExportFrame kHostCommandFrame{wvcc::kHostCommandHandlers, nullptr};
// The alias forms map the failures of the alias look-up; the plain export they call has a frame
// of its own, so nothing else reaches these but what the look-up throws.
constexpr wvcc::ExportFrame kRunHostCmdAliasFrame{
    wvcc::kAliasLookupHandlers, "WVCC_Run_Host_Cmd_Alias(char*,char*,char*,HostMessageArea*)"};
constexpr wvcc::ExportFrame kGetServerCcsidAliasFrame{
    wvcc::kAliasLookupHandlers, "WVCC_Get_Server_CCSID_Alias(char*,char*,U2*)"};
constexpr wvcc::ExportFrame kRunServerPgmAliasFrame{
    wvcc::kAliasLookupHandlers,
    "WVCC_Run_Server_Pgm_Alias(char*,char*,U2*,void*,HostMessageArea*)"};

// Whether the location is served over TCP/IP: recorded as "*TCP" under exactly this name. Any
// other location, also one the table does not know, is served over APPC.
bool overTcp(const char* location) {
  wvcc::requireArgument(location != nullptr, "null location");
  ServerProtocolTable* table = DdmGlobal::serverProtocolTable();
  if (!table) throw located(IException("The server protocol table could not be created.", 0));
  return table->get(location) == 1;
}

// The location's remote-operation connection, opened (and signed on) when it is new.
std::shared_ptr<RocConnection> rocConnection(const char* location) {
  RocConnectionTable* table = DdmGlobal::rocConnectionTable();
  if (!table) throw located(IException("The remote-operation table could not be created.", 0));
  return table->connectionFor(location);
}

void requireAliasArguments(const char* alias, const char* rstFile) {
  wvcc::requireArgument(alias != nullptr, "null alias");
  wvcc::requireArgument(rstFile != nullptr, "null RST file name");
}

std::string serverLocation(const char* alias, const char* rstFile) {
  requireAliasArguments(alias, rstFile);
  std::string location;
  wvcc::requireAliasManager().requestRemLoc(rstFile, alias, location);
  return location;
}

}  // namespace

int WVCC_Run_Host_Cmd(const char* location, const char* command, HostMessageArea* messageArea) {
  return wvcc::runExport(kHostCommandFrame, [&] {
    wvcc::requireArgument(command != nullptr, "null command");
    if (overTcp(location)) return wvcc::runHostCommandTcp(location, command, messageArea);
    return rocConnection(location)->runHostCommand(command, messageArea);
  });
}

int WVCC_Run_Host_Cmd_Alias(const char* alias, const char* rstFile, const char* command,
                            HostMessageArea* messageArea) {
  return wvcc::runExport(kRunHostCmdAliasFrame, [&] {
    const std::string location = serverLocation(alias, rstFile);
    return WVCC_Run_Host_Cmd(location.c_str(), command, messageArea);
  });
}

int WVCC_Get_Server_CCSID(const char* location, U2* ccsid) {
  return wvcc::runExport(kHostCommandFrame, [&] {
    wvcc::requireArgument(ccsid != nullptr, "null CCSID pointer");
    if (overTcp(location)) return wvcc::serverCcsidTcp(location, ccsid);
    return rocConnection(location)->serverCcsid(*ccsid);
  });
}

int WVCC_Get_Server_CCSID_Alias(const char* alias, const char* rstFile, U2* ccsid) {
  return wvcc::runExport(kGetServerCcsidAliasFrame, [&] {
    const std::string location = serverLocation(alias, rstFile);
    return WVCC_Get_Server_CCSID(location.c_str(), ccsid);
  });
}

int WVCC_Run_Server_Pgm(const char* program, const char* location, U2* parameterList, void* data,
                        HostMessageArea* messageArea) {
  return wvcc::runExport(kHostCommandFrame, [&] {
    // The one check of the list for both transports, before any connection: a list beyond the
    // limits, or with a parameter outside the data, never reaches a host.
    if (const int code = RocConnection::checkParameterList(parameterList); code != 0) return code;
    wvcc::requireArgument(program != nullptr, "null program name");
    if (overTcp(location))
      return wvcc::callProgramTcp(program, location, parameterList, data, messageArea);
    return rocConnection(location)->runServerProgram(program, parameterList, data, messageArea);
  });
}

int WVCC_Run_Server_Pgm_Alias(const char* alias, const char* rstFile, U2* parameterList, void* data,
                              HostMessageArea* messageArea) {
  return wvcc::runExport(kRunServerPgmAliasFrame, [&] {
    requireAliasArguments(alias, rstFile);
    std::string program;
    std::string location;
    wvcc::requireAliasManager().requestRpnRloc(rstFile, alias, program, location);
    return WVCC_Run_Server_Pgm(program.c_str(), location.c_str(), parameterList, data, messageArea);
  });
}
