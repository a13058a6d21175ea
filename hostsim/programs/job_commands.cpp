// Library-list, library and job commands of the simulated host.

#include <algorithm>

#include "hostsim/base/host_text.h"
#include "hostsim/base/parse_number.h"
#include "hostsim/model/host_model.h"
#include "hostsim/programs/host_programs.h"

namespace merl::hostsim {
namespace {

// The single value of a keyword, or `fallback` when the keyword was not given.
std::string single(const ClArguments& args, const char* keyword, std::string fallback = {}) {
  auto it = args.find(keyword);
  if (it == args.end() || it->second.empty()) return fallback;
  return it->second.front();
}

// A parameter value that must be a name; sends the diagnostic and returns false otherwise.
bool checkName(HostCall& call, const std::string& value, const char* keyword) {
  if (isValidHostName(value)) return true;
  call.send("CPD0074", kMessageTypeDiagnostic, 30, "Value '&1' for &2 not a valid name.",
            {value, keyword});
  call.send("CPF0001", kMessageTypeEscape, 30, "Error found on command.");
  return false;
}

bool inLibraryList(const Job& job, const std::string& lib) {
  auto list = job.libraryList();
  return std::find(list.begin(), list.end(), lib) != list.end();
}

bool addLibraryListEntry(HostCall& call, const ClArguments& args) {
  std::string lib = single(args, "LIB");
  if (!checkName(call, lib, "LIB")) return false;
  if (!call.model.libraryExists(lib)) return call.fail("CPF2110", "Library &1 not found.", {lib});
  if (inLibraryList(call.job, lib)) {
    return call.fail("CPF2103", "Library &1 already exists in library list.", {lib});
  }
  std::string position = single(args, "POSITION", "*FIRST");
  auto& user = call.job.userLibraries;
  if (position == "*FIRST") {
    user.insert(user.begin(), lib);
  } else if (position == "*LAST") {
    user.push_back(lib);
  } else {
    return call.fail("CPF2118", "Position &1 not valid.", {position});
  }
  call.send("CPC2196", kMessageTypeCompletion, 0, "Library &1 added to library list.", {lib});
  return true;
}

bool removeLibraryListEntry(HostCall& call, const ClArguments& args) {
  std::string lib = single(args, "LIB");
  if (!checkName(call, lib, "LIB")) return false;
  auto& user = call.job.userLibraries;
  auto it = std::find(user.begin(), user.end(), lib);
  if (it == user.end()) {
    return call.fail("CPF2104", "Library &1 not removed from the library list.", {lib});
  }
  user.erase(it);
  call.send("CPC2197", kMessageTypeCompletion, 0, "Library &1 removed from library list.", {lib});
  return true;
}

// Sets the current library from a CURLIB value; *SAME leaves it.
bool setCurrentLibrary(HostCall& call, const std::string& value) {
  if (value == "*SAME") return true;
  if (value == "*CRTDFT") {
    call.job.currentLibrary.clear();
    return true;
  }
  if (!checkName(call, value, "CURLIB")) return false;
  if (!call.model.libraryExists(value))
    return call.fail("CPF2110", "Library &1 not found.", {value});
  call.job.currentLibrary = value;
  return true;
}

bool changeCurrentLibrary(HostCall& call, const ClArguments& args) {
  std::string lib = single(args, "CURLIB");
  if (!setCurrentLibrary(call, lib)) return false;
  call.send("CPC2198", kMessageTypeCompletion, 0, "Current library changed to &1.", {lib});
  return true;
}

bool changeLibraryList(HostCall& call, const ClArguments& args) {
  std::vector<std::string> libs = args.at("LIBL");
  if (libs.size() == 1 && libs[0] == "*NONE") libs.clear();
  std::string curlib = single(args, "CURLIB", "*SAME");
  std::string current = call.job.currentLibrary;
  if (curlib == "*CRTDFT") {
    current.clear();
  } else if (curlib != "*SAME") {
    if (!checkName(call, curlib, "CURLIB")) return false;
    if (!call.model.libraryExists(curlib)) {
      return call.fail("CPF2110", "Library &1 not found.", {curlib});
    }
    current = curlib;
  }
  for (std::size_t i = 0; i < libs.size(); ++i) {
    if (!checkName(call, libs[i], "LIBL")) return false;
    if (!call.model.libraryExists(libs[i])) {
      return call.fail("CPF2110", "Library &1 not found.", {libs[i]});
    }
    // A library appears once in the whole list, the current library included.
    auto before = libs.begin() + static_cast<std::ptrdiff_t>(i);
    if (libs[i] == current || std::find(libs.begin(), before, libs[i]) != before) {
      return call.fail("CPF2103", "Library &1 already exists in library list.", {libs[i]});
    }
  }
  call.job.userLibraries = libs;
  call.job.currentLibrary = current;
  call.send("CPC2101", kMessageTypeCompletion, 0, "Library list changed.");
  return true;
}

bool createLibrary(HostCall& call, const ClArguments& args) {
  std::string lib = single(args, "LIB");
  if (!checkName(call, lib, "LIB")) return false;
  if (!call.model.createLibrary(lib)) {
    return call.fail("CPF2111", "Library &1 already exists.", {lib});
  }
  call.send("CPC2102", kMessageTypeCompletion, 0, "Library &1 created.", {lib});
  return true;
}

bool changeJob(HostCall& call, const ClArguments& args) {
  std::string job = single(args, "JOB", "*");
  if (job != "*") return call.fail("CPF1321", "Job &1 not found.", {job});
  std::string ccsid = single(args, "CCSID", "*SAME");
  std::uint16_t newCcsid = call.job.ccsid;
  if (ccsid == "*SYSVAL") {
    newCcsid = call.model.systemCcsid();
  } else if (ccsid != "*SAME") {
    auto n = parseNumber(ccsid, kCcsidHex);
    if (!n || ccsid.rfind("0x", 0) == 0 ||
        (*n != kCcsidHex && iconvNameOf(static_cast<std::uint32_t>(*n)) == nullptr)) {
      return call.fail("CPF1845", "CCSID &1 not valid.", {ccsid});
    }
    newCcsid = static_cast<std::uint16_t>(*n);
  }
  std::string reply = single(args, "INQMSGRPY", "*SAME");
  if (reply != "*SAME" && reply != "*RQD" && reply != "*DFT" && reply != "*SYSRPYL") {
    return call.fail("CPF1344", "Inquiry message reply &1 not valid.", {reply});
  }
  call.job.ccsid = newCcsid;
  if (reply != "*SAME") call.job.inquiryReply = reply;
  return true;
}

// CALL PGM(LIB/PGM) PARM('a' 'b'): each value goes to the program as a character parameter of
// at least 32 bytes, blank-padded, in the job's CCSID.
bool callCommand(HostCall& call, const ClArguments& args) {
  std::string pgm = single(args, "PGM");
  std::string lib = "*LIBL";
  if (auto slash = pgm.find('/'); slash != std::string::npos) {
    lib = pgm.substr(0, slash);
    pgm = pgm.substr(slash + 1);
    if (lib != "*LIBL" && !checkName(call, lib, "PGM")) return false;
  }
  if (!checkName(call, pgm, "PGM")) return false;
  std::vector<ProgramParameter> params;
  if (auto it = args.find("PARM"); it != args.end()) {
    for (const auto& value : it->second) {
      auto bytes = fromUtf8(value, call.job.textCcsid());
      bytes.resize(std::max<std::size_t>(bytes.size(), 32), blankOf(call.job.textCcsid()));
      params.push_back({3, std::move(bytes)});
    }
  }
  return call.programs.callProgram(call, lib, pgm, params);
}

}  // namespace

void addJobCommands(HostPrograms& programs) {
  programs.addCommand("ADDLIBLE", {{"LIB", "POSITION"}, {"LIB"}, addLibraryListEntry});
  programs.addCommand("RMVLIBLE", {{"LIB"}, {"LIB"}, removeLibraryListEntry});
  programs.addCommand("CHGCURLIB", {{"CURLIB"}, {"CURLIB"}, changeCurrentLibrary});
  programs.addCommand("CHGLIBL", {{"LIBL", "CURLIB"}, {"LIBL"}, changeLibraryList});
  programs.addCommand("CRTLIB", {{"LIB", "TYPE", "TEXT"}, {"LIB"}, createLibrary});
  programs.addCommand("CHGJOB", {{"JOB", "CCSID", "INQMSGRPY"}, {}, changeJob});
  programs.addCommand("CALL", {{"PGM", "PARM"}, {"PGM"}, callCommand});
}

}  // namespace merl::hostsim
