/* The request library libktxcreq.so: requests to host servers for the daemon, the editor
   extension, the console program and client programs. Usable from C.

   Return codes are 16-bit: 0 success, otherwise the code of the failure as each function
   describes. Connection records (XCB) are those of the active-server table. */
#ifndef MERL_KTXCREQ_H
#define MERL_KTXCREQ_H

#include <stdint.h>

#include "platform/cvt/converter_record.h"
#include "request/ktxcreq_api.h"

#ifdef __cplusplus
#include "common/active_server_table.h"
struct ADECB;
struct IpcChannel;
extern "C" {
#else
typedef struct XCB XCB;
typedef struct ADECB ADECB;
typedef struct IpcChannel IpcChannel;
#endif

/* ---- Text translation ----

   Direction flags: only bit 0 counts: 1 (also 3, 5, 7) translates host text to the workstation,
   0 (also 2) workstation text to the host. A length of -1 takes the source as NUL-terminated;
   any other negative length is refused. Source and target may be the same buffer.

   Double-byte text keeps its host length: shift-out 0x0E and shift-in 0x0F of host text stand on
   the workstation as the markers 0x1E and 0x1F. */

/* The converter of a pair of code pages: CcsidConverter (platform/cvt/converter_record.h). */

/* Translates between the workstation and the host CCSID of the connection through the process's
   converter for the connection's (pcCodePage, hostCcsid): the national-language library HLKNL
   when it can be loaded, else the fixed tables. The target has room for as many bytes as the
   source has (and the NUL for length -1). *outLength receives the translated length; for length
   -1 a NUL follows it. 0 success; 328 no converter, a failed conversion (the target holds what
   was converted, *outLength says how much) or a result longer than the target (nothing written,
   *outLength 0). */
KTXCREQ_API uint16_t AdeXlate(uint16_t flags, const char* source, char* target, int16_t length,
                              uint16_t* outLength, XCB* xcb);

/* The daemon path's translation. A server the daemon does not serve is translated by AdeXlate.
   Otherwise *outLength holds the target's capacity on entry and receives the translated length;
   no NUL is added. Text that holds NUL bytes converts as segments, each through the run-time
   library; NUL bytes after the last segment are dropped. 0 success; 333 the daemon did not set
   the alias up (nothing written); 133 the text (with markers prepared) is longer than the
   capacity (logged, nothing written); otherwise the run-time library's code of the first segment
   that failed (7, 8, 18 or 3; that segment stays unconverted). */
KTXCREQ_API uint16_t VDEXlate(uint16_t flags, const char* source, char* target, int16_t length,
                              uint16_t* outLength, XCB* xcb);

/* A field of `length` bytes translated in place: ...1 host to workstation, ...0 workstation to
   host, through AdeXlate or VDEXlate with the field's length as the capacity. The translator's
   code; the new length is not passed back. */
KTXCREQ_API uint16_t adeXlateInPlace1(char* buffer, int16_t length, XCB* xcb);
KTXCREQ_API uint16_t adeXlateInPlace0(char* buffer, int16_t length, XCB* xcb);
KTXCREQ_API uint16_t vdeXlateInPlace1(char* buffer, int16_t length, XCB* xcb);
KTXCREQ_API uint16_t vdeXlateInPlace0(char* buffer, int16_t length, XCB* xcb);

/* Loads HLKNL by name and resolves its six entry points; does nothing once they are resolved. A
   library that cannot be loaded leaves it to the next converter's creation to try again; one that
   lacks an entry point is freed, and converters use the fixed tables. */
KTXCREQ_API void loadHLKNL(void);

/* A new converter between the workstation code page and the host CCSID, kept for the life of the
   process. With HLKNL the workstation side is HLKNL's ANSI code page, whatever workstationCp
   says; without it, or when HLKNL cannot convert the pair, the fixed tables translate. Null with
   *error 3 when memory runs out; else *error 0 (error may be null). */
KTXCREQ_API CcsidConverter* CvtCreate(uint32_t workstationCp, uint32_t hostCcsid, int* error);

/* Converts *length bytes (at most 32,768: a longer length is cut) to the host (toHost nonzero)
   or from it. `converter` comes from CvtCreate. The target has room for twice the length (the
   table mode writes exactly the length). On return *length is the converted length (on failure:
   what the library produced, which is in the target). 1 success; 0 failure with the reason in
   lastError, or a null converter. */
KTXCREQ_API int CvtConvert(CcsidConverter* converter, const char* source, char* target, int* length,
                           int toHost);

/* ---- Numeric fields ---- */

/* The first `count` bytes read as decimal digits (not validated: each byte adds its distance from
   '0'), in 16 or 32 bits (the 16-bit form wraps). */
KTXCREQ_API uint16_t digitsToU16(const char* digits, uint32_t count);
KTXCREQ_API uint32_t digitsToU32(const char* digits, uint32_t count);

/* Writes the value right-aligned as decimal digits into the last positions of a field of
   `width` characters; positions left of the number keep their bytes; a value wider than the
   field keeps its low-order digits. A width below 1 writes nothing. */
KTXCREQ_API void u16ToDigits(uint16_t value, char* field, int32_t width);
KTXCREQ_API void u32ToDigits(uint32_t value, char* field, int32_t width);

/* Reverse the bytes of a 2- or 4-byte field in place: directly, or through the run-time
   library's byte swap. */
KTXCREQ_API void swapBytes2(void* field);
KTXCREQ_API void swapBytes4(void* field);
KTXCREQ_API void swapU2InPlace(uint16_t* field);
KTXCREQ_API void swapU4InPlace(uint32_t* field);

/* ---- Attributes of workstation files ----

   Kept in the settings store "File settings": the application is the file name as passed, the
   key the attribute name, the value its bytes. */

/* Stores the attributes names[i] (until a null name) with lengths[i] bytes at values[i]; the
   type codes are not used. 0; 385 an invalid file name (nothing stored); 254 the store failed. */
KTXCREQ_API uint16_t PRXSetEAs(const char* file, const char* const* names,
                               const char* const* values, const uint16_t* lengths,
                               const uint16_t* types);

/* Reads one attribute into buffer: its stored bytes less one trailing NUL, then a NUL. *length
   is the room on entry and the bytes delivered, NUL included, on return; a missing attribute
   reads as the empty text (length 1). 0; 111 it does not fit (*length the room needed, nothing
   copied); 254 the store failed. `reserved` is not used. */
KTXCREQ_API uint16_t PRXGetEA(const char* file, const char* name, void* reserved, char* buffer,
                              uint16_t* length);

/* 1 when the name may not be used for a workstation file (null, empty, a character below 0x20 or
   one of * ? < > "), else 0. */
KTXCREQ_API int PRXInvalidFileName(const char* name);

/* ---- Block queue ----

   The threads of one process take turns, first come first served, at the start of host requests
   that must not overlap (the block-mode opens, project queries). A ticket is the caller's place in
   the process's queue of 100 places; 0 means none. A caller with no ticket calls AdeBlockWait
   with its ticket variable 0, does its guarded step and calls AdeBlockClear; a caller that holds
   a ticket from AdeBlockSet passes it to the block-mode open, which then neither joins nor
   clears. Flag bit 0 (1): do not wait; other bits are ignored. A holder that never clears blocks
   the later holders of its process; a wait that lasts 10 minutes fails (-300) and its ticket
   leaves the queue. */
typedef uint32_t BlockTicket;

/* Joins the queue: 0 with the new ticket in *ticket; 20 with flag bit 0 when the queue is not
   empty (not joined); 21 the server has no active entry (the workstation, "LOCAL", never has);
   -300 no queue, or 100 tickets outstanding; or AdeHostType's code. */
KTXCREQ_API int AdeBlockSet(const char* server, uint32_t flags, BlockTicket* ticket);
/* Joins when *ticket is 0 (AdeBlockSet), then waits until the ticket is at the head. 0 when the
   caller may go on; 20 with flag bit 0 when it would have to wait; -300; or AdeBlockSet's code. */
KTXCREQ_API int AdeBlockWait(const char* server, uint32_t flags, BlockTicket* ticket);
/* Leaves the queue: 0 (also for ticket 0); 134 the ticket is not at the head (nothing changes);
   -300 the queue cannot be reached. */
KTXCREQ_API int AdeBlockClear(BlockTicket ticket);
/* The process's exit procedure: drops the queue. */
KTXCREQ_API void AdeExitProc(void);

/* ---- Streams ----

   A stream on a host member, list or message source is held in an ADECB, opaque to callers. An
   open hands it out through *out as soon as it exists, also when the open then fails: the caller
   closes every stream it got, open or failed, with AdeClose (or VDEClose for one that a VDE open
   made), which gives back all it holds (session, channel, files, memory).

   Open flags: 0x01 answer 20 instead of waiting for a busy server; 0x02 member read in stream
   mode; 0x08 file information in binary form; 0x10 use the shadow-file cache (0x80 with it:
   refresh from the host); 0x20 AdeOpenGet: look in the editor first; 0x20 and 0x40 are a member
   read's mode; 0xC000 the member's stamp is exchanged. The low byte stays on the workstation. */

/* A member stamp: u16 big-endian length (at most 14), then its bytes. */
typedef struct MemberStamp {
  uint8_t bytes[16];
} MemberStamp;

/* The data of AdeOpen per opcode: 1 (member read) and 13 (member write) take the member name
   "LIBRARY/FILE(MEMBER)", or with 0xC000 an AdeOpenMember; 2 (list) and 16 (command) their text;
   the others the records below. */
typedef struct AdeOpenMember {
  const char* name;
  MemberStamp stamp; /* opcode 1: receives the member's stamp; 13: sent */
} AdeOpenMember;

typedef struct AdeOpenMemberRange { /* opcode 12 */
  const char* name;
  uint32_t first;
  uint32_t second;
  MemberStamp stamp; /* receives the member's stamp with 0xC000 */
} AdeOpenMemberRange;

typedef struct AdeOpenFieldList { /* opcode 3 */
  const uint8_t* key;             /* 45 bytes: names in 11-byte rooms and a flag byte */
  uint8_t* result;                /* 454 bytes: the record description, converted */
} AdeOpenFieldList;

typedef struct AdeOpenDatabaseFileList { /* opcode 4 */
  const uint8_t* key;                    /* 36 bytes */
  uint8_t* result;                       /* 36 bytes: the list head, converted */
} AdeOpenDatabaseFileList;

typedef struct AdeOpenListWithField { /* opcode 17 */
  const char* name;
  uint32_t first;
  uint32_t second;
  /* An LL field (u16 big-endian length, its bytes) sent with the request and replaced by the
     answer's, which may not be longer (388). */
  uint8_t* field;
} AdeOpenListWithField;

typedef struct AdeOpenLanguageStream { /* opcode 18 */
  const char* name;
  uint32_t value;
  uint16_t number1;
  uint16_t number2;
  char object[10]; /* blank-padded */
} AdeOpenLanguageStream;

/* Opens a stream of the kind `opcode` (1, 2, 3, 4, 12, 13, 16, 17 or 18) on the server. 0, or
   302 and 473 for a list and a database-file list that are open all the same; 7 the workstation-
   local server (null, "", "LOCAL", "local") with any opcode but 16; 13 no memory; 135 an unknown
   opcode; the session's codes (20, 21, 32751, -300); 133 a failed channel or a short answer;
   328 a text that cannot be translated; 388 an opcode-17 field longer than the one sent; 389 a
   stamp longer than 14 bytes; 707 a shadow file that cannot be used; the host's own codes. */
KTXCREQ_API uint16_t AdeOpen(const char* server, uint8_t opcode, uint32_t flags, void* data,
                             ADECB** out);
/* The same through the daemon for a daemon-served server, else AdeOpen. */
KTXCREQ_API uint16_t VDEOpen(const char* server, uint8_t opcode, uint32_t flags, void* data,
                             ADECB** out);

/* Opens a member for reading: `info` (room infoLength) receives its file information, `stamp`
   (16 bytes) its stamp with 0xC000. With 0x20 a member open in the editor is handed out as an
   editor-document stream (info zeroed). Codes as AdeOpen's; -300 also when the editor refuses;
   295 an empty shadow file. */
KTXCREQ_API uint16_t AdeOpenGet(const char* server, const char* member, const char* secondName,
                                uint32_t flags, char* info, uint16_t infoLength, MemberStamp* stamp,
                                ADECB** out);
KTXCREQ_API uint16_t VDEOpenGet(const char* server, const char* member, const char* secondName,
                                uint32_t flags, char* info, uint16_t infoLength, MemberStamp* stamp,
                                ADECB** out);
/* The bodies of the two, with a block-queue ticket the caller holds (0: none; the open then takes
   its turn with a ticket of its own). */
KTXCREQ_API uint16_t AdeBlockOpenGet(const char* server, const char* member, const char* secondName,
                                     uint32_t flags, char* info, uint16_t infoLength,
                                     MemberStamp* stamp, BlockTicket slot, ADECB** out);
KTXCREQ_API uint16_t VDEBlockOpenGet(const char* server, const char* member, const char* secondName,
                                     uint32_t flags, char* info, uint16_t infoLength,
                                     MemberStamp* stamp, BlockTicket slot, ADECB** out);

/* Opens a list stream of members, files or libraries from `selection`, a NUL-terminated text in
   host-command parameter form ("MYLIB/QTXTSRC(*ALL) MBRTYPE(TXT* DOC?)"). A member-type
   selection MBRTYPE(...) of more than one character becomes the stream's type filter: the host
   is asked for every type (*ALL) and the reads deliver only members whose type matches one of
   its patterns (separated by blanks or commas; '*' any run of characters, '?' any one). The
   caller's text is never changed. A selection holding " FLDNAME(" lists field descriptions. For
   the workstation-local server the text names workstation files (AdeRead delivers the local
   list's records). Read with AdeRead, close with AdeClose. 0; 13 no memory; the session's
   codes; 133 a failed channel or a short reply; 328 a text that cannot be translated; the
   host's codes (302 nothing listed); the local list's codes. A failed open hands out no
   stream. */
KTXCREQ_API uint16_t AdeOpenList(const char* server, const char* selection, uint32_t options,
                                 ADECB** out);
/* The same through the daemon for a daemon-served server (an alias the daemon has not set up
   gives its set-up state), else AdeOpenList. Read with VDERead, close with VDEClose. */
KTXCREQ_API uint16_t VDEOpenList(const char* server, const char* selection, uint32_t options,
                                 ADECB** out);

/* ---- Project-manager lists and queries ----

   The host's project manager holds projects, the groups of a project and the parts of a group. */

/* The input of a list open. flags: 0x01 do not wait for the session; 0x08 NUL (else blank)
   separates the fields of decoded part records; 0x10 use the shadow-file cache (0x80 with it:
   refresh from the host); the kind: 0x800 projects, 0x400 groups, 0x200 parts, 0x100 part
   information. The low byte stays on the workstation. fieldMask: the fields the records are to
   carry, one bit each from bit 31 down to bit 13. listOption is kept in the stream, never sent.
   serverType: "PJM", "NFSQK", "NFSTKS" or "NFS600" (any case). listSpec: the selection, for
   "PJM" "PRJ(p) GRP(g) TYPE(t) PART(n)" ('*' ends a generic name); also the cache key. */
typedef struct ADELIBIN {
  uint32_t flags;
  uint32_t fieldMask;
  uint32_t listOption;
  const char* serverType;
  const char* listSpec;
} ADELIBIN;

/* Opens a list stream of the server type's kind: "PJM" project-manager lists (read with AdeRead:
   one decoded part record each), "NFSQK" and "NFSTKS" file lists of other host kinds (their
   records cannot be read: AdeRead answers 134); "NFS600", and the workstation-local server
   (null, "", "LOCAL", "local") with any type, are AdeOpenList(server, listSpec, flags, out). With
   0x10 a list the cache holds is read from its shadow file, without the host. The stream is in
   *out once it exists, also when the open then fails: close it with AdeClose. 0; 133 a required
   argument missing, a failed channel or a short reply; 640 an unknown server type; 13 no
   memory; 707 a shadow file that cannot be used; the cache's, the session's and the host's codes
   (302 nothing matches). */
KTXCREQ_API uint16_t AdeOpenList2(const char* server, const ADELIBIN* in, ADECB** out);
/* The same through the daemon for a daemon-served server (no session is taken; "NFS600" is
   VDEOpenList), else AdeOpenList2. Read with VDERead, close with VDEClose. */
KTXCREQ_API uint16_t VDEOpenList2(const char* server, const ADELIBIN* in, ADECB** out);

/* A project as AdeQryPrj writes it. Texts end with a NUL and lose their trailing blanks; a flag is
   1 when the host marks it, else 0. Bytes not named here are left as the caller had them. */
typedef struct ProjectEntry {
  char project[33];
  char code[5];
  uint32_t flag1;
  uint32_t flag2;
  char text[81];
  uint32_t flag3;
} ProjectEntry;

/* A group of a project as AdeQryGroup writes it (texts and flags as in ProjectEntry). mark is 1
   when the host marks the group with the first character of the second text of its message
   PJX0003 QPJM/QPJMMSG. */
typedef struct GroupEntry {
  char project[33];
  uint32_t flag1;
  uint32_t flag2;
  char group[33];
  char promotion[5];
  char unused1[33];
  char nextGroup[33];
  char code[3];
  char unused2[11];
  char text[81];
  char library[11];
  uint32_t mark;
} GroupEntry;

/* Lists the server's projects into `out` (room outSize bytes: outSize / 136 entries), whose
   names begin with `projectFilter` (null or empty: all; its first 32 characters; a '*' ends the
   prefix, and without one only the first project that matches is written). Runs the host's
   QRYPRJ into an outfile, downloads it and cuts its lines, holding the process's block queue
   throughout. The number of entries is not returned: clear the entries first. 0; 133 no server,
   no output or outSize below 136; 13 no memory; -300 the downloaded outfile cannot be opened;
   the block queue's, AdeExecute's and AdeGetFile's codes. flags: the low byte goes to the
   session. */
KTXCREQ_API uint16_t AdeQryPrj(const char* server, const char* projectFilter, ProjectEntry* out,
                               uint16_t outSize, uint32_t flags);
/* The groups of `project` (1 to 32 host-name characters, else 133 and nothing is sent), with
   PRTPRJ and `groupFilter` testing the group name; entries of 260 bytes. Codes as AdeQryPrj's. */
KTXCREQ_API uint16_t AdeQryGroup(const char* server, const char* project, const char* groupFilter,
                                 GroupEntry* out, uint16_t outSize, uint32_t flags);

/* ---- Project-manager parts ----

   A part is named by a part text "PRJ(p) GRP(g) TYPE(t) PART(n)" (ParseOS6PartSpec of
   ktxcvfyn: 129 when it is empty or not of that form; 642, 646, 648, 649 when the project, group,
   type or part is missing or not a name). Host commands run as command streams with the options
   0x50000081. */

/* Text pointers into a decoded part record with NUL separators, as AdeLibGetPJMInfo fills them
   (clear it first): slot i stands for byte offset 4 * i of the record layout. Projects: 0
   project, 1 description. Groups: 0 project, 1 group, 2 and 3 the fields of bits 25 and 24,
   groupCode the 3-character field of bit 23 (copied, NUL-terminated), 5 library, 6
   description. Parts: 0 to 16 the fields of bits 31, 30, 29, 28, 27, 26, 24, 22, 21, 20, 19, 18,
   17, 16, 15, 14, 13. Part information: 0 to 7 project, group, type, part, language, access
   key, library, source file. A field the record does not hold leaves its slot null. */
typedef struct PartInfoFields {
  char* field[17];
  char groupCode[4];
} PartInfoFields;

/* Splits `record` (a decoded part record with NUL separators) by the kind of list, the first of
   0x800, 0x400, 0x200, 0x100 set in `listFlags`, walking the bits of `mask` that the kind has
   from bit 31 down: each takes the next NUL-terminated field into its slot. The record must hold
   a field for each of those bits. The bytes of the record consumed; 0 for a null record or
   output, or flags of no kind. */
KTXCREQ_API uint32_t AdeLibGetPJMInfo(uint32_t listFlags, uint32_t mask, char* record,
                                      PartInfoFields* out);

/* The output of AdeLibPartInfo: the buffer that receives the decoded part record; *length in,
   its room (the low 16 bits count), out, the decoded length; truncated 1 when the record did not
   fit (388), else 0. */
typedef struct PartInfoBuffer {
  uint32_t unused;
  char* buffer;
  uint32_t* length;
  uint32_t truncated;
} PartInfoBuffer;

/* Reads the record of the part that `in->listSpec` names through a part-information (0x100) or
   part (0x200) list (AdeOpenList2: the flags and field mask are the input's). With `checkOut`
   nonzero and the access key (bit 0x04000000) in the record, tells where the part is checked
   out: 658 to this system's user (the access key, its first 10 characters without blanks,
   equals the server's host user) and to the part text's group (its first 32 characters
   without blanks, any case); 657 elsewhere; 0 when the key is empty or blank (not checked out).
   0; 21 the server is not active (with a key to compare); 129 neither 0x100 nor 0x200;
   133 a required argument missing; 388 the read cut the record (truncated set); 651 nothing
   listed; 652 the record could not be read, also one whose decoded form does not fit the buffer
   (the decoder's 130); the part text's and the open's codes. The stream is always closed. */
KTXCREQ_API uint16_t AdeLibPartInfo(const char* server, const ADELIBIN* in, PartInfoBuffer* out,
                                    uint32_t checkOut);
/* The same through the daemon for a daemon-served server (a server without an active entry
   skips the comparison; 21 for a host user that is empty without blanks, whose blanks are
   removed from the shared table's entry), else AdeLibPartInfo. */
KTXCREQ_API uint16_t VDELibPartInfo(const char* server, const ADELIBIN* in, PartInfoBuffer* out,
                                    uint32_t checkOut);

/* Resolves the part to the host member that holds it, with flags 0x80000000 checking it out to
   this system's user and group first (KTXCCOEN, CHKOUTPART PRMCODE(*GRP), KTXCCOEX; nothing is
   run when it is checked out here already), with 0x40000000 only resolving it (bit 0 goes to
   the session). `serverType` must be "PJM" (any case). `out` (at least 34 bytes) receives
   "LIBRARY/SOURCEFILE(PART)". 0; 7 an empty server name; 21 the server is not active (or on the
   daemon path has no host user); 129 neither flag; 133 a required argument missing, or a host
   user, access key, library or source file that is not 1 to 10 name characters; 640 another
   server type; 652 the check-out failed with messages; 657 checked out elsewhere; 659 KTXCCOEN,
   660 KTXCCOEX could not be run; the part text's, the part information's and the commands'
   codes. */
KTXCREQ_API uint16_t AdeLibGetPart(const char* server, uint32_t flags, const char* serverType,
                                   const char* partText, char* out);
/* The same through the daemon for a daemon-served server, else AdeLibGetPart. */
KTXCREQ_API uint16_t VDELibGetPart(const char* server, uint32_t flags, const char* serverType,
                                   const char* partText, char* out);

/* Records a change of the part on the host (CHGPARTINF) and then refreshes the lock of `member`
   (AdeLock options 0x8001; `lockArea` receives the member's stamp, its second byte kept as it
   was; 286 counts as success). When the command fails after sending messages, a message box
   (text 1108 of KTXCCRES with the part text, help id 44108) says so and the command is
   run again prompted ("?" in front, AdeExecute options 0x50001181); its code is the result. 0;
   7 an empty server name; 133 a required argument missing; 640 a server type other than "PJM";
   the part text's, the command's and the lock's codes. */
KTXCREQ_API uint16_t AdeLibChgPartInfo(const char* server, const char* serverType,
                                       const char* partText, const char* member,
                                       MemberStamp* lockArea);
/* The same through the daemon for a daemon-served server (the daemon is started first:
   VDEInit), else AdeLibChgPartInfo. */
KTXCREQ_API uint16_t VDELibChgPartInfo(const char* server, const char* serverType,
                                       const char* partText, const char* member,
                                       MemberStamp* lockArea);

/* Check-in is not done here: 133 when an argument is null, else 7. Nothing is sent. */
KTXCREQ_API uint16_t AdeLibCheckInPart(const char* a, const char* b, const char* c, const char* d);
/* Nothing to delete here: 133 when an argument is null, else 0. Nothing is sent. */
KTXCREQ_API uint16_t AdeLibDelExptdPart(const char* a, const char* b, const char* c);

/* Runs the compile `command` on the server (a host command with a second text, AdeExecute with
   options | 0x40000000) in its turn in the process's block queue, then asks for the file
   information of the object the host reports. `member` (at most 255 characters; room for 256
   bytes) goes out as the command's second text and receives the name the host reports back.
   *value (may be null) receives the command's value; *indicator (may be null) its indicator: 0
   when the host reports no object. With an indicator of 1 and without option 0x400 the object's
   file information (its name, in binary form) is asked for and, when found, copied as a
   NUL-terminated text of at most 255 characters into `info` (may be null; room for 256 bytes);
   an object that does not exist (384, 287, 291, 295) sets the indicator back to 0 and is
   success. *out is always set to null: no stream stays open. 0 or 576 success; 130 a member
   longer than 255 characters; 133 a null member; the block queue's codes; the execute's
   codes; the file-information request's codes. */
KTXCREQ_API uint16_t AdeBlockOpenCompile(const char* server, const char* command, char* member,
                                         uint32_t options, uint32_t* value, uint32_t* indicator,
                                         int* logged, char* info, ADECB** out);
/* The same through the daemon (VDEExecute, VDEGetFileInfo; no block queue) for a daemon-served
   server, else AdeBlockOpenCompile. */
KTXCREQ_API uint16_t VDEBlockOpenCompile(const char* server, const char* command, char* member,
                                         uint32_t options, uint32_t* value, uint32_t* indicator,
                                         int* logged, char* info, ADECB** out);

/* The source text of a syntax check, `length` bytes. */
typedef struct AdeSyntaxRequest {
  uint16_t length;
  const char* text;
} AdeSyntaxRequest;
/* The host's first answer to a syntax check: `buffer` (room `capacity`) receives its text,
   translated (a NUL follows when there is room), `length` the host's length of it, which may be
   more than the buffer holds. */
typedef struct AdeSyntaxReply {
  uint16_t capacity;
  char* buffer;
  uint16_t length;
} AdeSyntaxReply;

/* Sends the source text to the host for a syntax check (the whole options word goes to the
   host) and places the host's first answer in `reply`. On 0 (no errors) and 577 (errors: the
   first one's text in the reply) the stream stays open: AdeRead delivers the further answers,
   then 260; close it with AdeClose. 133 a null record or out pointer, or the workstation-local
   server; 130 a text longer than 65,506 bytes; 13 no memory; the session's codes; 133 a failed
   channel or a short reply; 328 an answer that cannot be translated; the host's other codes
   (reply length 0). A failed open hands out no stream. Classic road only. */
KTXCREQ_API uint16_t AdeOpenSyntaxCheck(const char* server, uint32_t options,
                                        const AdeSyntaxRequest* request, AdeSyntaxReply* reply,
                                        ADECB** out);

/* Reads the next record of a stream into buffer (room `length`); *outLength receives its length
   (outLength may be null). What a record is depends on the stream: a member line (translated;
   with open flag 0x02 as many lines as fill the buffer, each followed by a line feed), a list
   entry decoded as file information, a field description, a field-list or database-file record,
   a line of syntax-check output, or a command's message lines (a NUL-terminated text; each
   message also goes to the command window, which is shown unless the open flags have 0x2000).
   A stream that fills the shadow-file cache writes each record it delivers through to it.
   0 a record was delivered; 260 end of data (also for a null stream); 1 a stream-mode read that
   got nothing; 7 an editor-document stream; 133 a failed channel or a malformed record; 134 a
   stream that cannot be read; 328 a text that cannot be translated; 388 a record cut to the
   buffer; 707 a shadow file that cannot be read or written; an end record's or the host's code.
   A failure does not close the stream. */
KTXCREQ_API uint16_t AdeRead(ADECB* adecb, char* buffer, uint16_t length, uint16_t* outLength);
/* The same for a stream of a daemon-served server, else AdeRead. */
KTXCREQ_API uint16_t VDERead(ADECB* adecb, char* buffer, uint16_t length, uint16_t* outLength);

/* Frees a stream and all it holds; null is ignored. */
KTXCREQ_API void AdeFreeADECB(ADECB* adecb);
/* Closes a stream: drains what the host still sends and frees it. 0; the final reply's code of a
   language-service stream; the local close's code; else the status of the last drain read. A put
   stream is ended with AdeClosePut (no stamp). Null: 0. */
KTXCREQ_API uint16_t AdeClose(ADECB* adecb);
/* The same for a stream of a daemon-served server (no drain; a put stream is ended as AdeClosePut
   ends it, without a stamp), else AdeClose. */
KTXCREQ_API uint16_t VDEClose(ADECB* adecb);

/* ---- Put streams ----

   A put stream writes a member record by record; the member changes only when the stream is
   closed (AdeClosePut, AdeClose, or VDEClose on the daemon road): a stream freed without its
   close, or whose client ends before it, leaves the member as it was. For the workstation-local
   server (null, "", "LOCAL", "local") the member is a workstation file, written anew beside the
   old one and put in its place at the close. */

/* Opens a put stream on `member` with the put request of a whole-member put: `formatText` (may
   be null) the record-format text, `stamp` (may be null) the member's stamp, which the host
   checks with option 0x8000. Options: the low byte is the session's (0x01: 20 instead of
   waiting), 0x02 text-stream mode (see AdeWrite), 0x40 the alternative translation to the host;
   the rest goes to the host. `slot` a block-queue ticket the caller holds, or 0 (the open then
   takes its turn with a ticket of its own, for the session's acquisition only). 0 with the stream
   in *out; on any failure *out is null and nothing is left open: 389 a stamp longer than 14
   bytes (nothing sent); 13 no memory; the block queue's and the session's codes; 133 a failed
   channel; 328 a name that cannot be translated; the local open's codes. */
KTXCREQ_API uint16_t AdeBlockOpenPut(const char* server, const char* member,
                                     const char* formatText, uint32_t options, MemberStamp* stamp,
                                     BlockTicket slot, ADECB** out);

/* Writes to a put stream, or to a language-service stream (AdeOpen opcode 18: each write one
   22-byte record, the first 22 bytes of the data; opcode 19: each write one text). *written
   (may be null) receives `length`. Record mode: the data is one record (0 to 4,096 bytes).
   Text-stream mode: the data is a stream of lines ended by CR LF, each line (without its CR LF,
   at most 4,096 bytes) one record; a line may be split over several writes, and the last line
   needs no CR LF: the close ends it. Every byte but a CR LF is data (0x1A included). 0; 320 a
   record or line longer than 4,096 bytes (the lines before it are taken, the rest of the data
   is not); 328 a text that cannot be translated; 133 an opcode-18 write of fewer than 22 bytes
   (nothing sent), or a failed channel or daemon transport; 134 a stream of another kind; the
   local write's codes. A failed write leaves the stream open. */
KTXCREQ_API uint16_t AdeWrite(ADECB* stream, const void* data, uint16_t length,
                              uint16_t* written);
/* The same for a stream that VDEOpen opened on a daemon-served server: each record goes to the
   host as a request of its own through the daemon, which carries at most 1,273 bytes (a longer
   record gives 133); any other stream is written as AdeWrite writes it. */
KTXCREQ_API uint16_t VDEWrite(ADECB* stream, const void* data, uint16_t length,
                              uint16_t* written);

/* Ends a put stream: its last line sent, the end of the member sent, the host's final reply
   read and the stream freed. `stamp` (may be null) receives the member's new stamp (for a
   workstation file: length 8 and its LocalDateTime, as AdeBlockOpenPut takes it back). 0; 129
   not a put stream (not freed); 286 the member changed since the stamp the stream was opened
   with (the member stays as it was); 389 a reply without a whole stamp; the failed write's,
   channel's, daemon's or host's code; the local close's codes. Null: 0. */
KTXCREQ_API uint16_t AdeClosePut(ADECB* stream, MemberStamp* stamp);

/* ---- Sessions and replies ----

   For libraries that send requests of their own on a server's session. */

/* Acquires the server's session with the flags' low byte (bit 0: report busy instead of
   waiting): on the classic path the channel is opened into *channel (null when that failed), on
   the daemon path the server's busy byte is taken. 0; 20 in use; 21 configured but not active;
   32751 neither active nor configured; -300 the session could not be acquired. */
KTXCREQ_API uint16_t AdeAcquireSession(const char* server, uint32_t flags, IpcChannel** channel);
/* Reads the next answer record from the channel into `buffer` (room `capacity`, 0 to 65,536);
   *received (may be null) the bytes placed. 0 or the reply's code; 20 busy; 260 the server has
   nothing more; 13, 133 or 32756 (the channel's server end has gone) when the read fails. */
KTXCREQ_API uint16_t AdeReceiveReply(IpcChannel* channel, void* buffer, int capacity,
                                     int* received);
/* The same for a request on the daemon path, from the stream's reply: 133 when that cannot be
   read, 32753 busy. */
KTXCREQ_API uint16_t VDEReceiveReply(void* buffer, int capacity, ADECB* adecb, int* received);

/* ---- Named shared memory ----

   Blocks of shared memory that the processes of the user find by name (every name in use starts
   with "/SHAREMEM/"). Each carries an 8-byte header in front of the caller's bytes: u32 the
   maker's mapping handle token, u32 the maker's process id. The functions hand out and take the
   address just behind it. A block lives while its maker has not freed it or any process has a
   view of it; a process that ends frees what it held. */

/* Creates the block `name` with `size` zero bytes (or takes over the existing block of that name,
   bytes as they are), maps a view and writes the header with this process as the maker. The data
   address; null when the block cannot be made or mapped, or an existing block is smaller than
   `size`. */
KTXCREQ_API void* VDEAllocNamedSharedMem(const char* name, uint32_t size);

/* A view of the existing block `name`; the header is not changed. Null when no such block exists,
   its maker has ended, or it cannot be mapped. */
KTXCREQ_API void* VDEGetNamedSharedMem(const char* name);

/* Releases the view at `address` (from either function above), and in the block's maker the
   maker's handle too. Null does nothing. An address that is not a view of this process is
   logged (internal error report) and otherwise ignored. */
KTXCREQ_API void VDEFreeNamedSharedMem(void* address);

/* The header's handle token of the view at `address`, as stored (in any process); 0 for an
   address that is not a view of this process. */
KTXCREQ_API uint32_t VDESharedMID(const void* address);

/* ---- The daemon ----

   The workstation daemon KTXCTCPD serves the daemon-served servers; it runs while the block
   "/SHAREMEM/MERLDaemon/Unique" exists, which holds its window handle as decimal text. */

/* Starts the daemon when it does not run (the program KTXCTCPD from this program's directory,
   else along PATH; this process's environment and directory) and waits until it has published
   its handle block. 0; the errno value when it cannot be started; ETIMEDOUT when it has not
   published the block within 30 seconds. `flags` 512 returns 0 at once. `server` is not used. */
KTXCREQ_API int VDEInit(const char* server, uint32_t flags);

/* The process id of the running daemon (the maker of its handle block); 0 when none runs. */
KTXCREQ_API uint32_t VDEDaemonProcessId(void);

/* Starts the daemon when it does not run (VDEInit), then the active entry's daemonConnected for
   `server`; 0 when it has none. */
KTXCREQ_API int IsVDEServer(const char* server);

/* Has the daemon set the alias `server` (its first 8 characters) up unless its active entry
   holds a host CCSID already: the alias goes in this thread's alias block
   ("/SHAREMEM/" + thread id) and message 5009 to the daemon's window. 0 when the alias is set
   up; the entry's setupState when the daemon's set-up failed; 133 (logged) when the thread's
   alias block exists already or cannot be made, the daemon cannot be reached, or the server has
   no active entry after the set-up. */
KTXCREQ_API uint16_t VDEConnectXCB(const char* server);

/* Counterpart of VDEConnectXCB once a request is done: nothing to release. */
KTXCREQ_API void VDEFreeXCB(const char* server);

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

/* ---- File information block ----

   The file information of a member or file. date: day in bits 0-4, month 5-8, year 9-20 (its
   low 12 bits); time: second in bits 0-5, minute 6-11, hour 12-16; other bits are kept. */
typedef struct FIB {
  uint32_t date;
  uint32_t time;
  uint32_t size; /* block size (of a workstation file: its size in bytes) */
  uint16_t recordLength;
  uint16_t variableFormat; /* 0 fixed, 1 variable */
  char* type;
  char* text;
  char* name;
} FIB;

/* Fills the fields of the items of `mask` from the binary form of decoded file information (in
   the order name 0x00100000, date 0x80000000, size 0x40000000, record length 0x20000000, format
   0x10000000, type 0x08000000, a text 0x04000000 that is skipped, text 0x02000000); the text
   fields point into `stream`, which must outlive their use. The stream must hold every item of
   the mask. Returns the bytes consumed. */
KTXCREQ_API uint32_t AdeGetFIB(uint32_t mask, const char* stream, FIB* fib);

/* Writes the items of `mask` (date, size and record length big-endian, the format as 1 fixed or
   0 variable, type and text with their NUL; a null text as one NUL) into `target`. Returns the
   bytes written, or 0 when an item does not fit `capacity` (0 also when nothing was selected). */
KTXCREQ_API uint32_t AdePutFIB(uint32_t mask, const FIB* fib, char* target, uint16_t capacity);

/* ---- Library lists ----

   Each server has a wanted list of up to 25 host libraries in the settings store
   ("Application settings", application "MERL Libarary List\" + server, keys "0" to "24"), the
   list applied before its last save (the same + "\OLD") and the marks of the processes that have
   applied it (the same + "\Application", keyed by process id). Server names are used as given. */

/* Adds the library in front of the library list of the server's host job (ADDLIBLE), after
   signing on. 1 when the host's first message is CPC2196 or the name is empty (nothing sent);
   0 otherwise, also without a command for a server without an active entry or a name that is
   not a host name of 1 to 10 characters. */
KTXCREQ_API int addLibrary(const char* library, const char* server);

/* Brings the host job's library list in line with the wanted list: removes the libraries of the
   applied list (entry 0 first), adds those of the wanted list (the last entry first, so that
   entry 0 stands first), then marks this process as having applied the list, also when a command
   failed. 1 when every add and remove succeeded, else 0. */
KTXCREQ_API int refreshLIBL(const char* server);

/* 1 when this process has no mark for the server (whatever the mark's value), else 0. */
KTXCREQ_API int needRefreshLIBL(const char* server);

/* ---- Server administration ----

   What programs see of the host servers of the workstation without opening a stream. Each VDE
   twin first makes sure the daemon runs (VDEInit). The null and empty name, "LOCAL" and "local"
   mean the workstation where a function says so. Where a name is normalised (AdeAlias,
   AdeShutdown, AdeXCB, AdeMapServerName) it is cut at its first blank and upper-cased, and then
   compared exactly with the registered names; a name longer than 8 characters matches none.
   Names that begin with "REMOTE" are never listed. */

/* The server information record of one server (74 bytes). */
typedef struct ServerInfoRecord ServerInfoRecord;

/* The host type of the server, up to its first blank, with a NUL: `out` holds at least 9 bytes.
   "LOCAL" for the workstation. A server that is not active is asked for as a request would
   (session acquisition, given back at once). 0; the acquisition's code; 21 still not active. */
KTXCREQ_API uint16_t AdeHostType(const char* server, char* out);
KTXCREQ_API uint16_t VDEHostType(const char* server, char* out);

/* Lists servers as lines of the name padded to 8 (flag 0x80000000: a blank and the host type
   padded to 8 follow), each ended by a NUL, and one more NUL after the list: the workstation
   ("LOCAL") when the name is null, empty or "LOCAL", then the active servers of that name (all
   for an empty name; a name may be followed by "/PJM"). Flags: 0x10 also daemon-served servers;
   0x100 only servers whose host type holds "600", and never the workstation. `out` holds at
   least 190 bytes, 379 with host types. The number of lines. VDEAlias passes its flags to
   VDEInit (512: do not start the daemon) and always lists daemon-served servers. */
KTXCREQ_API uint16_t AdeAlias(const char* server, uint32_t flags, char* out);
KTXCREQ_API uint16_t VDEAlias(const char* server, uint32_t flags, char* out);

/* The first host server of the alias list (VDEAlias with flag 0x100 added: daemon-served servers
   too, only host types holding "600", never the workstation), its name padded with blanks to 8
   characters and not NUL-terminated, in `alias` (8 bytes). 0; 2 when there is none. */
KTXCREQ_API uint16_t QVDEFIRST(uint32_t flags, char* alias);

/* The information records of the workstation, the active servers and the configured servers that
   are not active, in that order, into `records` (room for *count), or only counted when `records`
   is null; *count becomes the number. Flags: 0x100 only servers of a host type holding "600" (no
   workstation); 0x80 with *count 1 the active server named in records[0].name alone (never the
   workstation, never a configured one). 0; 133 bad arguments; 129 no name for the single
   look-up; 21 it is not active; 388 the array is too small; else SMSDLGinactInfo's code. */
KTXCREQ_API uint16_t AdeServerInfo(ServerInfoRecord* records, uint32_t* count, uint32_t flags);
KTXCREQ_API uint16_t VDEServerInfo(ServerInfoRecord* records, uint32_t* count, uint32_t flags);

/* Fills the list or combination box of the window handle with the names of the workstation, the
   active servers and the configured inactive servers. An unknown handle is left alone. 0. */
KTXCREQ_API uint16_t AdeListServers(uint32_t listWindow);

/* Shuts the server down (mode bit 0; else only probes it), or with mode bit 1 only when it is not
   kept active (then always shuts it down). Without a name every active server, with mode 0x100
   only those of a host type holding "600". 0; 130 a name longer than 8 characters; 128 "LOCAL"
   or "REMOTE"; 21 the server is not active or kept active; for a server found by name
   SMSDLGshutdown's code as it stands (a negative code read as unsigned). VDEShutdown leaves a
   daemon-served server running and returns 0. */
KTXCREQ_API uint16_t AdeShutdown(const char* server, uint32_t mode);
KTXCREQ_API uint16_t VDEShutdown(const char* server, uint32_t mode);

/* The connection record of the active server in the shared table, or null (also for the
   workstation). The record belongs to whatever entry a later removal moves into its place. */
KTXCREQ_API XCB* AdeXCB(const char* server);
KTXCREQ_API XCB* VDEXCB(const char* server);

/* 0 not busy; 20 a client holds the server's channel (VDEHostBusy: a daemon-served server's busy
   byte is set); -300 the server has no channel that can be probed; else AdeHostType's code. 0 for
   the workstation. */
KTXCREQ_API int AdeHostBusy(const char* server);
KTXCREQ_API int VDEHostBusy(const char* server);

/* Flag 0x80: the active server's 17-byte address into `address`; flag 0x40 alone: the name of
   the active server whose address equals all 17 bytes of `address` (zero-padded) into `server`,
   which holds at least 9 bytes. 0; 7 the workstation ("LOCAL" or "local"); 21 not found; 133 no
   flag or an empty argument. */
KTXCREQ_API uint16_t AdeMapServerName(char* server, uint32_t flags, char* address);

/* ---- Host commands ----

   A host command runs in the host job of a server; its messages, and the text of a failed
   return code, go to the server's command window (CmdWindowServer), which the programmer's
   editor shows. Flags (u32): the low byte goes to the session (bit 0: answer 20 instead of
   waiting for a busy server); 0x80 the window is written but not shown; 0x1000 the request is
   sent with the emulator focus switch; 0x2000 no window at all; 0x10000000 each message record
   holds two texts (logged as one line); every bit but the low byte also goes to the host. */

/* Runs the command on the server and collects its messages. With `second` (function 3) that
   text is sent too and receives back the text after the NUL of the host's echo (at most 255
   characters and a NUL: room for 256 bytes); `value` and `indicator` (may be null) receive the
   reply's 32-bit value and 8-bit indicator. *logged (may be null) becomes 1 when a failure or a
   message was written to the window. The workstation-local server starts the editor on the
   command instead. 0 or 576 (success); 388 an echo or `second` was cut; 130 texts too long for
   the request; 13 no memory; 32668 no session (also the host's answer when it could not run the
   command: on a host of type "600" the window then shows the text of 20); 133 a failed channel
   or a malformed answer; the host's code of a failed command; the code of a failed message
   read. */
KTXCREQ_API uint16_t AdeExecute(const char* server, const char* command, char* second,
                                uint32_t flags, uint32_t* value, uint8_t* indicator, int* logged);
/* The same through the daemon for a daemon-served server (a failed session is 32668 with
   nothing logged; an alias that is not set up gives its set-up state), else AdeExecute. */
KTXCREQ_API uint16_t VDEExecute(const char* server, const char* command, char* second,
                                uint32_t flags, uint32_t* value, uint8_t* indicator, int* logged);

/* Writes a built request of `length` bytes to the server's channel, starts bringing the server's
   emulator session to the front (when it has one) without waiting for it, and reads the reply
   into buffer (room `capacity`). 21 the server has no active entry; 133 the write failed; else
   as a reply is read (the host's code, 20 busy, 133, 260). */
KTXCREQ_API uint16_t AdeSendWithFocus(const char* server, IpcChannel* channel, void* buffer,
                                      int length, int capacity);

/* The open of a command stream (AdeOpen and VDEOpen with opcode 16, once the stream holds its
   session): sends the command, whose echo replaces it in `command` (cut to the command's own
   length: 388). Open flags 0x1000 and 0x2000 as above; 0x20 keeps the window from being shown.
   0, 576, 388; 130 a command longer than 12,288 characters; 13; the send's or the host's code.
   VDEOpenCommandStream takes a command that begins with '?' without it, and refuses one that
   begins with "CHGCURLIB" (in any case) with 7. */
KTXCREQ_API uint16_t AdeOpenCommandStream(ADECB* adecb, char* command);
KTXCREQ_API uint16_t VDEOpenCommandStream(ADECB* adecb, char* command);

/* ---- Return-code messages, the command log and name mapping ---- */

/* The text of the code's message (a severity letter, a blank and the text, with "%1" and "%2"
   as they stand) into buffer, cut to size - 1 characters and a NUL. 0; 2 when the text cannot
   be loaded, or there is no room (a null buffer or size 0). */
KTXCREQ_API uint16_t AdeRcText(uint16_t rc, char* buffer, uint16_t size);

/* Shows the code's message in a message box owned by the window of handle `owner` (0 or an
   unknown handle: the desktop), titled "KTX" + message number + "  RC = " + code, with "%1" and
   "%2" replaced by the inserts (null: empty) in one pass. The codes 652, 659 and 660 ask yes or
   no. 0 after OK, 3 after Yes, 5 after No, -300 (65236) when the box gave no such answer. */
KTXCREQ_API uint16_t AdePutMessage(uint32_t owner, const char* insert1, const char* insert2,
                                   uint16_t rc);
KTXCREQ_API uint16_t VDEPutMessage(uint32_t owner, const char* insert1, const char* insert2,
                                   uint16_t rc);

/* Writes the text as one line into the server's command window and shows it, unless flag 0x80
   (written, not shown); flag 0x2000 does nothing. 0. */
KTXCREQ_API uint16_t AdeLog(const char* server, uint32_t flags, const char* text);

/* The workstation name MEMBER.EXT of the host name LIB/FILE(MEMBER) (member cut to 8 characters;
   the extension from the source file: QCLSRC CL, QCSRC C, QCMDSRC QCM, QDDSSRC DDS, QRPGSRC RPG,
   QLBLSRC CBL, QPLISRC PLI, compared over their length, else the file's first 3 characters),
   or the file's first 8 characters without a member, into localName (13 bytes). 0; 385 a member
   part that is empty or not closed by ')'. `server` is not used. */
KTXCREQ_API uint16_t AdeMapRemoteName(const char* server, const char* hostName, char* localName);
/* The host name *CURLIB/FILE(MEMBER) of a workstation file (its name after the last '/', ''
   or ':'; the extension CL, QCM, DDS, RPG, CBL or PLI gives the source file, any other stands
   for it; *CURLIB/NAME without an extension) into hostName (32 bytes). 0; 385 a member or
   extension longer than 10 characters. `server` is not used. */
KTXCREQ_API uint16_t AdeMapLocalName(const char* server, const char* path, char* hostName);

/* Starts the host server job of the server (1 to 8 name characters, not "LOCAL") in batch on
   the host of that name (SBMJOB of STRMERL, with the remote location `location`, or *PRV when
   it is null or empty) and waits, a minute at most, until the job has connected to the daemon
   and the server is registered. 0; 5 the sign-on prompt was cancelled; 720 the job could not
   be submitted or did not appear. */
KTXCREQ_API uint16_t AdeBatchSTRMERL(const char* server, const char* location);

/* ---- Emulator session switch ----

   A host server reached through its IPC channel may be shown in a terminal-emulator session; its
   XCB keeps the session's letter. The emulator is reached through its EHLLAPI library, loaded by
   name (ZT7HLL32, MBXHLL32, UXHLLAPI) and kept once found; without one, every function here
   behaves as for a server without a session. Daemon-served servers have no emulator session. */

/* 1 when the server's emulator session is known (found now, by the "<server>" on its screen, or
   earlier), 0 otherwise. */
KTXCREQ_API int setEmulation(const char* server);
/* 1 when the server's emulator window was brought to the front, 0 otherwise. */
KTXCREQ_API int switchToEmulation(const char* server);
/* Starts bringing the server's emulator session (else its XCB's focus window) to the front on a
   thread of its own, which holds the workstation-wide lock "termSem" while it runs: a second
   start waits until the first switch has finished. 0 (also when the server has no session:
   nothing is started); 21 the server is not active; -300 the switch could not be started
   (logged). */
KTXCREQ_API int AdeSwitchFocusStart(const char* server);
/* Asks a running switch to stop; 1 when the last switch has finished, else 0. */
KTXCREQ_API int AdeSwitchFocusStop(void);
/* Shows the server's emulator session, or with mode 1 and a focus window in the XCB gives that
   window the focus. 0. VDEShowEmulation does nothing for a daemon-served server. */
KTXCREQ_API int AdeShowEmulation(const char* server, int mode);
KTXCREQ_API int VDEShowEmulation(const char* server, int mode);

/* ---- Language services ----

   Questions the programmer's tools ask about host objects, each one request to the server and
   its answer decoded into a fixed record the caller provides. Flags (u32): the low byte goes to
   the session (bit 0: answer 20 instead of waiting for a busy server); 0x10 answers from the
   shadow-file cache where an operation keeps one (object check, edit word, device file
   information, RSST), asking the host only for a key it does not know yet; 0x80 with it asks the
   host anyway and renews the kept answer. Only an answer with code 0 is kept.

   Each VDE twin takes the daemon for a daemon-served server, else runs the Ade function. Codes
   common to all: the session's (20, 21, 32751, -300); 133 a null argument, a failed channel or
   daemon transport, or an answer shorter than its record or with a length or count beyond its
   record; 13 no memory; 707 a shadow file that cannot be read or written (logged); the cache's
   own failure codes (704, 705, 708); the host's own codes. The records are decoded whatever the
   host's code is, when the answer holds them whole. */

/* A member's information (132 bytes). */
typedef struct MemberInfo {
  char name[11];         /* blank- or NUL-padded */
  char text[51];         /* NUL-terminated when shorter than 51 */
  char sourceType[56];
  uint8_t reserved[2];   /* as the host sent them */
  uint32_t recordCount;  /* the numbers in workstation order */
  uint32_t value2;
  uint16_t recordLength;
  uint16_t value4;
} MemberInfo;

/* The member information of "LIBRARY/FILE(MEMBER)". 0; 328 the text at 11 could not be
   translated (the rest is decoded); VDEMbrInfo: the alias's set-up state when the daemon has not
   set it up. */
KTXCREQ_API uint16_t AdeMbrInfo(const char* server, const char* member, MemberInfo* record,
                                uint32_t flags);
KTXCREQ_API uint16_t VDEMbrInfo(const char* server, const char* member, MemberInfo* record,
                                uint32_t flags);

/* An edit word to check (266 bytes); the caller's record is not changed. */
typedef struct EditWordInput {
  uint16_t value1;
  uint16_t value2; /* with value3, text[0] and text[1]: the cache key */
  uint16_t value3;
  char text[259];  /* text[0] '3' asks for the long answer */
  uint8_t last;    /* sent as it is */
} EditWordInput;

/* The answer to an edit word: the short form (258 bytes, what a caller of a text[0] other than
   '3' must provide) or the long form (1,106 bytes). Texts are translated. */
typedef union EDOUT {
  struct {
    uint16_t length; /* at most 256 */
    char text[256];
  } shortForm;
  struct {
    uint16_t count; /* at most 5 */
    char text[43];
    char entries[5][212];
    char spare;
  } longForm;
} EDOUT;

/* Checks the edit word; `edout` receives the answer of the form text[0] asks for. */
KTXCREQ_API uint16_t AdeEditWord(const char* server, const EditWordInput* input, EDOUT* edout,
                                 uint32_t flags);
KTXCREQ_API uint16_t VDEEditWord(const char* server, const EditWordInput* input, EDOUT* edout,
                                 uint32_t flags);

/* What an object check asks: a check kind, an access value, 3 and 1. */
typedef struct ObjectTypeKey {
  uint16_t checkKind;
  uint16_t access; /* with the object name: the cache key */
  uint16_t third;
  uint16_t fourth;
} ObjectTypeKey;

/* The answer of an object check (184 bytes), zeroed before each check. */
typedef struct CHKOUT {
  uint32_t attributes; /* bit 30: the member has sequence numbers */
  char names[4][11];   /* library, file, member and a fourth name, NUL-terminated */
  char text[132];      /* blank-padded */
  uint16_t word;
  uint16_t checkFlags; /* 0x0800: the names are those under which the object was found;
                          0x4000: the member can only be read */
} CHKOUT;

/* Checks the object "LIBRARY/FILE(MEMBER)" ("*ALLLIBL" as library: the library list; "*" as
   member: the file). 295 without a request for a name that is not of that form (double quotes
   switch quoting) or whose member part is not a host name. A server whose active entry has a
   host type holding "600" and a host class below 3 (a STRMERL job of a release before 3.1) is
   answered in the older form on the classic road: names and numbers only, the text stays zero.
   The host's codes (288, 291, 295: no such library, file or member). */
KTXCREQ_API uint16_t AdeCheckObject(const char* server, const char* objectName,
                                    const ObjectTypeKey* objectTypeKey, CHKOUT* chkout,
                                    uint32_t flags);
KTXCREQ_API uint16_t VDECheckObject(const char* server, const char* objectName,
                                    const ObjectTypeKey* objectTypeKey, CHKOUT* chkout,
                                    uint32_t flags);

/* A device file: two NUL-terminated names (library and file), written "LIBRARY.FILE" in the
   cache's key and in reports. */
typedef struct DeviceFileName {
  char library[11];
  char name[11];
} DeviceFileName;

/* A device file's information (8 bytes), zeroed first. */
typedef struct DFIOUT {
  uint16_t bufferSize;
  uint16_t reserved;
  uint32_t lowestRespInd;
} DFIOUT;

/* The information of the device file. The request translates the caller's names to the host
   CCSID in place: they hold host text afterwards. The cache keeps the answer as the value
   "bufferSize lowestRespInd" of its entry: 708 (logged) for a kept value that is not two
   numbers separated by a blank. */
KTXCREQ_API uint16_t AdeDeviceFileInfo(const char* server, DeviceFileName* deviceFileName,
                                       DFIOUT* dfiout, uint32_t flags);
KTXCREQ_API uint16_t VDEDeviceFileInfo(const char* server, DeviceFileName* deviceFileName,
                                       DFIOUT* dfiout, uint32_t flags);

/* The host's verdict on the CCSID: 0 it converts it; 7 without a request for the workstation
   (null, "", "LOCAL", "local") with flag 0x10; the host's code. */
KTXCREQ_API uint16_t AdeCheckCCSID(const char* server, uint16_t ccsid, uint32_t flags);
KTXCREQ_API uint16_t VDECheckCCSID(const char* server, uint16_t ccsid, uint32_t flags);

/* The answer of an RSST request (320 bytes). */
typedef struct RecData {
  uint32_t value[4];
  char text[304];
} RecData;

/* An RSST request. The cache key is its 52-byte image: 0 at 0, limit at 4, value at 8, text at
   12, spare at 50. */
typedef struct RsstInput {
  RecData* recData; /* receives the answer */
  uint32_t limit;   /* its low 16 bits: the answer bytes the caller takes */
  uint32_t value;   /* sent */
  char text[38];    /* sent translated */
  char spare[2];    /* not sent */
} RsstInput;

/* Sends the RSST request (always with session flag 1; note the order of the arguments) and fills
   the input's RecData: with the host's code 0 the four numbers while the limit holds 4 bytes
   each, then the text (its first 47 bytes translated); 130 when the limit ends before a number,
   leaves nothing for the text or cuts it, or the text does not fit RecData. With the host's code
   481 its message text, translated and NUL-terminated, cut to the limit and RecData. */
KTXCREQ_API uint16_t AdeRSST(const char* server, uint32_t flags, const RsstInput* rsstInput);
KTXCREQ_API uint16_t VDERSST(const char* server, uint32_t flags, const RsstInput* rsstInput);

#ifdef __cplusplus
}

