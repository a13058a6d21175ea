/* The run-time library's conversion and logging exports: text to and from host CCSIDs, pure
   double-byte text, the workstation CCSID, zoned and packed decimal fields, byte order, and a
   line in the error log. Usable from C and C++.

   Text arguments are converted in place. Results: 0 on success; 7 when a converted field or
   string does not fit (the caller's data unchanged); 11 when pure double-byte text does not
   convert to the expected form; 8 for a pair of code pages without conversion; 18 when a
   conversion fails (no conversion library, a byte that cannot be converted, an unknown CCSID);
   9 for a bad sign in a zoned or packed field; 3 for anything else, among it null pointers and
   negative lengths (logged). Safe to call from several threads at once. */
#ifndef MERL_CONVERSION_EXPORTS_H
#define MERL_CONVERSION_EXPORTS_H

#include <stdint.h>

#include "runtime/host/api/wvcc_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A blank-padded field of `length` bytes (its text ends at its first zero byte) converted from
   the workstation code page to the CCSID, padded with the host blank 0x40, or back, padded with
   0x20. A result longer than the field loses its trailing blanks to fit, or gives 7. An empty
   text or a length of 0 leaves the field as it is. */
GWQCWVC9_API int WVCR_Convert_BPString_To_Ccsid(char* field, int length, U2 ccsid);
GWQCWVC9_API int WVCR_Convert_BPString_From_Ccsid(char* field, int length, U2 ccsid);

/* A zero-terminated string in a buffer of `bufferSize` bytes converted to or from the CCSID;
   7 when the buffer holds no terminating zero or the result and its zero do not fit. */
GWQCWVC9_API int WVCR_Convert_String_To_Ccsid(char* string, int bufferSize, U2 ccsid);
GWQCWVC9_API int WVCR_Convert_String_From_Ccsid(char* string, int bufferSize, U2 ccsid);

/* `length` bytes of double-byte characters without shift bytes, converted to or from a host
   double-byte CCSID; the result has the same length. */
GWQCWVC9_API int WVCR_Ascii_Pure_DBCS_To_Ebcdic_Ccsid(char* data, int length, U2 ccsid);
GWQCWVC9_API int WVCR_Ascii_Pure_DBCS_From_Ebcdic_Ccsid(char* data, int length, U2 ccsid);

GWQCWVC9_API int WVCR_Get_Workstation_Ccsid(U2* ccsid);

/* Decimal fields of `length` bytes between host form (Ebcdic) and workstation form (Ascii). A
   length of 0 or less leaves the field as it is. */
GWQCWVC9_API int WVCR_To_Zoned_Ascii(unsigned char* field, int length);
GWQCWVC9_API int WVCR_To_Zoned_Ebcdic(unsigned char* field, int length);
GWQCWVC9_API int WVCR_To_Packed_Ascii(unsigned char* field, int length);
GWQCWVC9_API int WVCR_To_Packed_Ebcdic(unsigned char* field, int length);

/* The value with its bytes in reverse order; the 16-bit signed form sign-extends, the unsigned
   one zero-extends. */
GWQCWVC9_API int WVCR_Swap_S4_Bytes(int32_t value);
GWQCWVC9_API int WVCR_Swap_U4_Bytes(U4 value);
GWQCWVC9_API int WVCR_Swap_S2_Bytes(int16_t value);
GWQCWVC9_API int WVCR_Swap_U2_Bytes(U2 value);
/* The 4 or 8 bytes at source written in reverse order to target: 0, or 3 for a null pointer. */
GWQCWVC9_API int WVCR_Swap_Float4_Bytes(const void* source, void* target);
GWQCWVC9_API int WVCR_Swap_Float8_Bytes(const void* source, void* target);

/* Writes the text as one line of the error log: 0, or 3 for a null pointer. */
GWQCWVC9_API int WVCR_Log_Error_Message(char* text);

#ifdef __cplusplus
}
#endif

#endif
