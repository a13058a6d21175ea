#pragma once
// The simulated host's project manager: projects, the groups of a project and the parts of its
// groups, each part's source being the member LIBRARY/SOURCEFILE(PART). The data directory holds
// one file per project, DIR/projects/NAME (NAME the project, 1 to 32 host-name characters), one
// entry a line, fields separated by '|' (blank lines and lines starting with '#' are skipped):
//
//   project CODE|FLAGS|TEXT        the project's 4-character code, three flags as 0/1 digits
//                                  ("101"), its text (80 characters); optional
//   group NAME|LIBRARY|PROMOTION|FIELD|NEXT|CODE|MARK|TEXT
//                                  a group: its library, promotion code (5 characters), a
//                                  3-character field, the group it promotes to, a 2-character
//                                  code, a mark character (PJX0003 QPJM/QPJMMSG tells what a
//                                  marked group is) and its text
//   part GROUP|TYPE|PART|LANGUAGE|ACCESSKEY|PROMOTION|DATE|TIME|LIBRARY|SOURCEFILE|DESCRIPTION
//                                  a part of a group; ACCESSKEY the user who has it checked out,
//                                  or empty
//
// Names and codes are upper-cased. The files are read at each use, so a test may change them
// while the host runs.
//
// The answers (project_lists.h) and commands built on it:
//
//   {5,1} list: u32 flags, u32 field mask, LL server type ("PJM"), LL selection "PRJ(p) GRP(g)
//         TYPE(t) PART(n)" (keywords left out select all; a '*' ends a generic name, "*" alone
//         and "*ALL" take every name). The kind is the first of the flags 0x800 projects, 0x400
//         groups, 0x200 parts, 0x100 part information (none: status 7). The reply holds the
//         flags with the low byte cleared at 10 and at 14 the field mask it delivers: the asked
//         bits among the kind's fields (projects 0x80002000, groups 0xC3822000, parts
//         0xFD7FE000, part information 0xFC024000). Then one record per entry: each delivered
//         field an LL string, in bit order 31 down to 13; then an empty record. 302 when nothing
//         matches.
//   {1,12} list of another host kind ("NFSQK", "NFSTKS"): the same request; the reply holds the
//         flags with the low byte cleared and the asked mask, and no records follow but the
//         empty one.
//   QRYPRJ OUTPUT(*OUTFILE) OUTFILE(LIB/FILE) OUTMBR(MBR) writes a line per project into the
//         member (the file made in memory when missing; LIB must exist): the name at column 0
//         (32), the code at 32 (4), the flags at 36, 37 and 118, the text at 38 (80).
//   PRTPRJ PRJ(p) OUTPUT(*OUTFILE) OUTFILE(LIB/FILE) OUTMBR(MBR) writes a line per group of the
//         project: the project's columns 0 to 117 as QRYPRJ writes them, the group's code at 118
//         (2), name at 120 (32), promotion code at 152 (5), next group at 157 (32), text at 189
//         (80), field at 269 (3), library at 284 (10) and mark at 300. An unknown project fails
//         with an escape message.
//   Both keep each line in the member without its trailing blanks; the member is kept in memory
//   only when the host made its file.
//   CHKOUTPART PRJ(p) GRP(g) TYPE(t) PART(n) PRMCODE(c) checks the part out to the job's user
//         (its access key becomes the user; a key is compared without blanks at its ends): PJM1672; already checked out to the user: PJM1664
//         and the return code 576; to another user: the escape message PJM1665.
//   CHGPARTINF PRJ(p) GRP(g) TYPE(t) PART(n) sets the part's date and time; a part not checked
//         out to the job's user: the escape message PJM1666 and the return code 576.
//   QPJM/KTXCCOEN (project, group, type, part, user) and QPJM/KTXCCOEX (the same, access key,
//         library), called through the library list, only write their call to the host's log.
//   (project_parts.cpp)
// QPJM/QPJMMSG holds PJX0003, whose second text begins with '*', the mark of the groups that the
// host shows as marked; a data directory's libraries/QPJM/QPJMMSG.msgf takes its place.

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace merl::hostsim {

class HostPrograms;

struct PjmGroup {
  std::string name;
  std::string library;
  std::string promotion;
  std::string field;
  std::string next;
  std::string code;
  char mark = ' ';
  std::string text;
};

struct PjmPart {
  std::string group;
  std::string type;
  std::string part;
  std::string language;
  std::string accessKey;
  std::string promotion;
  std::string date;
  std::string time;
  std::string library;
  std::string sourceFile;
  std::string description;
};

struct PjmProject {
  std::string name;
  std::string code;
  std::array<bool, 3> flags{};
  std::string text;
  std::vector<PjmGroup> groups;
  std::vector<PjmPart> parts;
};

// Whether a project name is 1 to 32 characters: a letter or $ # @ first, then letters, digits,
// $ # @ _ and periods.
bool isValidProjectName(std::string_view name);

// The projects of the data directory, by name (none without a data directory). Throws
// std::runtime_error for a file that cannot be read or a line that makes no sense.
std::vector<PjmProject> readProjects(const std::filesystem::path& dataDir);

// QRYPRJ and PRTPRJ.
void addProjectCommands(HostPrograms& programs);

}  // namespace merl::hostsim
