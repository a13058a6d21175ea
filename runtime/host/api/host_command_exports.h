/* Host commands, host program calls and the server CCSID, for a host named by its location
   (remote system name) or by a server or program alias of an RST file. Usable from C and C++;
   safe to call from several threads (calls for one location take turns).

   The location's transport is that of the server protocol table: TCP/IP for a location recorded
   as "*TCP" (names compared exactly), else APPC with the remote-operation partner, also for a
   location that has no entry. The first call for a location signs on, with the user id and
   password of the logon file, of WVCC_Set_UserID_and_Password or of the logon prompt.

   Return codes:
     0            success
     1            a conversation or host-server failure, or a reply without its reply items
     3            anything else, such as a null argument (logged)
     8            text that cannot be converted to or from the host CCSID
     10           the user cancelled the user id and password prompt
     15           alias forms: the RST file has no entry for the alias and no default server
     16           alias forms: the RST file does not exist
     103          a program call with more than 25 parameters
     104          a program call with more than 30000 data bytes, or a parameter whose offset and
                  length pass the data length (logged)
     1050, 1051, 1052, 1054
                  conversation codes passed on as they are
     0x30000000 | code
                  the host reported a failure of the command or program (APPC: its return
                  code; TCP/IP: 0x30000008, a host message of severity above 0)
     other        the id of a failed sign-on or connection (205 refused, 206 and others)
   Host messages are written to the error log and, when messageArea is not null, stored in it
   (layout in host_message_area.h). */
#ifndef MERL_HOST_COMMAND_EXPORTS_H
#define MERL_HOST_COMMAND_EXPORTS_H

#include "runtime/datastream/hostserver/host_message_area.h"
#include "runtime/host/api/wvcc_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Runs the host command (workstation code page, zero-terminated; not changed) in the host job of
   the location. */
GWQCWVC9_API int WVCC_Run_Host_Cmd(const char* location, const char* command,
                                   HostMessageArea* messageArea);

/* As WVCC_Run_Host_Cmd for the location of the server alias of the RST file (".RST" is added
   to a name without extension). */
GWQCWVC9_API int WVCC_Run_Host_Cmd_Alias(const char* alias, const char* rstFile,
                                         const char* command, HostMessageArea* messageArea);

/* Stores the CCSID of the location's host job through ccsid. */
GWQCWVC9_API int WVCC_Get_Server_CCSID(const char* location, U2* ccsid);

/* As WVCC_Get_Server_CCSID for the location of the server alias of the RST file. */
GWQCWVC9_API int WVCC_Get_Server_CCSID_Alias(const char* alias, const char* rstFile, U2* ccsid);

/* Calls the host program ("LIBRARY/PROGRAM", for example "*LIBL/KTXDSPCH") on the location with
   the parameters that parameterList describes inside data (parameter_descriptor_list.h: word 0
   the data length, word 1 the count, then offset, length and usage of each parameter, in the
   workstation's byte order). The list is checked before any connection is made: a refused call
   reaches no host. On success the program's updated parameters are back in data; over TCP/IP
   the list then describes the output parameters, packed from offset 0. */
GWQCWVC9_API int WVCC_Run_Server_Pgm(const char* program, const char* location, U2* parameterList,
                                     void* data, HostMessageArea* messageArea);

/* As WVCC_Run_Server_Pgm for the remote program and location of the program alias of the RST
   file. */
GWQCWVC9_API int WVCC_Run_Server_Pgm_Alias(const char* alias, const char* rstFile,
                                           U2* parameterList, void* data,
                                           HostMessageArea* messageArea);

#ifdef __cplusplus
}
#endif

#endif
