#include "hostsim/host/command_line.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string_view>

#include "hostsim/base/parse_number.h"

namespace merl::hostsim {
namespace {

bool parseInt(const std::string& s, long min, long max, long& out) {
  auto n = parseNumber(s, static_cast<unsigned long>(max));
  if (!n || static_cast<long>(*n) < min || (s.size() > 1 && s[0] == '0' && s[1] == 'x'))
    return false;
  out = static_cast<long>(*n);
  return true;
}

// A CCSID a job may run with: one the host converts, or 65535.
bool validJobCcsid(const std::string& s, long& out) {
  return parseInt(s, 1, 65535, out) &&
         (out == kCcsidHex || iconvNameOf(static_cast<std::uint32_t>(out)) != nullptr);
}

// The lines of a records file, each without its line end ("\n" or "\r\n"); false when it cannot
// be read.
bool readRecords(const std::string& file, std::vector<std::string>& records) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    records.push_back(std::move(line));
  }
  return !in.bad();
}

// The options that take a value, sorted: any other "--" word is unknown, whatever follows it.
constexpr std::string_view kValueOptions[] = {
    "--ccsid",   "--daemon",  "--data",          "--feedback",  "--job-ccsid", "--job-user",
    "--listen",  "--log",     "--merl-password", "--merl-user", "--notify",    "--port-offset",
    "--records", "--release", "--strmerl",       "--user"};
static_assert(std::ranges::is_sorted(kValueOptions));

}  // namespace

