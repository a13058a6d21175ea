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

// Runs the launcher on the program's arguments. A refused library name is reported on standard
// error and gives 1; otherwise it prints nothing and gives 0, whatever fails.
int launch(int argc, char** argv);
