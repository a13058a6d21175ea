/* The APPC conversation library GWQCVCC9.
 *
 * No SNA stack exists on this workstation: each conversation is carried over its own TCP
 * connection to the partner system's APPC port, one record per frame (common/appc_frames.h). The
 * partner is looked up in $MERL_HOME/hosts before DNS, like the TCP/IP library does. Return codes
 * are merl::appc::AppcCode values; 0 is success. Loaded by name; usable from C.
 *
 * A child made by fork() has none of its parent's conversations: the library closes their
 * connections in the child without ending them, and their ids are unknown there.
 */
#ifndef MERL_GWQCVCC9_H
#define MERL_GWQCVCC9_H

#include <stdint.h>

/* Tests only: when the environment variable GWQCVCC9_TRACE names a file, every call appends one
 * line "NAME RESULT" to it. */
#define GWQCVCC_TRACE_VARIABLE "GWQCVCC9_TRACE"

#ifdef __cplusplus
extern "C" {
#endif

#define GWQCVCC_API __attribute__((visibility("default")))

/* Starts a conversation with transaction program `tpName` on `partner` and waits for the
 * partner's answer. *conversationId is set even when the start fails, so that
 * CvccGetSenseData can tell why. The options and the local name are passed on unexamined. */
GWQCVCC_API int CvccInitConv(const char* tpName, const char* partner, const char* localName,
                             const char* mode, int32_t option1, int32_t option2, int32_t option3,
                             const char* userId, const char* password, uint32_t* conversationId);
/* Reads the next record, or the next part of one: when the rest of the record does not fit in
 * `size` bytes, `size` bytes are read and the result is 21 (more data). *got receives the count;
 * *status and *requestToSend are set to 0. */
GWQCVCC_API int CvccReadConv(uint32_t conversationId, unsigned char* buffer, uint32_t size,
                             int32_t fill, uint32_t* got, int32_t* status, int32_t* requestToSend);
/* Sends one record; `flag` 1 completes what the caller sends before it receives. */
GWQCVCC_API int CvccWriteConv(uint32_t conversationId, const unsigned char* buffer, uint32_t length,
                              char flag, int32_t reserved);
/* Ends the conversation and forgets it. */
GWQCVCC_API int CvccTermConv(uint32_t conversationId);
/* A buffer of `size` bytes, or null; freed only by CvccFreeCpicBuffer. */
GWQCVCC_API unsigned char* CvccGetCpicBuffer(uint32_t size);
GWQCVCC_API void CvccFreeCpicBuffer(unsigned char* buffer);
/* The longest wait of the conversation's calls, in milliseconds (0: the default, ten minutes). */
GWQCVCC_API int CvccSetMaxWaitTime(uint32_t conversationId, uint32_t milliseconds);
/* The sense data of the conversation's last refusal. */
GWQCVCC_API int CvccGetSenseData(uint32_t conversationId, uint32_t* sense);
/* Records side information for a destination name; 28 until CvccStartAppc has been called in
 * this process. */
GWQCVCC_API int CvccSetServiceSideInfo(const char* name, const char* info);
/* Starts the APPC subsystem of this process. */
GWQCVCC_API int CvccStartAppc(void);

typedef int (*CvccInitConvFn)(const char*, const char*, const char*, const char*, int32_t, int32_t,
                              int32_t, const char*, const char*, uint32_t*);
typedef int (*CvccReadConvFn)(uint32_t, unsigned char*, uint32_t, int32_t, uint32_t*, int32_t*,
                              int32_t*);
typedef int (*CvccWriteConvFn)(uint32_t, const unsigned char*, uint32_t, char, int32_t);
typedef int (*CvccTermConvFn)(uint32_t);
typedef unsigned char* (*CvccGetCpicBufferFn)(uint32_t);
typedef void (*CvccFreeCpicBufferFn)(unsigned char*);
typedef int (*CvccSetMaxWaitTimeFn)(uint32_t, uint32_t);
typedef int (*CvccGetSenseDataFn)(uint32_t, uint32_t*);
typedef int (*CvccSetServiceSideInfoFn)(const char*, const char*);
typedef int (*CvccStartAppcFn)(void);

#ifdef __cplusplus
}
#endif

#endif
