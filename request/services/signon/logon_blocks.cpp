#include "request/services/signon/logon_blocks.h"

#include "platform/base/wiped_at_exit.h"
#include "request/client/ktxcreq_daemon.h"

namespace merl::request {
namespace {

// After its password is wiped, a block at the end of the process is freed.
void freeBlock(void* block) { VDEFreeNamedSharedMem(block); }

}  // namespace

bool recordLogonBlock(char* block) { return recordWipedBytes(block, kLogonFieldLength, freeBlock); }

void passwordWritten(char* block) { wipedBytesWritten(block, kLogonFieldLength); }

void wipeLogonBlocks() { wipeAllRecordedBytes(); }

}  // namespace merl::request
