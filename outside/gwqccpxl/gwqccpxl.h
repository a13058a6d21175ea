/* GWQCCPXL: the run-time's own code-page conversion library. Usable from C.
   Every call returns 0 on success or a CODEPAGE_ result (codepage_results.h). */
#ifndef MERL_GWQCCPXL_H
#define MERL_GWQCCPXL_H

#include <stdint.h>

#if defined(GWQCCPXL_BUILD)
#define GWQCCPXL_API __attribute__((visibility("default")))
#else
#define GWQCCPXL_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The code page of a CCSID. */
GWQCCPXL_API int GWQCXL_Ccsid_To_CodePage(uint32_t ccsid, uint32_t* codePage);

/* Converts sourceLength bytes at source from one code page to another into target (room for
   targetSize bytes). *sourceUsed and *targetUsed receive the bytes converted and written before
   the conversion ended; *resultLength the converted length on success. */
GWQCCPXL_API int GWQCXL_Convert(uint32_t sourceCodePage, uint32_t targetCodePage,
                                const unsigned char* source, unsigned char* target,
                                uint32_t sourceLength, uint32_t targetSize, uint32_t* sourceUsed,
                                uint32_t* targetUsed, uint32_t* resultLength);

/* Converts length bytes at text over themselves, and returns 0, when the pair converts byte for
   byte, no two bytes to one and no byte but zero to zero. Returns CODEPAGE_INVALID_INPUT, the
   text as it was, when it holds a byte without conversion, and CODEPAGE_NO_TABLE, the text
   untouched, for any other pair: GWQCXL_Convert converts those, or says why not. */
GWQCCPXL_API int GWQCXL_Convert_Over_Itself(uint32_t sourceCodePage, uint32_t targetCodePage,
                                            unsigned char* text, uint32_t length);

/* Test hook: while code is non-zero, every conversion fails with it; 0 restores working. */
GWQCCPXL_API void merl_test_force_convert_result(int code);

#ifdef __cplusplus
}
#endif

#endif