const char* usageText() {
  return R"(Usage: hostsim --listen ADDRESS --port-offset N --data DIR [--user NAME:PASSWORD]...
               [--ccsid N] [--log FILE] [--daemon ADDRESS:PORT]
       hostsim --strmerl NAME[:USER[:CCSID]]... --daemon ADDRESS:PORT [--job-user USER]
               [--release V.R.M] [--job-ccsid N] [--interactive] [--merl-user USER]
               [--merl-password PASSWORD] [the options above]
       hostsim --feedback ALIAS --daemon ADDRESS:PORT [--notify Y|N] [--records FILE]
               [--job-ccsid N] [the job options above]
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
  --listen ADDRESS         the address to listen on; given again, a further address on
                           which every server listens too, on the same ports
  --port-offset N          added to every standard port (0 to 57000; below 578 the DDM
                           port needs privileges)
  --data DIR               the host's data directory; created when missing, and an empty one
                           starts an empty host (with its system libraries QSYS, QSYS2, QHLPSYS,
                           QUSRSYS, QGPL, QTEMP and the product's library QMERL). It holds:
                             host.conf        "ccsid N", "version 0x00VVRRMM" (7.3.0: 0x00070300),
                                              "dbcs yes" (a double-byte system)
                             users/NAME       "password P", "expired yes", "ccsid N",
                                              "curlib LIB", "liblist LIB LIB ..."
                             libraries/NAME/  one directory per library
                             libraries/LIB/FILE/  a database file: file.conf ("record-length N",
                                              "key OFFSET LENGTH unique|duplicates",
                                              "field NAME TYPE LENGTH DECIMALS [part-of=F]
                                              [letter=X] [precision=X] [TEXT]") and
                                              records (per record number a state byte, 1 for
                                              a record, then the record); without file.conf
                                              a source file: each file NAME.TYPE in it a
                                              member, one record a line ("SSSSSSDDDDDD"
                                              sequence number and date first, or data alone),
                                              and source.conf: "rcdlen N", "text ...",
                                              "member NAME text ...", "readonly NAME",
                                              "readers USER ...", "noseq"
                             devicefiles      device files, a line each: "LIB NAME
                                              BUFFERSIZE LOWESTINDICATOR"
                             libraries/LIB/NAME.msgf  a message file: a line per message,
                                              "ID SEVERITY|FIRST TEXT|SECOND TEXT|THIRD TEXT"
                                              (texts may be left out from the right);
                                              QSYS/QCPFMSG is built in, and QPJM/QPJMMSG
                                              (PJX0003: a marked group) unless given here
                             projects/NAME    a project of the project manager (NAME: 1 to 32
                                              characters), a line per entry, fields split
                                              by '|':
                                              "project CODE|FLAGS|TEXT" (FLAGS three 0/1
                                              digits, e.g. 101),
                                              "group NAME|LIBRARY|PROMOTION|FIELD|NEXT|CODE|
                                              MARK|TEXT" (FIELD 3 characters, NEXT the group
                                              it promotes to, CODE 2 characters, MARK one),
                                              "part GROUP|TYPE|PART|LANGUAGE|ACCESSKEY|
                                              PROMOTION|DATE|TIME|LIBRARY|SOURCEFILE|
                                              DESCRIPTION" (ACCESSKEY the user who has it
                                              checked out, or empty; its source is the
                                              member LIBRARY/SOURCEFILE(PART)); QRYPRJ and
                                              PRTPRJ write them into outfiles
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
                                              "program=QUSCHGUS start=28673" (that write
                                              into a user space reports CPF9898 and changes
                                              nothing; times=N as for the servers)
                                              "language=2 length=257" (the next answer of a
                                              language service {0x80,F}: return-code=,
                                              length= of its length or count, truncate=)
                                              "put-stamp=none member=LIB/FILE(NAME) times=1"
                                              (the reply of that put carries an empty stamp)
                             locks            written by the host: the members its jobs hold
                                              locked, "LIB/FILE(NAME) NUMBER/USER/JOB" a line
                           Password changes, new libraries, committed record changes and
                           changed members are written back to it.
  --user NAME:PASSWORD     a user for this run (repeatable); replaces the password of a user of
                           the data directory
  --ccsid N                the system CCSID (default: host.conf's, else 37)
  --log FILE               append what the host receives and does to FILE (passwords are never
                           logged)
  --help                   this text

With --strmerl NAME the host runs a STRMERL host server job for the server NAME (several at
once with several --strmerl): a client of the workstation daemon at --daemon ADDRESS:PORT that
identifies itself (signature type 1: the MERL user and password, the job's user, name and
number, the system's name, serial number, model and release of host.conf), describes its server
in the handshake and then answers the requests the daemon relays, every record received with
the answer's records and one empty record, until the daemon sends the end record. Each job
prints one line when it ends ("STRMERL NAME: ..."). Without --listen the program ends when its
jobs have ended: exit status 0 when every one ended on the end record, else 1.
  --strmerl NAME[:USER[:CCSID]]   a job for the server NAME (1 to 8 characters); USER and
                           CCSID, when given, in place of --job-user and --job-ccsid
  --daemon ADDRESS:PORT    the workstation daemon (also for jobs the host starts later)
  --job-user USER          the user the jobs run as (default QUSER); its CCSID, current
                           library and library list are the job's
  --job-ccsid N            the jobs' CCSID, in place of the user's
  --release V.R.M          the release the handshake reports (default 4.4.0)
  --interactive            the jobs report themselves interactive
  --merl-user, --merl-password   sent in the signature (upper-cased)
With --feedback ALIAS the host runs a feedback job for the server alias ALIAS: a client of the
daemon that identifies itself (signature type 2), sends its first record (the job's CCSID as
two bytes, the notify character and ALIAS in the job's CCSID, a zero byte), one record per line
of the records file in the job's CCSID and the empty record, then waits until the daemon closes
the connection. It prints one line when it ends ("FEEDBACK ALIAS: ..."); without --listen the
program then ends, exit status 0 when every job delivered its records.
  --feedback ALIAS         a feedback job for ALIAS
  --notify Y|N             the notify character (default N): Y asks for a notification
  --records FILE           the text records, one a line (UTF-8; default none)
The fault plan's rules with job=NAME make a job fail on purpose (see faults above):
  signature-length=N, signature-magic=N, request-type=N, reply-ack=none, silent=connect,
  handshake=none, handshake-length=N, release=V.R.M[.X], silent=request, ack=wrong,
  chunk=oversized, drop-after=N (answer records; of a feedback job, records sent),
  delay-ms=N (the answer of the job's first request comes that much later),
  first-record=empty (a feedback job's).
host.conf also takes "name SYSA", "serial 10ABCDE" and "model 720" (the system's identity).

Beside it, GWQCREDI SYSTEM ADDRESS PORT stands in for the workstation's local DDM redirector
(hosts older than 4.2.0): it signs on to SYSTEM's DDM server with the credential mapping named
SYSTEM, then calls back ADDRESS (127.0.0.1 for 0.0.0.0) on PORT and relays both ways.

Exit status: 0 after SIGTERM, 2 for wrong arguments, 3 when a port is in use, 1 otherwise.
)";
}

CommandLine parseCommandLine(const std::vector<std::string>& args) {
  CommandLine cl;
  bool listen = false, offset = false, data = false;
  // Of --strmerl: the server, and the user and CCSID the job takes in place of the common ones.
  struct ServerJob {
    std::string name;
    std::string user;
    std::optional<std::uint16_t> ccsid;
  };
  std::vector<ServerJob> servers;
  std::vector<std::string> aliases;  // of --feedback
  StrmerlOptions job;                // what every job takes
  bool notify = false;
  std::vector<std::string> records;
  auto refuse = [&cl](std::string text) {
    cl.error = std::move(text);
    return cl;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      cl.help = true;
      return cl;
    }
    if (a == "--interactive") {
      job.interactive = true;
      continue;
    }
    if (a.rfind("--", 0) == 0 && !std::ranges::binary_search(kValueOptions, a))
      return refuse("unknown option '" + a + "'");
    if (i + 1 >= args.size())
      return refuse(a.rfind("--", 0) == 0 ? a + " needs a value"
                                          : "unexpected argument '" + a + "'");
    const std::string& v = args[++i];
    long n = 0;
    if (a == "--listen") {
      in_addr addr{};
      if (inet_pton(AF_INET, v.c_str(), &addr) != 1)
        return refuse("--listen: '" + v + "' is not an IPv4 address");
      // The first address is the host's own; each further one is served too.
      if (listen)
        cl.options.moreAddresses.push_back(v);
      else
        cl.options.address = v;
      listen = true;
    } else if (a == "--port-offset") {
      if (!parseInt(v, 0, 57000, n))
        return refuse("--port-offset: '" + v + "' is not a number from 0 to 57000");
      cl.options.portOffset = static_cast<int>(n);
      offset = true;
    } else if (a == "--data") {
      if (v.empty()) return refuse("--data needs a directory");
      cl.options.dataDir = v;
      data = true;
    } else if (a == "--user") {
      auto colon = v.find(':');
      if (colon == std::string::npos || colon == 0)
        return refuse("--user: '" + v + "' is not NAME:PASSWORD");
      cl.options.users.emplace_back(v.substr(0, colon), v.substr(colon + 1));
    } else if (a == "--ccsid") {
      if (!parseInt(v, 1, 65535, n) || iconvNameOf(static_cast<std::uint32_t>(n)) == nullptr)
        return refuse("--ccsid: '" + v + "' is not a CCSID this host supports");
      cl.options.ccsid = static_cast<std::uint16_t>(n);
    } else if (a == "--log") {
      cl.options.logFile = v;
    } else if (a == "--daemon") {
      const auto colon = v.rfind(':');
      if (colon == std::string::npos || colon == 0 || !parseInt(v.substr(colon + 1), 1, 65535, n))
        return refuse("--daemon: '" + v + "' is not ADDRESS:PORT");
      cl.options.daemonAddress = v.substr(0, colon);
      cl.options.daemonPort = static_cast<std::uint16_t>(n);
    } else if (a == "--strmerl") {
      // NAME, NAME:USER or NAME:USER:CCSID: a job of its own user and CCSID beside the others.
      const std::size_t colon = v.find(':');
      const std::string name = upperCase(v.substr(0, colon));
      if (name.size() > 8 || !isValidHostName(name))
        return refuse("--strmerl: '" + v + "' is not a server name of 1 to 8 characters");
      ServerJob server{name, {}, {}};
      if (colon != std::string::npos) {
        const std::string rest = v.substr(colon + 1);
        const std::size_t second = rest.find(':');
        server.user = upperCase(rest.substr(0, second));
        if (!isValidHostName(server.user))
          return refuse("--strmerl: '" + v + "' does not name a user after the server");
        if (second != std::string::npos) {
          if (!validJobCcsid(rest.substr(second + 1), n))
            return refuse("--strmerl: '" + v + "' does not end in a CCSID this host supports");
          server.ccsid = static_cast<std::uint16_t>(n);
        }
      }
      servers.push_back(std::move(server));
    } else if (a == "--feedback") {
      if (v.empty()) return refuse("--feedback needs an alias");
      aliases.push_back(v);
    } else if (a == "--notify") {
      if (v != "Y" && v != "N") return refuse("--notify: '" + v + "' is not Y or N");
      notify = v == "Y";
    } else if (a == "--records") {
      if (!readRecords(v, records)) return refuse("--records: cannot read '" + v + "'");
    } else if (a == "--job-user") {
      if (!isValidHostName(upperCase(v)))
        return refuse("--job-user: '" + v + "' is not a user name");
      job.jobUser = upperCase(v);
    } else if (a == "--job-ccsid") {
      if (!validJobCcsid(v, n))
        return refuse("--job-ccsid: '" + v + "' is not a CCSID this host supports");
      job.jobCcsid = static_cast<std::uint16_t>(n);
    } else if (a == "--release") {
      unsigned v0 = 0, r = 0, m = 0;
      char end = 0;
      if (std::sscanf(v.c_str(), "%u.%u.%u%c", &v0, &r, &m, &end) != 3 || v0 > 9 || r > 9 || m > 9)
        return refuse("--release: '" + v + "' is not V.R.M (each 0 to 9)");
      job.release = {static_cast<std::uint8_t>(v0), static_cast<std::uint8_t>(r),
                     static_cast<std::uint8_t>(m)};
    } else if (a == "--merl-user") {
      job.merlUser = v;
    } else if (a == "--merl-password") {
      job.merlPassword = v;
    } else {
      return refuse("unexpected argument '" + a + "'");
    }
  }
  cl.servers = listen || offset;
  if (cl.servers && !(listen && offset && data))
    return refuse("--listen, --port-offset and --data go together");
  if (!cl.servers && servers.empty() && aliases.empty())
    return refuse("--listen, --port-offset and --data, --strmerl or --feedback are required");
  if ((!servers.empty() || !aliases.empty()) && cl.options.daemonAddress.empty())
    return refuse("--strmerl and --feedback need --daemon ADDRESS:PORT");
  for (const auto& server : servers) {
    StrmerlOptions own = job;
    own.serverName = server.name;
    if (!server.user.empty()) own.jobUser = server.user;
    if (server.ccsid) own.jobCcsid = server.ccsid;
    cl.jobs.push_back(std::move(own));
  }
  for (const auto& alias : aliases) {
    FeedbackOptions feedback;
    feedback.alias = alias;
    feedback.daemonAddress = cl.options.daemonAddress;
    feedback.daemonPort = cl.options.daemonPort;
    feedback.notify = notify;
    feedback.records = records;
    feedback.jobUser = job.jobUser;
    feedback.jobCcsid = job.jobCcsid;
    feedback.merlUser = job.merlUser;
    feedback.merlPassword = job.merlPassword;
    cl.feedbackJobs.push_back(std::move(feedback));
  }
  return cl;
}

}  // namespace merl::hostsim
