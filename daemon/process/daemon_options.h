#pragma once
// The daemon's command line: two passes over the arguments that fill tcpDaemonConfig, run by the
// main thread one after the other before the listener and the window exist.
//
// An option starts with '-' or '/'; the letter after it (either case) names it and the rest is
// its value. Errors are shown with TcpShowError (type 1 unknown option, 3 incorrect syntax, 4
// incorrect port) with the whole argument as text1, and traced at level G.

// The first pass: restores the defaults (the server-name list emptied) and takes the trace
// options: T with g, f, l, d or a (trace levels; d and a also dump records) or o<seconds> (the
// TCP time-out), C with "+", "" or "-" (upper-case trace lines). Other arguments are passed over.
// 1 when every trace option was correct, 0 after an error.
int TcpProcessTraceArgs(int argc, char** argv);

// The second pass: every other option (A, B, N, P=, R, S=, U=, Y=, Z=), and the words STOP and
// EXIT (spelt with S or E as the letter), which ask the running daemon to quit and end this
// process with status 0. The word SERVER ends the pass at once with 1. An argument without
// prefix is an unknown option. 1 when every option was correct, 0 after an error.
int TcpProcessCmdLineArgs(int argc, char** argv);
