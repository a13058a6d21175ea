// The project manager's part programs and commands (host_programs.h): the check-out exits
// QPJM/KTXCCOEN and QPJM/KTXCCOEX, CHKOUTPART and CHGPARTINF. The commands change the part's
// line in its project file (project_manager.h): a check-out writes the job's user as the part's
// access key, a change writes today's date (YYMMDD) and time (HHMMSS).

#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "hostsim/base/data_files.h"
#include "hostsim/base/host_text.h"
#include "hostsim/base/sim_log.h"
#include "hostsim/host/fault_plan.h"
#include "hostsim/model/host_model.h"
#include "hostsim/programs/host_programs.h"
#include "hostsim/projects/project_manager.h"

namespace merl::hostsim {
namespace {

namespace fs = std::filesystem;

constexpr char kLibrary[] = "QPJM";
// The fields of a part line after "part ": group, type and part name, and those changed here.
constexpr std::size_t kGroupField = 0;
constexpr std::size_t kTypeField = 1;
constexpr std::size_t kPartField = 2;
constexpr std::size_t kAccessKeyField = 4;
constexpr std::size_t kDateField = 6;
constexpr std::size_t kTimeField = 7;
constexpr std::size_t kPartFields = 11;

// Project files are read, changed and written back by one command at a time.
std::mutex projectFilesMutex;

std::string single(const ClArguments& args, const char* keyword) {
  auto it = args.find(keyword);
  return it == args.end() || it->second.empty() ? std::string() : upperCase(it->second.front());
}

std::vector<std::string> split(const std::string& text) {
  std::vector<std::string> fields;
  std::istringstream in(text);
  for (std::string field; std::getline(in, field, '|');) fields.push_back(field);
  if (!text.empty() && text.back() == '|') fields.emplace_back();
  return fields;
}

std::string join(const std::vector<std::string>& fields) {
  std::string text;
  for (std::size_t i = 0; i < fields.size(); ++i) text += (i == 0 ? "" : "|") + fields[i];
  return text;
}

struct PartName {
  std::string project, group, type, part;
  std::string text() const { return project + "/" + group + "/" + type + "/" + part; }
};

PartName partName(const ClArguments& args) {
  return {single(args, "PRJ"), single(args, "GRP"), single(args, "TYPE"), single(args, "PART")};
}

// Runs `change` on the fields of the part's line and writes the file back when it returns true;
// false when the project has no such part.
bool changePart(const fs::path& dataDir, const PartName& name,
                const std::function<bool(std::vector<std::string>&)>& change) {
  std::lock_guard lock(projectFilesMutex);
  if (dataDir.empty() || !fs::is_directory(dataDir / "projects")) return false;
  for (const auto& entry : fs::directory_iterator(dataDir / "projects")) {
    if (upperCase(entry.path().filename().string()) != name.project) continue;
    std::ifstream in(entry.path());
    std::string content;
    bool found = false;
    bool changed = false;
    for (std::string line; std::getline(in, line);) {
      if (!found && line.rfind("part ", 0) == 0) {
        std::vector<std::string> f = split(line.substr(5));
        if (f.size() == kPartFields && upperCase(f[kGroupField]) == name.group &&
            upperCase(f[kTypeField]) == name.type && upperCase(f[kPartField]) == name.part) {
          found = true;
          changed = change(f);
          line = "part " + join(f);
        }
      }
      content += line + "\n";
    }
    in.close();
    if (changed) writeAtomically(entry.path(), content);
    return found;
  }
  return false;
}

// The text without blanks at either end, as the host compares its fixed-width fields.
std::string unpadded(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  text.erase(0, text.find_first_not_of(' '));
  return text;
}

std::string parameterText(const ProgramParameter& p, std::uint32_t ccsid) {
  return unpadded(toUtf8(p.data, ccsid));
}

// KTXCCOEN (project, group, type, part, user) and KTXCCOEX (the same, access key, library).
ProgramFn checkOutExit(const char* program, std::size_t parameters, FaultPlan* faults,
                       SimLog* log) {
  return [=](HostCall& call, std::vector<ProgramParameter>& p) {
    if (p.size() != parameters)
      return call.fail("CPD0172", "Parameters passed on CALL do not match those required.");
    std::string line = std::string("QPJM/") + program;
    for (const ProgramParameter& parameter : p)
      line += " '" + parameterText(parameter, call.job.textCcsid()) + "'";
    if (log != nullptr && log->enabled()) log->write(line);
    if (faults != nullptr && faults->failsCall(program, 0))
      return call.fail("CPF9898", "Program &1 ended abnormally.", {program});
    return true;
  };
}

void heed(HostCall& call) {
  if (call.answer != nullptr) call.answer->completion = kRcHeedMessages;
}

// What a part command found: the part's name, and its holder (the access key without blanks).
struct PartCommand {
  PartName name;
  std::string holder;
  bool found = false;
};

// Logs `command` and runs `change` on the fields of the part the arguments name, as changePart.
PartCommand runOnPart(
    HostCall& call, const ClArguments& args, SimLog* log, const char* command,
    const std::function<bool(const std::string& holder, std::vector<std::string>& f)>& change) {
  PartCommand part{partName(args), {}, false};
  if (log != nullptr && log->enabled())
    log->write(std::string(command) + " " + part.name.text() + " by " + call.job.user);
  part.found = changePart(call.model.dataDir(), part.name, [&](std::vector<std::string>& f) {
    part.holder = unpadded(upperCase(f[kAccessKeyField]));
    return change(part.holder, f);
  });
  if (!part.found) call.fail("PJM0002", "Part &1 not found.", {part.name.text()});
  return part;
}

// CHKOUTPART PRJ() GRP() TYPE() PART() PRMCODE(): checks the part out to the job's user.
bool checkOutPart(HostCall& call, const ClArguments& args, SimLog* log) {
  const std::string& user = call.job.user;
  const PartCommand part =
      runOnPart(call, args, log, "CHKOUTPART", [&](const std::string& holder, auto& f) {
        if (!holder.empty()) return false;
        f[kAccessKeyField] = user;
        return true;
      });
  if (!part.found) return false;
  if (part.holder.empty()) {
    call.send("PJM1672", kMessageTypeCompletion, 0, "Part &1 checked out to &2.",
              {part.name.text(), user});
    return true;
  }
  if (part.holder == user) {
    call.send("PJM1664", kMessageTypeInformational, 10, "Part &1 already checked out to &2.",
              {part.name.text(), user});
    heed(call);
    return true;
  }
  return call.fail("PJM1665", "Part &1 is checked out to &2.", {part.name.text(), part.holder});
}

// CHGPARTINF PRJ() GRP() TYPE() PART(): records a change of a part checked out to the job's user.
bool changePartInformation(HostCall& call, const ClArguments& args, SimLog* log) {
  const std::string& user = call.job.user;
  const PartCommand part =
      runOnPart(call, args, log, "CHGPARTINF", [&](const std::string& holder, auto& f) {
        if (holder != user) return false;
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        char date[7];
        char time[7];
        std::strftime(date, sizeof date, "%y%m%d", &local);
        std::strftime(time, sizeof time, "%H%M%S", &local);
        f[kDateField] = date;
        f[kTimeField] = time;
        return true;
      });
  if (!part.found) return false;
  if (part.holder != user) {
    // The command ends with the escape message in its messages for the caller to heed.
    call.send("PJM1666", kMessageTypeEscape, 40, "Part &1 is not checked out to &2.",
              {part.name.text(), user});
    heed(call);
  }
  return true;
}

}  // namespace

void addProjectPartPrograms(HostPrograms& programs, FaultPlan* faults, SimLog* log) {
  programs.addProgram(kLibrary, "KTXCCOEN", checkOutExit("KTXCCOEN", 5, faults, log));
  programs.addProgram(kLibrary, "KTXCCOEX", checkOutExit("KTXCCOEX", 7, faults, log));
  const std::vector<std::string> part{"PRJ", "GRP", "TYPE", "PART"};
  std::vector<std::string> checkOut = part;
  checkOut.push_back("PRMCODE");
  programs.addCommand("CHKOUTPART",
                      {checkOut, part, [log](HostCall& call, const ClArguments& args) {
                         return checkOutPart(call, args, log);
                       }});
  programs.addCommand("CHGPARTINF", {part, part, [log](HostCall& call, const ClArguments& args) {
                                       return changePartInformation(call, args, log);
                                     }});
}

}  // namespace merl::hostsim
