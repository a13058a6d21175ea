// MERLEDIT: the stand-in programmer's editor as a program. It loads its extension, sets it up,
// runs the command given after "/C" and its script, then closes every document and ends the
// extension.
//
//   MERLEDIT [/C command words...]
// Environment: MERLEDIT_EXTENSION the extension (a path, or a name looked for in the program's
// folder, then in the library folder: bin/ of a build tree, lib/ of an install, then as any
// library is loaded by name; default L4MERL); MERLEDIT_SCRIPT the script (script.h);
// MERLEDIT_TRANSCRIPT the transcript (transcript.h). The script is this editor's alone: it is
// taken out of the environment at the start, so that an editor that the system starts from this
// one (MERLEDIT /C ...) runs only its own command.

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "outside/KTXWMN40/editor.h"
#include "outside/KTXWMN40/script.h"
#include "outside/KTXWMN40/transcript.h"
#include "platform/base/load_by_name.h"
#include "platform/base/merl_home.h"
#include "platform/base/program_edge.h"
#include "platform/text/ascii_case.h"

namespace {

using ExtensionEntry = int (*)(std::uint32_t, std::uint16_t, std::uint32_t, const char*);
constexpr int kCrashStatus = 3;
constexpr int kNoScriptStatus = 1;
constexpr int kNoHomeStatus = 1;

// The words after "/C", joined by single blanks; an empty word and a word holding a blank are
// quoted again.
std::string commandAfterC(int argc, char** argv) {
  std::string command;
  bool after = false;
  for (int at = 1; at < argc; ++at) {
    const std::string word = argv[at];
    if (!after) {
      after = merl::equalsIgnoringAsciiCase(word, "/C");
      continue;
    }
    if (!command.empty()) command += ' ';
    command += word.empty() || word.find(' ') != std::string::npos ? "\"" + word + "\"" : word;
  }
  return command;
}

std::unique_ptr<merl::LoadedLibrary> loadExtension(const std::string& name) {
  if (name.find('/') == std::string::npos) {
    const std::filesystem::path program = merl::programDir();
    for (const auto& folder :
         {program, program.parent_path(), program.parent_path().parent_path() / "lib"}) {
      const auto file = folder / ("lib" + name + ".so");
      std::error_code error;
      if (std::filesystem::exists(file, error))
        return std::make_unique<merl::LoadedLibrary>(file.string());
    }
  }
  return std::make_unique<merl::LoadedLibrary>(name);
}

const char* environment(const char* name, const char* otherwise) {
  const char* value = std::getenv(name);
  return value && *value ? value : otherwise;
}

// Opens the script: false, with the reason on standard error, when it cannot be read (a folder
// opens as a stream that has nothing to read).
bool openScript(const std::string& path, std::ifstream& script) {
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) {
    std::fprintf(stderr, "MERLEDIT: the script %s is a folder\n", path.c_str());
    return false;
  }
  script.open(path);
  if (!script) {
    std::fprintf(stderr, "MERLEDIT: cannot read the script %s: %s\n", path.c_str(),
                 std::strerror(errno));
    return false;
  }
  return true;
}

// The extension keeps its settings and logs under MERL_HOME: a home that cannot hold them would
// only fail every call of the extension, out of sight. False, with the reason on standard error,
// for such a home.
bool homeUsable() {
  std::error_code error;
  std::filesystem::create_directories(merl::settingsDir(), error);
  if (!error) return true;
  std::fprintf(stderr, "MERLEDIT: MERL_HOME %s cannot be used: %s\n", merl::merlHome().c_str(),
               error.message().c_str());
  return false;
}

int runEditor(int argc, char** argv) {
  if (!homeUsable()) return kNoHomeStatus;
  const char* scriptSetting = environment("MERLEDIT_SCRIPT", nullptr);
  const std::string scriptPath = scriptSetting ? scriptSetting : "";
  ::unsetenv("MERLEDIT_SCRIPT");
  const std::string extensionName = environment("MERLEDIT_EXTENSION", "L4MERL");
  const auto extension = loadExtension(extensionName);
  const auto entry = extension->function<ExtensionEntry>("LScompCall");
  if (!entry) {
    std::fprintf(stderr, "MERLEDIT: no extension %s: %s\n", extensionName.c_str(),
                 extension->loaded() ? "it has no LScompCall" : extension->error().c_str());
    return 1;
  }
  std::unique_ptr<merl::editor::Transcript> transcript;
  if (const char* path = environment("MERLEDIT_TRANSCRIPT", nullptr))
    transcript = std::make_unique<merl::editor::Transcript>(path);

  merl::editor::Editor& editor = merl::editor::Editor::instance();
  editor.setExtension(entry);
  editor.setTranscript(transcript.get());
  merl::editor::ScriptRunner runner(editor, transcript.get());

  editor.callExtension(1);
  editor.run("MERL Z INIT");
  if (const std::string command = commandAfterC(argc, argv); !command.empty()) editor.run(command);
  int status = 0;
  if (!scriptPath.empty()) {
    std::ifstream script;
    if (!openScript(scriptPath, script)) {
      status = kNoScriptStatus;
    } else if (!runner.run(script)) {
      std::_Exit(kCrashStatus);
    }
  }
  editor.closeAll();
  editor.callExtension(3);
  editor.closeView();
  editor.setTranscript(nullptr);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  return merl::runAtProgramEdge("MERLEDIT", [&] { return runEditor(argc, argv); });
}
