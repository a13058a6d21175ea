/* HLKNL: the connectivity product's national-language library: code pages of CCSIDs, the
   workstation's code page, and conversion between code pages. Usable from C.
   Every call returns 0 on success or a CODEPAGE_ result (codepage_results.h); a failing call
   writes its text into `err` when that is an HLKSV handle (null: no text). */
#ifndef MERL_HLKNL_H
#define MERL_HLKNL_H

#include <stdint.h>

#include "platform/hlksv/hlksv.h"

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

/* Test hook: while code is non-zero, every conversion fails with it; 0 restores working. */
HLKNL_API void merl_test_force_convert_result(int code);

#ifdef __cplusplus
}
#endif

#endif
