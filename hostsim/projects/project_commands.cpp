// QRYPRJ and PRTPRJ, the project manager's commands that write projects and groups into an
// outfile member, one fixed-column line each (project_manager.h).

#include <ctime>
#include <string>
#include <vector>

#include "hostsim/base/host_text.h"
#include "hostsim/model/host_model.h"
#include "hostsim/programs/host_programs.h"
#include "hostsim/projects/project_manager.h"

namespace merl::hostsim {
namespace {

constexpr std::size_t kProjectLine = 119;
constexpr std::size_t kGroupLine = 301;
constexpr std::size_t kNumberColumns = 12;  // sequence number and date before a record's data

std::string single(const ClArguments& args, const char* keyword, std::string fallback = {}) {
  auto it = args.find(keyword);
  if (it == args.end() || it->second.empty()) return fallback;
  return it->second.front();
}

// Writes `text` into the line at `column`, cut to `width`.
void put(std::string& line, std::size_t column, std::size_t width, const std::string& text) {
  line.replace(column, std::min(width, text.size()), text, 0, width);
}

char flag(bool set) { return set ? '1' : '0'; }

std::string projectLine(const PjmProject& p) {
  std::string line(kProjectLine, ' ');
  put(line, 0, 32, p.name);
  put(line, 32, 4, p.code);
  line[36] = flag(p.flags[0]);
  line[37] = flag(p.flags[1]);
  put(line, 38, 80, p.text);
  line[118] = flag(p.flags[2]);
  return line;
}

std::string groupLine(const PjmProject& p, const PjmGroup& g) {
  // The project's columns up to its text; from column 118 on the group's.
  std::string line = projectLine(p).substr(0, 118);
  line.resize(kGroupLine, ' ');
  put(line, 118, 2, g.code);
  put(line, 120, 32, g.name);
  put(line, 152, 5, g.promotion);
  put(line, 157, 32, g.next);
  put(line, 189, 80, g.text);
  put(line, 269, 3, g.field);
  put(line, 284, 10, g.library);
  line[300] = g.mark;
  return line;
}

// Replaces the member OUTMBR of OUTFILE (LIB/FILE, made in memory when missing) by the lines.
// `width` is the length of the lines, the record length of a new file less its 12 digits.
bool writeOutfile(HostCall& call, const ClArguments& args, const std::vector<std::string>& lines,
                  std::size_t width) {
  if (single(args, "OUTPUT", "*OUTFILE") != "*OUTFILE")
    return call.fail("CPD0084", "Value '&1' for OUTPUT not valid.", {single(args, "OUTPUT")});
  const std::string outfile = single(args, "OUTFILE");
  const std::string member = single(args, "OUTMBR");
  const std::size_t slash = outfile.find('/');
  const std::string library = slash == std::string::npos ? "QTEMP" : outfile.substr(0, slash);
  const std::string file = slash == std::string::npos ? outfile : outfile.substr(slash + 1);
  if (!isValidHostName(file) || !isValidHostName(member))
    return call.fail("CPD0074", "Value '&1' for OUTFILE not a valid name.", {outfile});
  if (!call.model.libraryExists(library))
    return call.fail("CPF2110", "Library &1 not found.", {library});
  SourceFiles& sources = call.model.sourceFiles();
  if (!sources.file(library, file))
    sources.addFile({library, file, "Outfile", static_cast<std::uint32_t>(kNumberColumns + width),
                     std::time(nullptr), {}, true});
  SourceRecords records;
  std::uint32_t sequence = 0;
  for (const std::string& line : lines) {
    sequence = followingSequence(sequence);
    // The member keeps a line without its trailing blanks, as a source member keeps text.
    records.add(sequence, 0,
                fromUtf8(line.substr(0, line.find_last_not_of(' ') + 1), call.model.systemCcsid()));
  }
  const MemberPut put =
      sources.putMember(library, file, member, std::move(records), {}, std::time(nullptr));
  if (put.result != PutResult::kStored)
    return call.fail("CPF9812", "File &1 in library &2 not found.", {file, library});
  return true;
}

bool queryProjects(HostCall& call, const ClArguments& args) {
  std::vector<std::string> lines;
  for (const PjmProject& p : readProjects(call.model.dataDir())) lines.push_back(projectLine(p));
  return writeOutfile(call, args, lines, kProjectLine);
}

bool printProject(HostCall& call, const ClArguments& args) {
  const std::string name = upperCase(single(args, "PRJ"));
  for (const PjmProject& p : readProjects(call.model.dataDir())) {
    if (p.name != name) continue;
    std::vector<std::string> lines;
    for (const PjmGroup& g : p.groups) lines.push_back(groupLine(p, g));
    return writeOutfile(call, args, lines, kGroupLine);
  }
  return call.fail("PJM0001", "Project &1 not found.", {name});
}

}  // namespace

void addProjectCommands(HostPrograms& programs) {
  programs.addCommand("QRYPRJ",
                      {{"OUTPUT", "OUTFILE", "OUTMBR"}, {"OUTFILE", "OUTMBR"}, queryProjects});
  programs.addCommand(
      "PRTPRJ",
      {{"PRJ", "OUTPUT", "OUTFILE", "OUTMBR"}, {"PRJ", "OUTFILE", "OUTMBR"}, printProject});
}

}  // namespace merl::hostsim
