/* Host APIs run as remote programs, and sign-on. One area of the client header
   request/ktxcreq.h. */
#ifndef MERL_KTXCREQ_HOST_APIS_H
#define MERL_KTXCREQ_HOST_APIS_H

#include "request/client/ktxcreq_common.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Remote host API calls ----

   Host APIs run as the host programs "*LIBL/" + their name on the host of the server's active
   entry, through the run-time library's program call. Results: 0; 133 the server has no active
   entry; 13 no memory; 333 the server's CCSID is not known (calls that send texts); any other
   value is the run-time library's code of a failed run (outputs are then untouched). */

/* The feedback of the CCSID APIs, in the workstation's order: class and code both 0 when the
   host reported no error. */
typedef struct CcsidFeedback {
  uint16_t feedbackClass;
  uint16_t code;
  uint32_t reserved1;
  uint32_t reserved2;
} CcsidFeedback;

/* The texts of a host message (key: the message identifier as text, "ID", "ID FILE" or
   "ID LIB/FILE"; a first byte of 0x20 or below: an LL field sent as it is) as lines of
   workstation text in `buffer` (room `capacity`; it must also hold the request and the reply):
   the first text (option 0x10000000), the severity as three characters (0x80000000), the second
   (0x40000000) and the third text (0x20000000), one a line, the last ended by the NUL. The low
   byte of `options`: the session flags; 0x10 answers from the shadow-file cache, 0x80 refreshes
   it. 0, 130 when the text does not fit, 707 a shadow-file failure, or the host's code.
   VDEMsgText takes the daemon for a daemon-served server. */
KTXCREQ_API uint16_t AdeMsgText(const char* server, const char* key, uint32_t options, char* buffer,
                                uint16_t capacity);
KTXCREQ_API uint16_t VDEMsgText(const char* server, const char* key, uint32_t options, char* buffer,
                                uint16_t capacity);

/* The related default CCSID of input1 (input2, input3: the host's further inputs). A null
   feedback leaves it, a null relatedCcsid as well, off the call. */
KTXCREQ_API int QTQGRDC(const char* server, uint32_t input1, uint32_t input2, uint32_t input3,
                        uint32_t* relatedCcsid, CcsidFeedback* feedback);

/* User-space attributes: `receiver` (receiverLength bytes, format "SPCA0100": bytes returned and
   available, space size, extendability, initial value, library) of the space `qualifiedName`
   (20 characters: name and library). `errorCode` is a 116-byte error structure; without one
   (null) the call passes four parameters and copies nothing back, not even the receiver. */
KTXCREQ_API int QUSRUSAT(const char* server, void* receiver, int32_t receiverLength,
                         const char* format, const char* qualifiedName, void* errorCode);

/* Changes attributes of the user space `qualifiedName`: `attributes` are four u32 (number of
   attributes 1, key 1, length 4, the new size). `returnedLibrary` is not written. `errorCode`
   as for QUSRUSAT. */
KTXCREQ_API int QUSCUSAT(const char* server, char* returnedLibrary, const char* qualifiedName,
                         const uint32_t* attributes, void* errorCode);

/* The CCSID APIs with sign-on and the local shadow-file cache in front. `flags` 0x10 answers
   from the cache (kind 9 and 10, keyed by the three numbers) when it knows the key, else asks the
   host and keeps the answer; 0x80 always asks the host and renews the kept answer. Results: 0;
   709 the answer was asked of the host and kept for the first time; 768 + 16 × class + code a
   feedback of the host; 707 a shadow file could not be read or written (logged); 291 an empty
   shadow file; the cache's own failure codes; 133 no active entry; the sign-on's refusal (5);
   the codes of the remote host API calls above. */

/* The related default CCSID of input1 into *relatedCcsid, for a daemon-served server only
   (else 721). 768 when relatedCcsid is null. */
KTXCREQ_API uint16_t VDEGetRelatedDefaultCCSID(const char* server, uint32_t input1, uint32_t input2,
                                               uint32_t input3, uint32_t* relatedCcsid,
                                               uint32_t flags);

/* The encoding scheme (*value) and encoding elements (128 bytes, at most 32 u32; *count of them
   valid) of the CCSID input1; *count goes to the host as the caller's element count. A server
   the daemon does not serve is asked over its channel (the request {2,7}; its host class must
   be 6 or more, else 7; its session not acquired: 32668; a short answer: 133), where bit 0 of
   `flags` answers a server in use at once instead of waiting. 21 for a null or empty server,
   "LOCAL" and "local"; 768 when count, value or elements is null. */
KTXCREQ_API uint16_t VDEGetESCSEPElements(const char* server, uint32_t input1, uint32_t input2,
                                          uint32_t* count, uint32_t* value, void* elements,
                                          uint32_t flags);

/* ---- Sign-on ----

   Credentials of a daemon-served server are shared by all processes of the workstation: the user
   id in the server's XCB (hostSerial), the password in the block "/SHAREMEM/" + the XCB's address,
   which the process that made it keeps for its life. Sign-ons are serialised workstation-wide by
   the block "/SHAREMEM/SIGNON"; the settings application "COMM" records in "serverList" the
   servers signed on to and under each server's name the ids of the processes that have signed
   on, newest first. */

/* Makes sure this process has credentials for the server: once per process, from what the XCB
   and the server's block hold, the logon file, or the logon prompt. 0; 5 no user id or password
   (the prompt cancelled, or a value over 10 characters, which is not kept; also when another
   sign-on holds the marker for 10 minutes): the XCB's busy byte is then cleared and its
   setupState 5; 133 the server has no active entry. */
KTXCREQ_API uint16_t signon(const char* server);

/* Makes the module file name without its ".EXE" (else ".DLL") the application's user resource
   library; a name with neither changes nothing. */
KTXCREQ_API void resetResourceLibrary(const char* name);

#ifdef __cplusplus
}
#endif

#endif
