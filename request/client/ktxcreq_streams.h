/* The block queue, streams from open to close, compiles and syntax checks, put streams, and
   sessions and replies for libraries that send requests of their own. One area of the client
   header request/ktxcreq.h. */
#ifndef MERL_KTXCREQ_STREAMS_H
#define MERL_KTXCREQ_STREAMS_H

#include "request/client/ktxcreq_common.h"

#ifdef __cplusplus
extern "C" {
#endif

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
   (reply length 0). A failed open hands out no stream. Classic variant only. */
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
   closed (AdeClosePut, AdeClose, or VDEClose on the daemon variant): a stream freed without its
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

#ifdef __cplusplus
}
#endif

#endif
