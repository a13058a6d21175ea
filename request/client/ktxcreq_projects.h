/* The host's project manager: list opens, project and group queries, and parts. One area of the
   client header request/ktxcreq.h. */
#ifndef MERL_KTXCREQ_PROJECTS_H
#define MERL_KTXCREQ_PROJECTS_H

#include "request/client/ktxcreq_common.h"
#include "request/client/ktxcreq_streams.h"

#ifdef __cplusplus
extern "C" {
#endif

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

#ifdef __cplusplus
}
#endif

#endif
