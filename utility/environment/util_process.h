#pragma once
// Starting workstation programs, the process bracket MERLProcess and the loaded-module test.

#include <cstdint>
#include <string>
#include <vector>

#include "utility/ktxutlpp_api.h"

// The programs that UtilStartProcess starts by value.
enum UtilProcesses : std::uint8_t {
  PROC_MERLSRV_SHUTDOWN = 0,  // MERLSRV SHUTDOWN
  PROC_KTXCSVRD = 1,
  PROC_GWQCTCP = 2,
  PROC_GWQEPW = 3,
  PROC_MERLSRV_LIBL = 4,  // MERLSRV LIBL
};

// Starts the command line "program arguments", as a user typed or configured it (split into
// words, no shell), in the directory MERLINIDIR/SYSTEM (see UtilGetIniDir), or $MERL_HOME/SYSTEM
// when no installation directory can be told, and does not wait for it.
// 0 started, else the errno value of the failure (for example ENOENT for a missing program or
// working directory).
KTXUTLPP_API int UtilStartProcess(const std::string& program, const std::string& arguments);

// As the form above, for arguments built from texts of documents, hosts or files: the program
// and each argument are one element of the argument vector, whatever blanks or quotes they hold.
KTXUTLPP_API int UtilStartProcess(const std::string& program,
                                  const std::vector<std::string>& arguments);

// Starts the program of that value; 0 without starting anything for a value outside 0 to 4.
KTXUTLPP_API int UtilStartProcess(UtilProcesses process);

extern "C" {
// As UtilStartProcess(commandLine, "").
KTXUTLPP_API int System(const char* commandLine);
}

// 1 when a module of that name is loaded in this process, else 0. The name may be a path, a
// file name ("libKTXUTLRC.so") or a library name ("KTXUTLRC", found as libNAME.so or NAME.so,
// also with a version suffix).
KTXUTLPP_API int isModuleLoaded(const char* module);

// Brackets a program's main function: construct it first, destroy it last.
class KTXUTLPP_API MERLProcess {
 public:
  MERLProcess();
  ~MERLProcess();
};
