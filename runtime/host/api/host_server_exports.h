/* Exports that rest on the host-server connection: the text of the last connection failure, the
   saved user id of a location, the redirector program, and credentials given by the caller.
   Usable from C and C++. Safe to call from several threads. */
#ifndef MERL_HOST_SERVER_EXPORTS_H
#define MERL_HOST_SERVER_EXPORTS_H

#include "runtime/host/api/wvcc_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The text of the last transport failure of a host connection (empty when there was none):
   its length is stored through textLength, and when both that length and *bufferSize are above
   0, the smaller count of characters is copied to buffer, without a terminating zero.
   0; 3 when an argument is null. */
GWQCWVC9_API int WVCC_Get_Last_Error_Text(char* buffer, int* bufferSize, int* textLength);

/* The user id of the location's logon entry, cut to 10 characters, with a terminating zero, into
   userId (which must hold 11 bytes): 0. -1 (userId empty) when the location has no entry; 23
   (userId empty, when it is not null) when the look-up failed. */
GWQCWVC9_API int WVCC_GetUsrId(const char* location, char* userId);

/* Runs the host program QSYS/QCNSKSVR with the two texts as its parameters over the location's
   host-server connection (signing on when it is new). The return code of the host command (0,
   or 0x30000008 when a host message of severity above 0 came, logged); a failed send or receive
   gives 1050, 1051, 1052, 1054 or 1; a failed sign-on its code (10 cancelled, 205, 206, or the
   connect's conversation code); 3 for anything else. A result other than 0 is logged. */
GWQCWVC9_API int WVCR_Run_Redirector_Pgm(const char* location, const char* first,
                                         const char* second);

/* Gives the user id and password to use for the location for the rest of the process (the
   logon file is not written): 0; 3 when an argument is null. */
GWQCWVC9_API int WVCC_Set_UserID_and_Password(const char* location, const char* userId,
                                              const char* password);

#ifdef __cplusplus
}
#endif

#endif
