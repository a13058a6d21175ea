// KTXCMSGP, the launcher of tool libraries (launcher.h).

#include "platform/base/program_signals.h"
#include "tools/launcher/launcher.h"

int main(int argc, char** argv) {
  merl::ignoreFileSizeSignal();
  return launch(argc, argv);
}