#include <string>

#include "request/services/host_commands/cmd_window_server.h"

/* The user's current library on the server of adecb->server: refresh 0 gives the one kept in the
   server's logon block (empty when none is known); otherwise the host is asked again (after
   signon) and the answer kept. 0; 133 no active entry, no sign-on yet, or a refused sign-on. A
   user without a current library gets an empty name. */
KTXCREQ_API uint16_t GetCurLib(ADECB* adecb, std::string& library, int refresh);

namespace merl::ui {
class Window;
class ComboBox;
}

/* ---- Threaded wrapper classes ----

   For client programs: each operation that runs a request runs it on a thread of its own, waits
   for it and keeps its code (getrc). A thread that cannot be started leaves 13 and sends nothing.
   Objects that hold a stream close it (on a thread) when they go; a second list on one HSRVFile
   or HSRVPart closes the stream of the first before it opens the new one. All but HSRVExecute
   call the classic Ade functions. `stamp` arguments are MemberStamp areas. */

/* Compiles at once (AdeBlockOpenCompile with these arguments). */
class KTXCREQ_API HSRVBldPgm {
 public:
  HSRVBldPgm(char* server, char* command, char* member, unsigned long options, long* value,
             int* indicator, int* logged, char* info);
  ~HSRVBldPgm();
  HSRVBldPgm(const HSRVBldPgm&) = delete;
  HSRVBldPgm& operator=(const HSRVBldPgm&) = delete;
  long getrc();

