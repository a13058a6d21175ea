// MERLSRV: the console program. One call runs one host request.

#include <string>
#include <vector>

#include "platform/base/program_edge.h"
#include "platform/base/program_signals.h"
#include "tools/console/console_program.h"
#include "utility/environment/util_process.h"

int main(int argc, char** argv) {
  merl::ignoreFileSizeSignal();
  return merl::runAtProgramEdge("MERLSRV", [&] {
    // Lives for the whole run: every way out of the program returns through here.
    MERLProcess process;
    return merl::console::runConsole(
        std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
  });
}
