#pragma once
// The monitor of configured servers: one pass on the main thread at start, then a pass every
// 500 ms on a thread of its own for the life of the process. The passes do nothing yet.

// One pass.
void TcpMonitorServers();
// The monitor thread's body; it never returns.
void TcpMonitorThread();
