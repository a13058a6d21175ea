/* The TCP/IP conversation library GWQCTCP9: conversations with host systems over real sockets.
 *
 * A system name is looked up in $MERL_HOME/hosts ("NAME ADDRESS [PORT-OFFSET]", the offset added
 * to the requested port) before DNS. Socket handles are descriptors, -1 when there is none. Every
 * wait is bounded (ten minutes); its expiry is GWQCTCP_TIMED_OUT. Loaded by name; usable from C.
 */
#ifndef MERL_GWQCTCP9_H
#define MERL_GWQCTCP9_H

#include <stdint.h>

/* Results; 0 is success. */
#define GWQCTCP_OK 0
#define GWQCTCP_INVALID 22 /* bad socket or argument, or another failed call */
#define GWQCTCP_NETWORK_DOWN 1050
#define GWQCTCP_NET_UNREACHABLE 1051
#define GWQCTCP_NETWORK_RESET 1052
#define GWQCTCP_ABORTED 1053     /* the connection was aborted on this side */
#define GWQCTCP_PEER_CLOSED 1054 /* the peer closed or reset the connection */
#define GWQCTCP_TIMED_OUT 1060
#define GWQCTCP_REFUSED 1061
#define GWQCTCP_HOST_DOWN 1064
#define GWQCTCP_HOST_UNREACHABLE 1065
#define GWQCTCP_HOST_NOT_FOUND 2001 /* the system name resolves to no address */

/* Tests only: when the environment variable GWQCTCP9_BUFFER_LIMIT holds a number, buffers larger
 * than that many bytes are refused (CvccGetBufferTCP returns null). */
#define GWQCTCP_BUFFER_LIMIT_VARIABLE "GWQCTCP9_BUFFER_LIMIT"

#ifdef __cplusplus
extern "C" {
#endif

#define GWQCTCP_API __attribute__((visibility("default")))

/* Connects to `host` on `port` (plus the hosts file's offset); *socket receives the handle. */
GWQCTCP_API int CvccInitConvTCP(const char* host, int32_t* socket, uint16_t port);
/* Reads what has arrived, at least one byte and at most `size`, into `buffer`; *got receives the
 * count. The peer's close is GWQCTCP_PEER_CLOSED. */
GWQCTCP_API int CvccReadConvTCP(int32_t socket, unsigned char* buffer, uint32_t size,
                                uint32_t* got);
/* Writes all `length` bytes. */
GWQCTCP_API int CvccWriteConvTCP(int32_t socket, const unsigned char* buffer, uint32_t length);
/* Ends the conversation: shuts both sockets down, closes them and sets them to -1. */
GWQCTCP_API int CvccTermConvTCP(int32_t* socket, int32_t* listenSocket);
/* Closes both sockets at once and sets them to -1. */
GWQCTCP_API int CvccCloseSocketTCP(int32_t* socket, int32_t* listenSocket);
/* A buffer of `size` bytes for the conversation calls, or null; freed only by CvccFreeBufferTCP. */
GWQCTCP_API unsigned char* CvccGetBufferTCP(uint32_t size);
GWQCTCP_API void CvccFreeBufferTCP(unsigned char* buffer);
/* Waits for one connection on *listenSocket; *socket receives it. */
GWQCTCP_API int CvccAcceptConvTCP(int32_t* listenSocket, int32_t* socket);
/* Listens on `address` (empty: every local address) and `port`; *listenSocket receives it. */
GWQCTCP_API int CvccReadyToAcceptConvTCP(const char* address, int32_t* listenSocket,
                                         const char* port);

typedef int (*CvccInitConvTCPFn)(const char*, int32_t*, uint16_t);
typedef int (*CvccReadConvTCPFn)(int32_t, unsigned char*, uint32_t, uint32_t*);
typedef int (*CvccWriteConvTCPFn)(int32_t, const unsigned char*, uint32_t);
typedef int (*CvccTermConvTCPFn)(int32_t*, int32_t*);
typedef int (*CvccCloseSocketTCPFn)(int32_t*, int32_t*);
typedef unsigned char* (*CvccGetBufferTCPFn)(uint32_t);
typedef void (*CvccFreeBufferTCPFn)(unsigned char*);
typedef int (*CvccAcceptConvTCPFn)(int32_t*, int32_t*);
typedef int (*CvccReadyToAcceptConvTCPFn)(const char*, int32_t*, const char*);

#ifdef __cplusplus
}
#endif

#endif
