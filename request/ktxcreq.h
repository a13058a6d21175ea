/* The request library libktxcreq.so: requests to host servers for the daemon, the editor
   extension, the console program and client programs. Usable from C.

   Return codes are 16-bit: 0 success, otherwise the code of the failure as each function
   describes. Connection records (XCB) are those of the active-server table. */
#ifndef MERL_KTXCREQ_H
#define MERL_KTXCREQ_H

#include "request/client/ktxcreq_translation.h"
#include "request/client/ktxcreq_fields.h"
#include "request/client/ktxcreq_streams.h"
#include "request/client/ktxcreq_projects.h"
#include "request/client/ktxcreq_daemon.h"
#include "request/client/ktxcreq_host_apis.h"
#include "request/client/ktxcreq_members.h"
#include "request/client/ktxcreq_library_list.h"
#include "request/client/ktxcreq_servers.h"
#include "request/client/ktxcreq_commands.h"
#include "request/client/ktxcreq_language.h"
#include "request/client/ktxcreq_classes.h"

#endif