 private:
  long rc;
  ADECB* handle;
};

/* Runs a host command at once (VDEExecute with these arguments). */
class KTXCREQ_API HSRVExecute {
 public:
  HSRVExecute(char* server, char* command, char* second, unsigned long flags, long* value,
              int* indicator, int* logged);
  ~HSRVExecute();
  long getrc();

 private:
  long rc;
};

/* Opens a stream at once (AdeOpen); open() only marks it opened and gives the open's code. read
   and write before open give 133 and send nothing. */
class KTXCREQ_API HSRVReadWrite {
 public:
  HSRVReadWrite(char* server, char opcode, unsigned long flags, void* data);
  ~HSRVReadWrite();
  HSRVReadWrite(const HSRVReadWrite&) = delete;
  HSRVReadWrite& operator=(const HSRVReadWrite&) = delete;
  long open();
  long read(char* buffer, unsigned short length, unsigned short* outLength);
  long write(char* buffer, unsigned short length, unsigned short* outLength);
  long getrc();

 private:
  int opened;
  long rc;
  ADECB* handle;
};

/* Member lists (AdeOpenList, AdeOpenList2) read with read (AdeRead), and whole-member transfers
   (AdeGetFile, AdePutFile). */
class KTXCREQ_API HSRVFile {
 public:
  HSRVFile();
  ~HSRVFile();
  HSRVFile(const HSRVFile&) = delete;
  HSRVFile& operator=(const HSRVFile&) = delete;
  long list(char* server, char* selection, unsigned long options);
  long list(char* server, ADELIBIN* in);
  long read(char* buffer, unsigned short length, unsigned short* outLength);
  long get(char* server, char* member, char* localFile, unsigned long options, char* stamp);
  long put(char* server, char* localFile, char* member, unsigned long options, char* stamp);
  long getrc();

