#pragma once
// The launcher KTXCMSGP: loads a tool library from the program's own directory and calls its
// entry point with the command line from the library name on.
//
//   KTXCMSGP [library [argument ...]]
//
// The entry point's family is chosen by the program's own name: under the name KTXCCL62 the
// libraries KTXCCL62, KTXCPCOM, KTXCPCNT and KTXCRMBA, whose entry point is CCL62MAIN; under any
// other name KTXCACK, KTXCAKPC, KTXCAKNT and KTXCAKRU, whose entry point is CACKMAIN. The library
// is named by one of its family's names (or that name's file name, lib<NAME>.so or <NAME>.so),
// without case; any other name, and any path, is refused. The entry point is called with the
// argument count less one and the arguments from the library name on (without a library
// argument: the count and the arguments as they are). Entry points are
// `extern "C" int NAME(int, char**)`; their result is not used.

// Runs the launcher on the program's arguments: 0 once the entry point was called. Without
// arguments under a name that is no tool library, the usage goes to standard error; a refused
// library name, a library that is not found or does not load (with the files looked for, or the
// loader's reason), a folder that cannot be made current and a missing entry point are each
// reported there in one line. Each of these gives 1.
int launch(int argc, char** argv);
