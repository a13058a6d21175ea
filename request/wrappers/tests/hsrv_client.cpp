// A client program of the wrapper classes, built against ktxcreq.h and libktxcreq.so alone:
//
//   hsrv_client SERVER LOCALFILE
//
// gets MYLIB/QTXTSRC(ALPHA) into LOCALFILE, lists MYLIB/QTXTSRC, writes MYLIB/QTXTSRC(CLIENT)
// through a put stream and compiles MYLIB/QTXTSRC(PROG), saying one line for each: "get RC",
// "list RC NAME...", "write RC" and "compile RC MEMBER".

#include <cstring>
#include <iostream>
#include <string>

#include "request/ktxcreq.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: hsrv_client SERVER LOCALFILE\n";
    return 2;
  }
  char* server = argv[1];
  {
    HSRVFile file;
    char member[] = "MYLIB/QTXTSRC(ALPHA)";
    std::cout << "get " << file.get(server, member, argv[2], 0x400, nullptr) << std::endl;
  }
  {
    HSRVFile file;
    char selection[] = "MYLIB/QTXTSRC(*ALL)";
    std::string names;
    long rc = file.list(server, selection, 0);
    char record[512];
    unsigned short length = 0;
    while (rc == 0 && file.read(record, sizeof record, &length) == 0) {
      const std::string entry(record, length);
      names += " " + entry.substr(0, entry.find(' '));
    }
    std::cout << "list " << rc << names << std::endl;
  }
  {
    char member[] = "MYLIB/QTXTSRC(CLIENT)";
    HSRVReadWrite stream(server, 13, 0, member);
    long rc = stream.open();
    char text[] = "from the client";
    unsigned short written = 0;
    if (rc == 0) rc = stream.write(text, static_cast<unsigned short>(std::strlen(text)), &written);
    std::cout << "write " << rc << std::endl;
  }
  char command[] = "SIMCOMPILE SRCMBR(MYLIB/QTXTSRC(PROG)) PGM(MYLIB/PROG) OPTION(*EVENTF)";
  char member[256] = "MYLIB/PROG";
  long value = 0;
  int indicator = 0;
  HSRVBldPgm compile(server, command, member, 0x2000, &value, &indicator, nullptr, nullptr);
  std::cout << "compile " << compile.getrc() << " " << member << std::endl;
  return 0;
}
