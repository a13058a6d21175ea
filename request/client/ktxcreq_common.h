/* What every area of the client header request/ktxcreq.h shares: fixed-width integers, the
   export mark, and the records of connections (XCB), streams (ADECB) and channels, opaque to C. */
#ifndef MERL_KTXCREQ_COMMON_H
#define MERL_KTXCREQ_COMMON_H

#include <stdint.h>

#include "request/ktxcreq_api.h"

#ifdef __cplusplus
#include "common/active_server_table.h"
struct ADECB;
struct IpcChannel;
#else
typedef struct XCB XCB;
typedef struct ADECB ADECB;
typedef struct IpcChannel IpcChannel;
#endif

#endif
