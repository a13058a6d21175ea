#pragma once
// The session of a host server: every request function acquires it before it sends a request and
// gives it back in its teardown, so that the requests of all threads and processes of the
// workstation for one server take turns.
//
//   - A server whose host job is connected to the daemon (classic path) is reached through its
//     IPC channel: holding the session is holding the channel's client end, which the channel
//     lets one client have at a time. It is given back with IpcClose.
//   - A daemon-served server (its XCB has daemonConnected set) has no channel here: holding the
//     session is holding the `busy` byte of its XCB in the shared active-server table. The byte
//     is taken with one compare-and-swap, and the holder's process id is kept in the XCB's
//     `busyHolder`, so that a waiter that finds the holder gone (killed, crashed) takes the
//     session over instead of waiting in vain. It is given back with releaseDaemonSession.

#include <cstdint>
#include <functional>

#include "platform/ktxcglob/ipc_channel.h"
#include "request/ktxcreq.h"

struct XCB;

// Acquires the session of `server` (the alias, NUL-terminated). Of `flags` only bit 0 counts: set,
// a server in use answers 20 at once instead of being waited for.
//
// Classic path: the busy probe of the channel first when bit 0 is set, then the client end
// opened (waiting while another client holds it, as the channel does) and stored in *channel,
// also when the open failed (null). Daemon path: the busy byte taken; while another holder has
// it, up to 20,000 pauses of 100 ms and a test after each; *channel is not touched.
//
// 0 acquired; 20 in use (bit 0 set); 21 the server is configured but not active; 32751 it is
// neither active nor configured (also a null or empty name); -300 (0xFED4) the channel could not
// be opened or probed, the server stayed in use through the whole wait, or the shared table
// could not be locked. Safe on any thread; a classic channel holds its server until it is closed.
// (Exported; declared in request/ktxcreq.h as well.)
extern "C" std::uint16_t AdeAcquireSession(const char* server, std::uint32_t flags,
                                           IpcChannel** channel);

namespace merl::request {

// Why a server that has no entry in the active-server table cannot be asked: 21 when it is
// configured, 32751 when it is not.
std::uint16_t notActive(const char* server);

// Gives a daemon-served server's session back: clears `busyHolder` and then `busy` of the XCB (an
// entry's XCB reached under the table's lock; null is ignored). Every teardown that clears the
// busy byte does it through this function.
void releaseDaemonSession(XCB* xcb);

// releaseDaemonSession on the entry of `server` under the table's lock, when the server is active
// and daemon-served; `also` runs on the entry first.
void releaseDaemonSessionOf(const char* server, const std::function<void(XCB&)>& also = {});

}  // namespace merl::request
