#include "utility/environment/util_process.h"

#include <link.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/base/merl_home.h"
#include "platform/process/process_spawn.h"
#include "utility/environment/environment_setting.h"

namespace {

struct KnownProgram {
  const char* program;
  const char* arguments;
};

constexpr KnownProgram kPrograms[] = {
    {"MERLSRV", "SHUTDOWN"}, {"KTXCSVRD", ""},     {"GWQCTCP", ""},
    {"GWQEPW", ""},          {"MERLSRV LIBL", ""},
};

// The installation's SYSTEM directory. Built as a string of any length, so that a long
// installation directory cannot overrun a fixed buffer.
std::filesystem::path startDirectory() {
  if (auto iniDir = merl::utility::environmentSetting("MERLINIDIR"))
    return std::filesystem::path(*iniDir) / "SYSTEM";
  return merl::merlHome() / "SYSTEM";
}

// A loaded file matches the path itself, its file name, or the library name as libNAME.so or
// NAME.so; a name ending in ".so" also matches its versioned file (libc.so matches libc.so.6).
bool moduleNameMatches(std::string_view path, std::string_view module) {
  if (path == module) return true;
  const std::string_view file = path.substr(path.rfind('/') + 1);
  const std::string name(module);
  for (const std::string& candidate : {name, "lib" + name + ".so", name + ".so"}) {
    if (file == candidate) return true;
    const bool versioned = candidate.size() > 3 && candidate.ends_with(".so") &&
                           file.size() > candidate.size() + 1 && file.starts_with(candidate) &&
                           file[candidate.size()] == '.';
    if (versioned) return true;
  }
  return false;
}

struct ModuleSearch {
  std::string_view module;
  bool found = false;
};

}  // namespace

int UtilStartProcess(const std::string& program, const std::string& arguments) {
  const std::string commandLine = program + " " + arguments;
  return merl::spawnDetached(merl::splitCommandLine(commandLine), startDirectory());
}

int UtilStartProcess(const std::string& program, const std::vector<std::string>& arguments) {
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return merl::spawnDetached(argv, startDirectory());
}

int UtilStartProcess(UtilProcesses process) {
  const auto index = static_cast<std::size_t>(process);
  if (index >= std::size(kPrograms)) return 0;
  return UtilStartProcess(kPrograms[index].program, kPrograms[index].arguments);
}

int System(const char* commandLine) { return UtilStartProcess(commandLine ? commandLine : "", ""); }

int isModuleLoaded(const char* module) {
  if (!module || !*module) return 0;
  ModuleSearch search{module};
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* data) {
        auto* search = static_cast<ModuleSearch*>(data);
        std::string path = info->dlpi_name ? info->dlpi_name : "";
        // The main program is listed with an empty name.
        if (path.empty()) path = merl::programFile().string();
        if (!moduleNameMatches(path, search->module)) return 0;
        search->found = true;
        return 1;
      },
      &search);
  return search.found ? 1 : 0;
}

MERLProcess::MERLProcess() = default;
MERLProcess::~MERLProcess() = default;
