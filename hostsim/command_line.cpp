#include "hostsim/command_line.h"

#include <arpa/inet.h>

#include "hostsim/parse_number.h"

namespace merl::hostsim {
namespace {

bool parseInt(const std::string& s, long min, long max, long& out) {
  auto n = parseNumber(s, static_cast<unsigned long>(max));
  if (!n || static_cast<long>(*n) < min || (s.size() > 1 && s[0] == '0' && s[1] == 'x'))
    return false;
  out = static_cast<long>(*n);
  return true;
}

}  // namespace

const char* usageText() {
  return R"(Usage: hostsim --listen ADDRESS --port-offset N --data DIR [--user NAME:PASSWORD]...
               [--ccsid N] [--log FILE]
       hostsim --help

A simulated ZR/600 host for tests and the main job. It serves, on ADDRESS (an IPv4 address,
e.g. 127.0.0.1), each host server on its standard port plus N:
  sign-on server          8476 + N   (attributes, password change)
  central server          8470 + N   (sign-on, attributes, conversion tables)
  remote-command server   8475 + N   (sign-on, attributes, host commands, program calls)
  DDM server               446 + N   (DDM data streams: EXCSAT, ACCSEC and SECCHK sign on;
                                      remote commands; record files opened, read, written,
                                      locked and committed in the record dialect of
                                      common/ddm_record_dialect.h; each connection is a job
                                      QDDMSRVR of user QUSER, found by QUSRJOBI by that name)
  APPC port               8490 + N   (APPC conversations; transaction program GWQCROCW runs
                                      host commands and program calls; its fault rules say
                                      server=appc, name the functions 0x400, 0x1301, 0x1403
                                      as request=, and take "omit=0x400B", "data-length=N";
                                      transaction program GWQCDDMW is the DDM server, signed
                                      on by the allocation, one DSS or segment a record)

When every server listens it prints the line "hostsim ready" on standard output. SIGTERM or
SIGINT ends it cleanly (exit status 0).

Options:
  --listen ADDRESS         the address to listen on
  --port-offset N          added to every standard port (0 to 57000; below 578 the DDM
                           port needs privileges)
  --data DIR               the host's data directory; created when missing, and an empty one
                           starts an empty host (with its system libraries QSYS, QSYS2, QHLPSYS,
                           QUSRSYS, QGPL, QTEMP). It holds:
                             host.conf        "ccsid N", "version 0x00VVRRMM" (7.3.0: 0x00070300)
                             users/NAME       "password P", "expired yes", "ccsid N",
                                              "curlib LIB", "liblist LIB LIB ..."
                             libraries/NAME/  one directory per library
                             libraries/LIB/FILE/  a database file: file.conf ("record-length N",
                                              "key OFFSET LENGTH unique|duplicates") and
                                              records (per record number a state byte, 1 for
                                              a record, then the record); without file.conf
                                              a source file: each file NAME.TYPE in it a
                                              member, one record a line ("SSSSSSDDDDDD"
                                              sequence number and date first, or data alone),
                                              and source.conf: "rcdlen N", "text ...",
                                              "member NAME text ..."
                             faults           failures to show, one rule per line, e.g.
                                              "server=remote-command user=ALICE refuse=3/13",
                                              "server=central drop-after=2 times=1",
                                              "request=0x1003 delay-ms=200", "truncate=10",
                                              "shorten=30" (send a shorter, self-consistent record),
                                              "request=0x7001 return-code=5" (the reply's code);
                                              DDM rules say server=ddm and name a command's
                                              code point as request=: "refuse=8/14" (the
                                              SECCHK severity and code), "omit=0x115A" (leave a
                                              code point out of the reply), "value=0x1440:4"
                                              (send 4 for a 2-byte value; 0x1440: the level
                                              after it), drop-after, delay-ms, truncate, shorten
                           Password changes, new libraries, committed record changes and
                           changed members are written back to it.
  --user NAME:PASSWORD     a user for this run (repeatable); replaces the password of a user of
                           the data directory
  --ccsid N                the system CCSID (default: host.conf's, else 37)
  --log FILE               append what the host receives and does to FILE (passwords are never
                           logged)
  --help                   this text

Beside it, GWQCREDI SYSTEM ADDRESS PORT stands in for the workstation's local DDM redirector
(hosts older than 4.2.0): it signs on to SYSTEM's DDM server with the credential mapping named
SYSTEM, then calls back ADDRESS (127.0.0.1 for 0.0.0.0) on PORT and relays both ways.

Exit status: 0 after SIGTERM, 2 for wrong arguments, 3 when a port is in use, 1 otherwise.
)";
}

CommandLine parseCommandLine(const std::vector<std::string>& args) {
  CommandLine cl;
  bool listen = false, offset = false, data = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      cl.help = true;
      return cl;
    }
    if (i + 1 >= args.size()) {
      cl.error = a.rfind("--", 0) == 0 ? a + " needs a value" : "unexpected argument '" + a + "'";
      return cl;
    }
    const std::string& v = args[++i];
    long n = 0;
    if (a == "--listen") {
      in_addr addr{};
      if (inet_pton(AF_INET, v.c_str(), &addr) != 1) {
        cl.error = "--listen: '" + v + "' is not an IPv4 address";
        return cl;
      }
      cl.options.address = v;
      listen = true;
    } else if (a == "--port-offset") {
      if (!parseInt(v, 0, 57000, n)) {
        cl.error = "--port-offset: '" + v + "' is not a number from 0 to 57000";
        return cl;
      }
      cl.options.portOffset = static_cast<int>(n);
      offset = true;
    } else if (a == "--data") {
      if (v.empty()) {
        cl.error = "--data needs a directory";
        return cl;
      }
      cl.options.dataDir = v;
      data = true;
    } else if (a == "--user") {
      auto colon = v.find(':');
      if (colon == std::string::npos || colon == 0) {
        cl.error = "--user: '" + v + "' is not NAME:PASSWORD";
        return cl;
      }
      cl.options.users.emplace_back(v.substr(0, colon), v.substr(colon + 1));
    } else if (a == "--ccsid") {
      if (!parseInt(v, 1, 65535, n) || iconvNameOf(static_cast<std::uint32_t>(n)) == nullptr) {
        cl.error = "--ccsid: '" + v + "' is not a CCSID this host supports";
        return cl;
      }
      cl.options.ccsid = static_cast<std::uint16_t>(n);
    } else if (a == "--log") {
      cl.options.logFile = v;
    } else {
      cl.error = "unknown option '" + a + "'";
      return cl;
    }
  }
  if (!listen || !offset || !data) {
    cl.error = "--listen, --port-offset and --data are required";
  }
  return cl;
}

}  // namespace merl::hostsim
