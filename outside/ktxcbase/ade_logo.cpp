#include <string>

#include "platform/base/trace.h"
#include "outside/ktxcbase/ktxcbase.h"

void AdeLogo(int mode, std::uint32_t owner, const char* release) {
  merl::traceEntry("AdeLogo " + std::to_string(mode) + " " + std::to_string(owner) + " " +
                   (release ? release : ""));
}
