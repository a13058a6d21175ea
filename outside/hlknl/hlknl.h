/* HLKNL: the connectivity product's national-language library: code pages of CCSIDs, the
   workstation's code page, and conversion between code pages, by pair or through converters.
   Usable from C.
   Every call returns 0 on success or a CODEPAGE_ result (codepage_results.h); a failing call
   writes its text into `err` when that is an HLKSV handle (null: no text). */
#ifndef MERL_HLKNL_H
#define MERL_HLKNL_H

#include <stdint.h>

#include "outside/hlksv/hlksv.h"

#if defined(HLKNL_BUILD)
#define HLKNL_API __attribute__((visibility("default")))
#else
#define HLKNL_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The workstation's ANSI code page. Fails when the configured one is not a code page number. */
HLKNL_API int hlkNL_GetANSICodePage(uint32_t* codePage, HLK_ERR_HANDLE err);

/* The process's current code page. The workstation has one configured code page, so this is the
   ANSI code page, and fails as hlkNL_GetANSICodePage does. */
HLKNL_API int hlkNL_GetCodePage(uint32_t* codePage, HLK_ERR_HANDLE err);

/* The code page of a CCSID. */
HLKNL_API int hlkNL_CCSIDToCodePage(uint32_t ccsid, uint32_t* codePage, HLK_ERR_HANDLE err);

/* Converts sourceLength bytes at source from one code page to another into target (room for
   targetSize bytes). *sourceUsed and *targetUsed receive the bytes converted and written before
   the conversion ended; *resultLength the converted length on success. */
HLKNL_API int hlkNL_ConvertCodePages(uint32_t sourceCodePage, uint32_t targetCodePage,
                                     uint32_t sourceLength, uint32_t targetSize,
                                     const unsigned char* source, unsigned char* target,
                                     uint32_t* sourceUsed, uint32_t* targetUsed,
                                     uint32_t* resultLength, HLK_ERR_HANDLE err);

/* A converter from one code page to another, made by hlkNL_CreateConverter. It does not change
   once made, so any number of threads may convert through it at once. */
typedef struct HlkConverter* HLKNL_CONVERTER;

/* Makes a converter from sourceCodePage to targetCodePage into *converter; fails when either page
   is unknown or the pair cannot be converted.
   shiftInShiftOut: non-zero, the shift-out 0x0E and shift-in 0x0F of a mixed host code page are
   consumed from a source text in that page and supplied to a target text in it, so that
   double-byte runs convert; zero, text in a mixed host page is taken and given as single-byte
   only: a shift-out in the source, or a character that would need one in the target, cannot be
   converted. Other code pages convert the same either way.
   padLength bytes at pad (nothing when padLength is 0) are repeated over the room of the target
   after each converted text, as far as whole copies fit. */
HLKNL_API int hlkNL_CreateConverter(uint32_t sourceCodePage, uint32_t targetCodePage,
                                    HLKNL_CONVERTER* converter, HLK_ERR_HANDLE err,
                                    int shiftInShiftOut, uint32_t padLength,
                                    const unsigned char* pad);

/* Converts sourceLength bytes at source into target (room for targetLength bytes). On success
   *resultLength is the converted length and *errorCount 0. On failure *resultLength is the
   number of bytes written before the conversion stopped; for a source byte that cannot be
   converted *errorCount is 1 and *firstErrorIndex its offset, otherwise both are 0. */
HLKNL_API int hlkNL_Convert(HLKNL_CONVERTER converter, uint32_t sourceLength, uint32_t targetLength,
                            const unsigned char* source, unsigned char* target,
                            uint32_t* errorCount, uint32_t* firstErrorIndex, uint32_t* resultLength,
                            HLK_ERR_HANDLE err);

/* Frees a converter; null is refused. */
HLKNL_API int hlkNL_DeleteConverter(HLKNL_CONVERTER converter, HLK_ERR_HANDLE err);

/* Test hook: while code is non-zero, every conversion fails with it; 0 restores working. */
HLKNL_API void merl_test_force_convert_result(int code);

#ifdef __cplusplus
}
#endif

#endif
