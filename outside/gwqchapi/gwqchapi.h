/* The host-API library gwqchapi: host APIs called as programs on the host that SetServer chose
 * for the calling thread, through the run-time library's program call (over TCP/IP or APPC, as
 * its server protocol table says). Arguments and results are in the workstation's form: integers
 * in its byte order, texts in its code page; the library converts them for the host job's CCSID.
 * User-space bytes and exception data are passed as the host holds them. Usable from C.
 *
 * Results: 0 when the call went through and the API reported no exception; GWQCHAPI_EXCEPTION
 * when it reported one in the error structure; GWQCHAPI_NO_SERVER, GWQCHAPI_INVALID,
 * GWQCHAPI_NO_MEMORY; any other
 * value is the run-time library's code of a failed connection, sign-on or program call (the
 * outputs are then not to be used; bytes available of the error structure is 0).
 *
 * Error structure (the caller's, GWQCHAPI_ERROR_CODE_SIZE bytes as the workstation's callers
 * provide it): u32 bytes provided (set by the caller; 0 makes an exception a failed call), u32
 * bytes available (nonzero when an exception was reported), the 7-character exception id at 8,
 * a reserved byte, the exception data from 16. Nothing is written past bytes provided. */
#ifndef MERL_GWQCHAPI_H
#define MERL_GWQCHAPI_H

#include <stdint.h>

#define GWQCHAPI_API __attribute__((visibility("default")))

#define GWQCHAPI_ERROR_CODE_SIZE 116

#define GWQCHAPI_OK 0
#define GWQCHAPI_NO_SERVER 901 /* no SetServer on this thread */
#define GWQCHAPI_INVALID 902   /* a null or out-of-range argument, or a list not offered */
#define GWQCHAPI_EXCEPTION 903 /* the API reported an exception in the error structure */
#define GWQCHAPI_NO_MEMORY 904

#ifdef __cplusplus
extern "C" {
#endif

/* Selects the host (its location text, as the run-time library knows it) for the following calls
 * of the calling thread; other threads keep theirs. 0, or GWQCHAPI_INVALID for a null or empty
 * address (the thread's choice is then unchanged). */
GWQCHAPI_API int SetServer(const char* address);

/* Copies `length` bytes of the user space named by `qualifiedName` (20 characters: space name
 * and library, each blank-padded to 10) from the 1-based position `start` into `receiver`. A
 * missing space is reported as CPF9801, a start or length outside the space as CPF3C12. */
GWQCHAPI_API int QUSRTVUS(const char* qualifiedName, int32_t start, int32_t length, void* receiver,
                          void* errorCode);

/* User information of `userProfile` (10 characters; "*CURRENT  " for the job's user) in
 * `format` (8 characters) into `receiver` of `receiverLength` bytes. USRI0300 holds bytes
 * returned and available (u32 at 0 and 4), the profile name at 8 and its current library at 138
 * (10 characters each; "*CRTDFT   " when it has none). */
GWQCHAPI_API int QSYRUSRI(void* receiver, int32_t receiverLength, const char* format,
                          const char* userProfile, void* errorCode);

/* Makes `field` a host parameter of exactly `length` characters: its text (up to its NUL, at
 * most `length` characters) blank-padded or cut to `length`, a NUL at `length`. The buffer holds
 * at least length + 1 bytes. `unused` is not looked at. 0, or GWQCHAPI_INVALID for a null field
 * or a negative length. No host is called. */
GWQCHAPI_API int PCParmTo600Parm(char* field, int32_t unused, int32_t length);

/* Creates the user space `qualifiedName` (20 characters; library "*CURLIB" is the job's current
 * library) of `initialSize` bytes, each the first byte of `initialValue` (sent as it stands),
 * with the extended attribute (10), public authority (10), text description (50) and replace
 * value ("*YES" or "*NO", 10). An existing space with replace "*NO" is reported as CPF9870.
 * `reserved` is not used. */
GWQCHAPI_API int QUSCRTUS(const char* qualifiedName, const char* extendedAttribute,
                          int32_t initialSize, const char* initialValue,
                          const char* publicAuthority, const char* text, const char* replace,
                          void* errorCode, const void* reserved);

/* Writes '1' into `flag` when the thread's host is a double-byte system, else '0' (one
 * character, no NUL). The other arguments are not used. */
GWQCHAPI_API int VdeSystemValues1(const void* unused1, const void* unused2, char* flag,
                                  const void* unused3, const void* unused4, const void* unused5,
                                  const void* unused6, const void* unused7);

/* Puts `library` (1 to 10 characters) into the library list of the thread's host job when the
 * list lacks it, and remembers for the calling thread that it did. `unused1` to `unused3` are
 * not looked at. 0 when the library is in the list afterwards. */
GWQCHAPI_API int AddProdLibraryList(const char* library, int32_t unused1, const void* unused2,
                                    const void* unused3);

/* Takes `library` out of the library list of the thread's host job again when
 * AddProdLibraryList of the same thread put it there for that host; otherwise does nothing, so
 * a library that was in the list before stays. The result of the program call between the two
 * (`callResult`) is not looked at: the list is restored either way. 0, or the code of the
 * failed removal. */
GWQCHAPI_API int ResetLIBL(const char* library, int32_t callResult);

/* Lists objects into `buffer`, whose first u32 holds its whole size in bytes on entry (at least
 * 32). Two lists are offered (texts compared without trailing blanks):
 *   name "*ALL", type "*SERVER", subtype "*TCP" or "*SNA": the configured servers of that kind,
 *     one blank between names (the run-time library's TCP/IP server table or APPC partners);
 *   name "*LIBL", type "*LIB": the library list of the thread's host job, one 10-character
 *     blank-padded name after another (library and subtype are not looked at).
 * The text starts at offset 32 and ends with a NUL when there is room; only whole names are
 * written, never past the size. At 4: the bytes of text written (u32); at 8: the names written;
 * at 12: the names in the whole list. `reserved` and the eight arguments after the buffer are
 * not used. */
GWQCHAPI_API int RmtList(const char* name, const char* library, const char* type,
                         const char* subtype, const void* reserved, void* buffer,
                         const void* unused1, const void* unused2, const void* unused3,
                         const void* unused4, const void* unused5, const void* unused6,
                         const void* unused7, const void* unused8);

#ifdef __cplusplus
}
#endif

#endif
