// KTXCMSGP, the launcher of tool libraries (launcher.h).

#include "tools/launcher/launcher.h"

int main(int argc, char** argv) { return launch(argc, argv); }
