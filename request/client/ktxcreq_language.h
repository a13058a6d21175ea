/* The language services: questions about host objects answered into fixed records. One area of
   the client header request/ktxcreq.h. */
#ifndef MERL_KTXCREQ_LANGUAGE_H
#define MERL_KTXCREQ_LANGUAGE_H

#include "request/client/ktxcreq_common.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Language services ----

   Questions the programmer's tools ask about host objects, each one request to the server and
   its answer decoded into a fixed record the caller provides. Flags (u32): the low byte goes to
   the session (bit 0: answer 20 instead of waiting for a busy server); 0x10 answers from the
   shadow-file cache where an operation keeps one (object check, edit word, device file
   information, RSST), asking the host only for a key it does not know yet; 0x80 with it asks the
   host anyway and renews the kept answer. Only an answer with code 0 is kept.

   Each VDE variant takes the daemon for a daemon-served server, else runs the Ade function. Codes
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
   answered in the older form on the classic variant: names and numbers only, the text stays zero.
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
#endif

#endif
