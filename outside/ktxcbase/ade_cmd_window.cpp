#include <string>

#include "platform/base/trace.h"
#include "outside/ktxcbase/ktxcbase.h"

void AdeCmdWindow(int mode) { merl::traceEntry("AdeCmdWindow " + std::to_string(mode)); }
