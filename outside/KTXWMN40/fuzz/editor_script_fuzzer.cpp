// An editor script of any lines: directives and the editor's commands, run against a fresh
// editor each time, with a transcript to /dev/null. The script runs in a scratch folder in
// memory, since commands may read and write documents.

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "outside/KTXWMN40/editor.h"
#include "outside/KTXWMN40/script.h"
#include "outside/KTXWMN40/transcript.h"
#include "platform/testing/run_home.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static merl::testing::RunHome home("merl-fuzz", true);
  if (size > 4096) return 0;
  // Only while the script runs: the fuzzer reads its corpus by paths relative to its own.
  const int before = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (before < 0 || ::chdir(home.root().c_str()) != 0) __builtin_trap();
  auto& editor = merl::editor::Editor::instance();
  editor.reset();
  merl::editor::Transcript transcript("/dev/null");
  editor.setTranscript(&transcript);
  {
    merl::editor::ScriptRunner runner(editor, &transcript);
    std::istringstream script(std::string(reinterpret_cast<const char*>(data), size));
    runner.run(script);
  }
  editor.setTranscript(nullptr);
  if (::fchdir(before) != 0) __builtin_trap();
  ::close(before);
  return 0;
}
