#include "hostsim/programs/host_programs.h"

#include <algorithm>
#include <mutex>

#include "hostsim/model/host_model.h"
#include "hostsim/programs/cl_command.h"

namespace merl::hostsim {

void HostCall::send(const char* id, const char* type, std::uint16_t severity, std::string_view text,
                    std::vector<std::string> inserts) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
      std::size_t n = static_cast<std::size_t>(text[i + 1] - '1');
      if (n < inserts.size()) out += inserts[n];
      ++i;
    } else {
      out += text[i];
    }
  }
  messages.push_back({id, type, severity, std::move(out)});
}

bool HostCall::fail(const char* id, std::string_view text, std::vector<std::string> inserts) {
  send(id, kMessageTypeEscape, 40, text, std::move(inserts));
  return false;
}

void HostPrograms::addProgram(std::string library, std::string name, ProgramFn fn) {
  std::unique_lock lock(mutex_);
  programs_[{std::move(library), std::move(name)}] = std::move(fn);
}

void HostPrograms::addCommand(std::string name, CommandDefinition definition) {
  std::unique_lock lock(mutex_);
  commands_[std::move(name)] = std::move(definition);
}

bool HostPrograms::runCommand(HostCall& call, std::string_view text) const {
  CommandDefinition def;
  ClArguments args;
  if (!prepare(call, text, &def, &args)) return false;
  return def.run(call, args);
}

bool HostPrograms::checkCommand(HostCall& call, std::string_view text) const {
  CommandDefinition def;
  ClArguments args;
  return prepare(call, text, &def, &args);
}

bool HostPrograms::prepare(HostCall& call, std::string_view text, CommandDefinition* definition,
                           ClArguments* arguments) const {
  if (text.starts_with('?')) text.remove_prefix(1);
  ClCommand cmd;
  try {
    cmd = parseClCommand(text);
  } catch (const ClSyntaxError& e) {
    call.send("CPD0013", kMessageTypeDiagnostic, 30, "Command not valid: &1.", {e.what()});
    call.send("CPF0001", kMessageTypeEscape, 30, "Error found on command.");
    return false;
  }
  CommandDefinition& def = *definition;
  {
    std::shared_lock lock(mutex_);
    auto it = commands_.find(cmd.name);
    if (it == commands_.end() ||
        !(cmd.library.empty() || cmd.library == "*LIBL" || cmd.library == "QSYS")) {
      lock.unlock();
      std::string lib = cmd.library.empty() ? "*LIBL" : cmd.library;
      call.send("CPD0030", kMessageTypeDiagnostic, 30, "Command &1 in library &2 not found.",
                {cmd.name, lib});
      call.send("CPF0006", kMessageTypeEscape, 30, "Errors occurred in command.");
      return false;
    }
    def = it->second;
  }

  ClArguments& args = *arguments;
  std::size_t nextPositional = 0;
  bool bad = false;
  for (const auto& p : cmd.parameters) {
    std::string keyword = p.keyword;
    if (keyword.empty()) {
      if (nextPositional >= def.keywords.size()) {
        call.send("CPD0071", kMessageTypeDiagnostic, 30,
                  "More positional parameters specified than allowed.");
        bad = true;
        break;
      }
      keyword = def.keywords[nextPositional++];
    } else if (std::find(def.keywords.begin(), def.keywords.end(), keyword) == def.keywords.end()) {
      call.send("CPD0043", kMessageTypeDiagnostic, 30, "Keyword &1 not valid for this command.",
                {keyword});
      bad = true;
      continue;
    }
    if (!args.emplace(keyword, p.values).second) {
      call.send("CPD0044", kMessageTypeDiagnostic, 30, "Keyword &1 appears more than once.",
                {keyword});
      bad = true;
    }
  }
  for (const auto& r : def.required) {
    if (!bad && args.find(r) == args.end()) {
      call.send("CPD0072", kMessageTypeDiagnostic, 30, "Parameter &1 required.", {r});
      bad = true;
    }
  }
  if (bad) {
    call.send("CPF0001", kMessageTypeEscape, 30, "Error found on &1 command.", {cmd.name});
    return false;
  }
  return true;
}

bool HostPrograms::callProgram(HostCall& call, std::string_view library, std::string_view program,
                               std::vector<ProgramParameter>& parameters) const {
  ProgramFn fn;
  {
    std::shared_lock lock(mutex_);
    const ProgramFn* found = nullptr;
    if (library == "*LIBL") {
      found = findInLibraryList(call.job, program);
    } else if (call.model.libraryExists(library)) {
      auto it = programs_.find({std::string(library), std::string(program)});
      if (it != programs_.end()) found = &it->second;
    }
    if (found != nullptr) fn = *found;
  }
  if (!fn) {
    return call.fail("CPF9811", "Program &1 in library &2 not found.",
                     {std::string(program), std::string(library)});
  }
  return fn(call, parameters);
}

bool HostPrograms::inLibraryList(const Job& job, std::string_view program) const {
  std::shared_lock lock(mutex_);
  return findInLibraryList(job, program) != nullptr;
}

const ProgramFn* HostPrograms::findInLibraryList(const Job& job, std::string_view program) const {
  for (const auto& lib : job.libraryList()) {
    auto it = programs_.find({lib, std::string(program)});
    if (it != programs_.end()) return &it->second;
  }
  return nullptr;
}

}  // namespace merl::hostsim