 private:
  long rc;
  ADECB* handle;
};

/* Project-manager lists (AdeOpenList, AdeOpenList2) and parts: get (AdeLibGetPart), put
   (AdeLibCheckInPart, run on the caller's thread). */
class KTXCREQ_API HSRVPart {
 public:
  HSRVPart();
  ~HSRVPart();
  HSRVPart(const HSRVPart&) = delete;
  HSRVPart& operator=(const HSRVPart&) = delete;
  long list(char* server, char* selection, unsigned long options);
  long list(char* server, ADELIBIN* in);
  long get(char* server, unsigned long flags, char* serverType, char* partText, char* out);
  long put(char* a, char* b, char* c, char* d);
  long getrc();

 private:
  long rc;
  ADECB* handle;
};

/* The active servers as a list of blank-separated names (AdeAlias of all servers), read once
   when made and again by refresh: the workstation's "LOCAL" with includeLocal; each name with
   pjmOnly 0; each name followed by "/PJM" with pjmEntries. Runs no thread. */
class KTXCREQ_API HSRVServers {
 public:
  HSRVServers(const int includeLocal, const int dropDownMarkers, const int pjmEntries,
              const int pjmOnly);
  /* The number of entries of AdeAlias's answer. */
  int refresh();
  /* The list; with marked each word as "<word> ". */
  std::string getAll(const int marked);
  /* The first server after the workstation at the latest refresh that had one. */
  std::string getFirst();
  /* 1 for "LOCAL" and for a word of the list (case-sensitive), else 0. */
  int isActive(const std::string& name);
  /* Adds "<>" (dropDownMarkers, pjmOnly 0), "</PJM>" (dropDownMarkers and pjmEntries) and
     "<word>" for each word; the number of words. */
  int loadDropDown(merl::ui::ComboBox* box);
  /* The number of words of the list. */
  int count();

 private:
  std::string list;
  std::string first;
  int includeLocal;
  int dropDownMarkers;
  int pjmEntries;
  int pjmOnly;
};

/* Opens the library-list window over `owner` (may be null), on the GUI thread of the back end in
   use, and returns once it closes; with a server name (may be null) that server is shown,
   its wanted list applied and loaded, before the user acts. Without a display the window closes
   at once. 0. */
extern "C" KTXCREQ_API int VDELibl(const char* server, merl::ui::Window* owner);

/* The kind of the configured server `name` (taken up to its first '/'): "*TCP" when the host-API
   library lists it among the TCP/IP servers, "*SNA" among the APPC ones, else "*MERL". */
KTXCREQ_API std::string WhichServer(const std::string& name);
#endif

#endif
