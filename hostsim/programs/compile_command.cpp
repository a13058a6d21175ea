// SIMCOMPILE, the simulated host's compiler: it counts the source lines that hold the word ERROR,
// sends a message of severity 30 for each and writes a listing member.
//
//   SIMCOMPILE SRCMBR(LIB/FILE(MBR)) PGM(LIB/NAME) LIST(*YES|*NO) OPTION(...)
//
// OPTION is taken and not looked at. Unless LIST(*NO) the listing (a header line, the source
// lines and a line with the count) replaces the member NAME of the source file QSIMLIST in LIB,
// which must exist. Run with a second text ({2,3}), the answer's value is the count, its
// indicator 1 and its second text "LIB/QSIMLIST(NAME)"; a source member, file or library that
// does not exist fails the command with 295, 291 or 287 (indicator 0).

#include <cctype>
#include <ctime>
#include <string>
#include <vector>

#include "hostsim/base/host_text.h"
#include "hostsim/model/host_model.h"
#include "hostsim/programs/host_programs.h"
#include "hostsim/programs/user_spaces.h"
#include "hostsim/requests/host_job_answers.h"

namespace merl::hostsim {
namespace {

constexpr char kListingFile[] = "QSIMLIST";

std::string single(const ClArguments& args, const char* keyword, std::string fallback = {}) {
  auto it = args.find(keyword);
  if (it == args.end() || it->second.empty()) return fallback;
  return it->second.front();
}

bool isWordCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Whether the line holds ERROR as a word of its own, in any case.
bool holdsError(const std::string& line) {
  const std::string upper = upperCase(line);
  constexpr std::string_view kWord = "ERROR";
  for (std::size_t at = upper.find(kWord); at != std::string::npos;
       at = upper.find(kWord, at + 1)) {
    const std::size_t end = at + kWord.size();
    if ((at == 0 || !isWordCharacter(upper[at - 1])) &&
        (end == upper.size() || !isWordCharacter(upper[end])))
      return true;
  }
  return false;
}

// A failure of the command with `rc` as the code of its answer.
bool failWith(HostCall& call, std::uint16_t rc, const char* id, std::string_view text,
              std::vector<std::string> inserts) {
  if (call.answer != nullptr) call.answer->failure = rc;
  return call.fail(id, text, std::move(inserts));
}

void addListingLine(SourceRecords& listing, const std::string& text, std::uint32_t ccsid) {
  listing.add(followingSequence(listing.empty() ? 0 : listing.view(listing.size() - 1).sequence), 0,
              fromUtf8(text, ccsid));
}

bool simulatedCompile(HostCall& call, const ClArguments& args) {
  const std::uint32_t ccsid = call.model.systemCcsid();
  const std::string source = single(args, "SRCMBR");
  const QualifiedName name = parseQualifiedName(source);
  const JobRequest request{call.model, call.job, call.job.textCcsid(), 2, 3};
  const FileLookup found = locateFile(request, name.library, name.file);
  if (found.rc != 0)
    return failWith(call, found.rc, "CPF9812", "File &1 in library &2 not found.",
                    {name.file, name.library});
  const auto member =
      call.model.sourceFiles().member(found.file.library, found.file.name, name.member);
  if (!member)
    return failWith(call, kRcNoMember, "CPF9815", "Member &1 of file &2 not found.",
                    {name.member, name.file});

  std::string program = single(args, "PGM");
  std::string library = currentLibraryOf(call.job);
  if (const std::size_t slash = program.find('/'); slash != std::string::npos) {
    library = program.substr(0, slash);
    program = program.substr(slash + 1);
  }
  if (library == "*CURLIB") library = currentLibraryOf(call.job);
  if (!isValidHostName(library) || !isValidHostName(program))
    return call.fail("CPD0074", "Value '&1' for PGM not a valid name.", {single(args, "PGM")});

  SourceRecords listing;
  addListingLine(listing, "SIMCOMPILE " + source + " PGM(" + library + "/" + program + ")", ccsid);
  std::uint32_t errors = 0;
  const SourceRecords& records = *member->records;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const std::string line = toUtf8(records.view(i).data, ccsid);
    addListingLine(listing, line, ccsid);
    if (!holdsError(line)) continue;
    ++errors;
    call.send("SIM0030", kMessageTypeDiagnostic, 30, "Error in line &1: &2.",
              {std::to_string(i + 1), line});
  }
  addListingLine(listing, std::to_string(errors) + " errors", ccsid);

  if (single(args, "LIST", "*YES") != "*NO") {
    const MemberPut put = call.model.sourceFiles().putMember(
        library, kListingFile, program, std::move(listing), {}, std::time(nullptr));
    if (put.result != PutResult::kStored)
      return failWith(call, kRcNoFile, "CPF9812", "File &1 in library &2 not found.",
                      {kListingFile, library});
  }
  if (call.answer != nullptr) {
    call.answer->value = errors;
    call.answer->indicator = 1;
    call.answer->second = library + "/" + kListingFile + "(" + program + ")";
  }
  return true;
}

}  // namespace

void addCompileCommand(HostPrograms& programs) {
  programs.addCommand("SIMCOMPILE",
                      {{"SRCMBR", "PGM", "LIST", "OPTION"}, {"SRCMBR", "PGM"}, simulatedCompile});
}

}  // namespace merl::hostsim
