// AdeQryPrj and AdeQryGroup: the projects of a host's project manager and the groups of one
// project, from an outfile that a host command writes and that is downloaded and cut into fixed
// records at the host's columns.

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <new>
#include <string>
#include <string_view>

#include "common/request_protocol.h"
#include "request/export_frame.h"
#include "request/ktxcreq.h"
#include "request/services/project/project_entries.h"
#include "request/services/host_commands/temporary_file.h"
#include "request/streams/transport/block_queue.h"

namespace merl::request {

namespace {

constexpr std::uint32_t kNoCommandLog = 0x2000;
constexpr std::uint32_t kDataOnly = 0x400;
constexpr std::uint16_t kOutfileNotOpened = 0xFED4;  // -300
constexpr std::size_t kProjectNameMax = 32;
constexpr std::size_t kFilterMax = 32;
constexpr char kTemporaryPrefix[] = "merlpjm";
constexpr char kMarkMessage[] = "PJX0003 QPJM/QPJMMSG";
// The second text of the message; the low byte takes the session as the queries do.
constexpr std::uint32_t kMarkMessageOptions = 0x40000040;
constexpr std::size_t kMarkTextSize = 64;

// What a query runs, downloads and cuts.
struct Query {
  std::string command;
  const char* member;
  std::size_t entrySize;
  std::size_t lineLength;  // the columns read of a line
  std::size_t filterColumn;
  void (*fill)(std::string_view line, void* entry, char mark);
  bool marked;  // whether the lines' mark column is compared with PJX0003
};

// The process's text of PJX0003, fetched from the first server that answers it.
std::mutex markMutex;
char markText[kMarkTextSize];  // guarded by markMutex

// The first character of PJX0003's second text, fetched while the process has none.
char markCharacter(const char* server) {
  std::lock_guard lock(markMutex);
  if (markText[0] == '\0') {
    char text[kMarkTextSize] = {};
    if (AdeMsgText(server, kMarkMessage, kMarkMessageOptions, text, sizeof text) == kAdeOk)
      std::memcpy(markText, text, sizeof text);
  }
  return markText[0];
}

// Whether a project name can stand in the command: 1 to 32 characters, a letter or $ # @ first,
// then letters, digits, $ # @ _ and periods.
bool isProjectName(const char* name) {
  const std::size_t length = ::strnlen(name, kProjectNameMax + 1);
  if (length == 0 || length > kProjectNameMax) return false;
  auto special = [](char c) { return c == '$' || c == '#' || c == '@'; };
  for (std::size_t i = 0; i < length; ++i) {
    const char c = name[i];
    const bool letter = std::isalpha(static_cast<unsigned char>(c)) != 0;
    const bool later = std::isdigit(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '.';
    if (!letter && !special(c) && (i == 0 || !later)) return false;
  }
  return true;
}

// Runs the query's command, downloads its outfile into a temporary file and writes the entries
// whose filter column begins with the filter; the temporary file is removed on every way out.
std::uint16_t queryEntries(const char* server, const Query& query, const char* filter, void* out,
                           std::uint16_t outSize, std::uint32_t flags) {
  BlockTurn turn(server, flags, 0);
  if (turn.rc() != 0) return static_cast<std::uint16_t>(turn.rc());

  std::string path;
  const int fd = makeTemporaryFile(kTemporaryPrefix, &path);
  if (fd < 0) return kOutfileNotOpened;
  ::close(fd);
  struct Removal {
    std::string& path;
    ~Removal() { AdeDeleteFile("LOCAL", path.c_str(), kNoCommandLog, nullptr); }
  } removal{path};

  flags |= kNoCommandLog;
  if (const std::uint16_t rc =
          AdeExecute(server, query.command.c_str(), nullptr, flags, nullptr, nullptr, nullptr);
      rc != kAdeOk)
    return rc;
  flags |= kDataOnly;
  if (const std::uint16_t rc = AdeGetFile(server, query.member, path.data(), flags, nullptr);
      rc != kAdeOk)
    return rc;
  std::ifstream outfile(path, std::ios::binary);
  if (!outfile) return kOutfileNotOpened;

  std::string prefix = filter != nullptr ? std::string(filter, ::strnlen(filter, kFilterMax)) : "";
  const std::size_t star = prefix.find('*');
  const bool generic = star != std::string::npos;
  if (generic) prefix.resize(star);
  const char mark = query.marked ? markCharacter(server) : '\0';

  std::size_t room = outSize / query.entrySize;
  auto* entry = static_cast<unsigned char*>(out);
  // Each line is read whole; the columns beyond its end read as blanks, never as bytes of an
  // earlier line.
  std::string line;
  while (room > 0 && std::getline(outfile, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    line.resize(query.lineLength, ' ');
    if (line.compare(query.filterColumn, prefix.size(), prefix) != 0) continue;
    query.fill(line, entry, mark);
    entry += query.entrySize;
    --room;
    if (!prefix.empty() && !generic) break;
  }
  return kAdeOk;
}

std::uint16_t queryProjects(const char* server, const char* projectFilter, ProjectEntry* out,
                            std::uint16_t outSize, std::uint32_t flags) {
  if (server == nullptr || out == nullptr || outSize < sizeof(ProjectEntry))
    return kAdeTransportFailed;
  const Query query{"QRYPRJ OUTPUT(*OUTFILE) OUTFILE(QTEMP/QQRYPRJ) OUTMBR(QQRYPRJ)",
                    "QTEMP/QQRYPRJ(QQRYPRJ)",
                    sizeof(ProjectEntry),
                    kProjectLineLength,
                    0,
                    fillProjectEntry,
                    false};
  return queryEntries(server, query, projectFilter, out, outSize, flags);
}

std::uint16_t queryGroups(const char* server, const char* project, const char* groupFilter,
                          GroupEntry* out, std::uint16_t outSize, std::uint32_t flags) {
  if (server == nullptr || project == nullptr || out == nullptr || outSize < sizeof(GroupEntry))
    return kAdeTransportFailed;
  // The project goes into the command as it stands: only a name keeps it one value (and the
  // command within its 127 characters).
  if (!isProjectName(project)) return kAdeTransportFailed;
  const Query query{std::string("PRTPRJ PRJ(") + project +
                        ") OUTPUT(*OUTFILE) OUTFILE(QTEMP/QPRTPRJ) OUTMBR(QPRTPRJ)",
                    "QTEMP/QPRTPRJ(QPRTPRJ)",
                    sizeof(GroupEntry),
                    kGroupLineLength,
                    kGroupNameColumn,
                    fillGroupEntry,
                    true};
  return queryEntries(server, query, groupFilter, out, outSize, flags);
}

}  // namespace

}  // namespace merl::request

using namespace merl::request;

extern "C" std::uint16_t AdeQryPrj(const char* server, const char* projectFilter, ProjectEntry* out,
                                   std::uint16_t outSize, std::uint32_t flags) {
  // A query whose memory ran out gives 13, with the block queue left and the temporary file removed
  // as the query unwound.
  return runExport("AdeQryPrj", kExportFailed, kExportNoMemory, [&] {
    return queryProjects(server, projectFilter, out, outSize, flags);
  });
}

extern "C" std::uint16_t AdeQryGroup(const char* server, const char* project,
                                     const char* groupFilter, GroupEntry* out,
                                     std::uint16_t outSize, std::uint32_t flags) {
  return runExport("AdeQryGroup", kExportFailed, kExportNoMemory, [&] {
    return queryGroups(server, project, groupFilter, out, outSize, flags);
  });
}
