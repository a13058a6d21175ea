/* A client application written in C: it includes the run-time library's export headers and runs
   host commands through libGWQCWVC9.so, as applications built for the host do.

   Arguments: the location (a host name of the hosts file), a user id and its password. The
   location is used over TCP/IP. Exit status 0 when every call returned what it should, else the
   number of the step that did not. */
#include <stdio.h>
#include <string.h>

#include "runtime/host/api/alias_exports.h"
#include "runtime/host/api/host_command_exports.h"
#include "runtime/host/api/host_server_exports.h"
#include "runtime/host/api/network_exports.h"

/* A U2 of the message area, in the workstation's (little-endian) order. */
static U2 u2At(const unsigned char* bytes) { return (U2)(bytes[0] | bytes[1] << 8); }

static int failed(int step, const char* call, int rc) {
  fprintf(stderr, "step %d: %s returned %d (0x%x)\n", step, call, rc, (unsigned)rc);
  return step;
}

int main(int argc, char** argv) {
  unsigned char area[140];
  HostMessageArea* messages = (HostMessageArea*)area;
  U2 ccsid = 0;
  char location[16];
  int rc;
  if (argc != 4) return 1;

  memset(area, 0, sizeof area);
  area[0] = (unsigned char)sizeof area; /* the capacity */
  WVCC_Set_Network_Type(argv[1], "*TCP");
  rc = WVCC_Set_UserID_and_Password(argv[1], argv[2], argv[3]);
  if (rc != 0) return failed(2, "WVCC_Set_UserID_and_Password", rc);

  rc = WVCC_Get_Server_CCSID(argv[1], &ccsid);
  if (rc != 0 || ccsid == 0) return failed(3, "WVCC_Get_Server_CCSID", rc);
  rc = WVCC_Run_Host_Cmd(argv[1], "CHGJOB INQMSGRPY(*DFT)", messages);
  if (rc != 0 || u2At(area + 4) != 0) return failed(4, "WVCC_Run_Host_Cmd", rc);
  /* A command the host refuses brings its message into the area. */
  rc = WVCC_Run_Host_Cmd(argv[1], "ADDLIBLE LIB(NOSUCH)", messages);
  if (rc != 0x30000008 || u2At(area + 4) != 1 || memcmp(area + 6 + 6, "CPF2110", 7) != 0)
    return failed(5, "WVCC_Run_Host_Cmd", rc);

  rc = WVCR_Get_Alias_Info("SRV", "NOSUCH", (WvcrAliasType)(WVCR_ALIAS_NLSS_TABLE + 1), NULL, 0,
                           location, (int)sizeof location);
  if (rc != 14) return failed(6, "WVCR_Get_Alias_Info", rc);
  return 0;
}
