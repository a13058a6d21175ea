/* Text translation between workstation and host text on both paths, and the converters of code
   pages. One area of the client header request/ktxcreq.h. */
#ifndef MERL_KTXCREQ_TRANSLATION_H
#define MERL_KTXCREQ_TRANSLATION_H

#include "request/client/ktxcreq_common.h"
#include "platform/cvt/converter_record.h"

#ifdef __cplusplus
extern "C" {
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

#ifdef __cplusplus
}
#endif

#endif
