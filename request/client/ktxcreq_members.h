/* Whole-member transfer and the single member services. One area of the client header
   request/ktxcreq.h. */
#ifndef MERL_KTXCREQ_MEMBERS_H
#define MERL_KTXCREQ_MEMBERS_H

#include "request/client/ktxcreq_common.h"
#include "request/client/ktxcreq_streams.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Whole-member transfer ----

   Options (u32): the low byte goes to the session (bit 0: answer 20 instead of waiting for a busy
   server), the rest to the host unchanged. 0x60 the get's mode byte; 0x100 run-length coded
   records (text mode only); 0x200 binary mode (no translation, no line ends); 0xC000 the get
   hands out the member's stamp; 0x10000000 the get records ".BLKSIZE" and ".RECFM" on the local
   copy besides ".LRECL".

   A text-mode local copy holds the member's records joined by "\n", with no line end after the
   last; an upload takes each line without its "\n" and one "\r" before it, in records of at
   most 4096 bytes. */

/* Downloads the member LIBRARY/FILE(MEMBER) into the workstation file `localFile` (an empty name
   is first filled in with the name derived from the member). The file is replaced only when the
   download succeeds; its record format is then recorded as its attributes. Any failure leaves
   the file as it was. `stamp` receives the member's stamp with 0xC000. 0; 388 a record was longer
   than a read (text mode: it would be cut); 258 the local file cannot be made; 259 it cannot be
   written; 133 a bad answer; 32756 the channel failed (the daemon has gone); 1 a daemon reply
   that cannot be read; the session's codes; the host's own codes. */
KTXCREQ_API uint16_t AdeGetFile(const char* server, const char* member, char* localFile,
                                uint32_t options, MemberStamp* stamp);
/* The same through the daemon for a daemon-served server, else AdeGetFile. */
KTXCREQ_API uint16_t VDEGetFile(const char* server, const char* member, char* localFile,
                                uint32_t options, MemberStamp* stamp);

/* Uploads the workstation file `localFile` into the member (an empty name is first filled in
   with the name derived from the file), sending its record-format attributes and `stamp` (may be
   null), which then receives the member's new stamp. 0; 389 a stamp longer than 14 bytes; 258
   the file cannot be opened; 259 it could not be read to its end (the put is abandoned and the
   member stays as it was); 133 a bad answer, or (daemon path) a server without an active entry;
   32756 the channel failed (the daemon has gone); the session's codes; the host's own codes
   (286 the member changed since the stamp was handed out). */
KTXCREQ_API uint16_t AdePutFile(const char* server, const char* localFile, char* member,
                                uint32_t options, MemberStamp* stamp);
KTXCREQ_API uint16_t VDEPutFile(const char* server, const char* localFile, char* member,
                                uint32_t options, MemberStamp* stamp);

/* ---- Member services ----

   Single requests on host members, each sent over the server's IPC channel (Ade) or, for a
   daemon-served server, through the daemon (VDE; any other server goes to the Ade function).
   The server null, "", "LOCAL" or "local" is the workstation itself: the member is a workstation
   file. Options: the low byte goes to the session (bit 0: answer 20 instead of waiting for a
   busy server), the rest to the host. Every function returns 0 or the code of its failure:
   session codes, 133 a failed channel, daemon transport or a bad answer, 389 a stamp longer than
   14 bytes (going out or coming back), or the host's own codes (286 the member changed since
   the stamp was handed out, 287/291/295 no such library, file or member). */

/* A date and time: year in workstation byte order, month, day, hour, minute, second, spare. */
typedef struct AdeDateTime {
  uint16_t year;
  uint8_t month;
  uint8_t day;
  uint8_t hour;
  uint8_t minute;
  uint8_t second;
  uint8_t spare;
} AdeDateTime;

/* One name's answer of AdeGetDateTime: the host's code for it and, when that is 0, its last
   change (left as it was otherwise). */
typedef struct AdeDateTimeEntry {
  uint16_t code;
  AdeDateTime dateTime;
} AdeDateTimeEntry;

/* Locks or unlocks the member (the options mean what the host program makes of them; all of
   them, the low byte included, are sent). With a bit of 0xC000 no stamp is sent and `stamp` (may
   be null) receives the member's stamp; otherwise `stamp` (null: none) is sent for the host to
   check. Workstation: 7 with options bit 0x10; else `stamp` receives the file's date and time. */
KTXCREQ_API uint16_t AdeLock(const char* server, const char* member, uint32_t options,
                             MemberStamp* stamp);
KTXCREQ_API uint16_t VDELock(const char* server, const char* member, uint32_t options,
                             MemberStamp* stamp);

/* The member's file information for `selector` (the items of the decoder of file information;
   0x08 binary form), decoded into `target` (room `length`). 0, or 295 with the information of
   the source file when the member does not exist; 130 the target is too small. */
KTXCREQ_API uint16_t AdeGetFileInfo(const char* server, const char* member, uint32_t selector,
                                    char* target, uint16_t length);
KTXCREQ_API uint16_t VDEGetFileInfo(const char* server, const char* member, uint32_t selector,
                                    char* target, uint16_t length);

/* Sets the member's type (selector bit 0x08000000) and descriptive text (0x02000000) from
   `values`, NUL-terminated texts taken in that order for the bits set, and a third text for
   0x00200000; without any bit of 0xFFFF0000 the first text is sent alone. Workstation: 7 with
   bit 0x10. */
KTXCREQ_API uint16_t AdeSetFileInfo(const char* server, const char* member, const char* values,
                                    uint32_t selector);
KTXCREQ_API uint16_t VDESetFileInfo(const char* server, const char* member, const char* values,
                                    uint32_t selector);

/* The last change of each member of `names` (NUL-terminated names ended by an empty name, at
   most 49) into one entry of `target` per name. 133, nothing sent, for more than 49 names. */
KTXCREQ_API uint16_t AdeGetDateTime(const char* server, const char* names, uint32_t options,
                                    AdeDateTimeEntry* target);
KTXCREQ_API uint16_t VDEGetDateTime(const char* server, const char* names, uint32_t options,
                                    AdeDateTimeEntry* target);

/* Sets the last change of each member of `names` (at most 249) to `dateTime`; `codes` receives
   the host's code for each name. 133, nothing sent, for more than 249 names. */
KTXCREQ_API uint16_t AdeSetDateTime(const char* server, const char* names, uint32_t options,
                                    AdeDateTime dateTime, uint16_t* codes);
KTXCREQ_API uint16_t VDESetDateTime(const char* server, const char* names, uint32_t options,
                                    AdeDateTime dateTime, uint16_t* codes);

/* Deletes the member; `stamp` (null: none) is sent for the host to check. Options 0x60 are the
   request's mode. Workstation: the file is removed with the attributes recorded for it; 384 when
   it does not exist (its attributes are removed all the same) or cannot be removed (they are
   kept). */
KTXCREQ_API uint16_t AdeDeleteFile(const char* server, const char* member, uint32_t options,
                                   MemberStamp* stamp);
KTXCREQ_API uint16_t VDEDeleteFile(const char* server, const char* member, uint32_t options,
                                   MemberStamp* stamp);

#ifdef __cplusplus
}
#endif

#endif
