#pragma once
// The daemon program's life cycle: start, single instance, the window's message loop and stop,
// and the publishing of the window's handle, through which other processes reach the daemon
// (daemon_quit.h).
//
// Two modes, chosen by the first argument: normal mode (the one daemon of the workstation, with
// listener and tray icon, published as "/SHAREMEM/MERLDaemon/Unique") and one-server mode
// ("/SERVER NAME": no listener, no tray icon, published as "/SHAREMEM/MERLDaemon/NAME"). The
// first argument "/QUIT", "/STOP" or "/EXIT" (any case) asks the normal daemon to end.

// Runs the daemon: the start steps, the message loop on the calling (main) thread and the stop.
// Returns the exit status: 0 after a normal stop, a stop request passed on, or a daemon of the
// same kind found running; -1 when a start step failed (the folder of named objects, checked
// first, among them: its fault is written to standard error). Why a start step failed goes to the
// run-time library's error log too. A normal daemon that cannot listen on its port says so
// (standard error, trace, error log) and serves on without a listener. The stop words STOP and
// EXIT among the options end the process at once with 0.
int TcpDaemonMain(int argc, char** argv);

// Publishes daemonWindow's handle in its handle block (named after the window's server name,
// "Unique" when it has none) unless such a block exists. 0 when there is no usable window, else 1.
int TcpPublishWindowHandle();

// Shuts down every server of the server-name list, one after the other, and empties the list.
void TcpEndServers();
