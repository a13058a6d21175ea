/* HLKSV: error handles of the connectivity product's national-language library (HLKNL).
   A handle passed to an HLKNL call receives the text of that call's failure. Usable from C. */
#ifndef MERL_HLKSV_H
#define MERL_HLKSV_H

#include <stdint.h>

#if defined(HLKSV_BUILD)
#define HLKSV_API __attribute__((visibility("default")))
#else
#define HLKSV_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct HlkErrRecord* HLK_ERR_HANDLE;

/* Creates a handle without text. Returns 0, or non-zero with *handle null when none can be made. */
HLKSV_API int hlkSV_CreateErrHandle(HLK_ERR_HANDLE* handle);

/* Copies the handle's text (no terminating zero) into text[0..size) and stores the text's full
   length in *length. Returns 0 when a text is available, non-zero when there is none or an
   argument is null. */
HLKSV_API int hlkSV_GetErrText(HLK_ERR_HANDLE handle, char* text, uint32_t size, uint32_t* length);

/* Frees the handle; null is ignored. */
HLKSV_API void hlkSV_DeleteErrHandle(HLK_ERR_HANDLE handle);

#ifdef __cplusplus
}
#endif

#endif
