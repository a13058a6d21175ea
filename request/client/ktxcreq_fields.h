/* Numeric fields, the attributes of workstation files and the file information block. One area
   of the client header request/ktxcreq.h. */
#ifndef MERL_KTXCREQ_FIELDS_H
#define MERL_KTXCREQ_FIELDS_H

#include "request/client/ktxcreq_common.h"

#ifdef __cplusplus
extern "C" {
#endif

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

#ifdef __cplusplus
}
#endif

#endif
