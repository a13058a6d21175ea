/* A client application written in C that forks, as a server that forks workers does: it signs on,
   runs a host command, reads a record of an open file and calls a host program through
   libGWQCWVC9.so, then forks a child, which runs a host command on a connection of its own and
   ends, and then does all three again on its own connections.

   Arguments: the location (a host name of the hosts file, over TCP/IP), a user id, its password
   and how the child ends: "exit" (the normal end), "term" (SIGTERM, by the default action) or
   "_exit". The file is RECLIB/ITEMS, whose record 1 the client reads; the program TESTLIB/NOP
   takes no parameters. Exit status 0 when every call returned 0, else the number of the step
   that did not (the second round adds 10). */
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include "runtime/host/api/host_command_exports.h"
#include "runtime/host/api/host_server_exports.h"
#include "runtime/host/api/network_exports.h"
#include "runtime/host/api/tests/items_file.h"

/* A host command, a read of record 1 and a program call: 0, or the step that failed. */
static int work(const char* location, _UFCB_T* ufcb, int round) {
  unsigned char area[140];
  unsigned char options[4] = {0, 0, 0, 0};
  unsigned char recordOne[4] = {0, 0, 0, 1};
  U2 noParameters[2] = {0, 0};
  int rc;
  memset(area, 0, sizeof area);
  area[0] = (unsigned char)sizeof area; /* the capacity */
  rc = WVCC_Run_Host_Cmd(location, "CHGJOB INQMSGRPY(*DFT)", (HostMessageArea*)area);
  if (rc != 0) return failed(round + 4, "WVCC_Run_Host_Cmd", rc);
  rc = WVCR_Getd(ufcb, options, recordOne, sizeof recordOne);
  if (rc != 0) return failed(round + 5, "WVCR_Getd", rc);
  rc = WVCC_Run_Server_Pgm("TESTLIB/NOP", location, noParameters, NULL, (HostMessageArea*)area);
  if (rc != 0) return failed(round + 6, "WVCC_Run_Server_Pgm", rc);
  return 0;
}

int main(int argc, char** argv) {
  unsigned char area[140];
  _UFCB_T ufcb;
  pid_t child;
  int status = 0;
  int rc;
  if (argc != 5) return 1;

  WVCC_Set_Network_Type(argv[1], "*TCP");
  rc = WVCC_Set_UserID_and_Password(argv[1], argv[2], argv[3]);
  if (rc != 0) return failed(2, "WVCC_Set_UserID_and_Password", rc);
  rc = openItems(&ufcb, argv[1], DDMREC_UFCB_INPUT);
  if (rc != 0) return failed(3, "WVCR_Open", rc);
  rc = work(argv[1], &ufcb, 0);
  if (rc != 0) return rc;

  fflush(NULL);
  child = fork();
  if (child < 0) return failed(7, "fork", -1);
  if (child == 0) {
    memset(area, 0, sizeof area);
    area[0] = (unsigned char)sizeof area;
    rc = WVCC_Run_Host_Cmd(argv[1], "CHGJOB INQMSGRPY(*DFT)", (HostMessageArea*)area);
    if (strcmp(argv[4], "term") == 0) raise(SIGTERM);
    if (strcmp(argv[4], "_exit") == 0) _exit(rc == 0 ? 0 : 1);
    exit(rc == 0 ? 0 : 1);
  }
  if (waitpid(child, &status, 0) != child) return failed(8, "waitpid", -1);
  if (strcmp(argv[4], "term") == 0 ? !WIFSIGNALED(status) || WTERMSIG(status) != SIGTERM
                                   : !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return failed(9, "the child", status);

  rc = work(argv[1], &ufcb, 10);
  if (rc != 0) return rc;
  rc = WVCR_Close(&ufcb);
  if (rc != 0) return failed(17, "WVCR_Close", rc);
  return 0;
}
