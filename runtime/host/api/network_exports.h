#pragma once
// Exported functions of the server protocol table and the network configuration.

#include "runtime/host/api/wvcc_types.h"

#ifdef __cplusplus
#include <string>

extern "C" {
#endif

// 1 when the server is reached over TCP/IP; 0 for APPC or an unknown server (or a null name).
GWQCWVC9_API int WVCC_Get_Network_Type(const char* server);

// Records the server's protocol, "*TCP" or "*SNA" in any case; any other text is logged and
// records APPC. Null arguments record nothing.
GWQCWVC9_API void WVCC_Set_Network_Type(const char* server, const char* protocol);

// As WVCC_Set_Network_Type; 0, or 20 when the protocol could not be recorded.
GWQCWVC9_API int WVCC_Set_Server_Protocol(char* server, char* protocol);

#ifdef __cplusplus
}  // extern "C"

// These three return a string by value, so only C++ callers can use them; their names are
// unmangled all the same.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wreturn-type-c-linkage"
#endif
extern "C" {

// The servers of the TCP/IP server table file ($MERL_HOME/NVKCOM/GWQCTCP.TBL), separated by one
// blank, each also recorded as TCP/IP. Empty when the file is missing or unreadable. Re-read on
// every call.
GWQCWVC9_API std::string WVCC_Get_TCP_Server_List();

// The configured APPC systems, separated by one blank, each also recorded as APPC. The first call
// in a process asks the APPC configuration library; later calls return the same list.
GWQCWVC9_API std::string WVCR_getPluList();

// An environment setting: the store's "Environment" application first (even when its value is
// empty), the process environment second. Trailing ';', then '/', then '\' are removed.
GWQCWVC9_API std::string WVCR_getEnv(std::string name);
}
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
#endif
