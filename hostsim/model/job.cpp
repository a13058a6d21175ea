#include "hostsim/model/job.h"

#include <cstdio>

namespace merl::hostsim {

std::string Job::numberText() const {
  char text[8];
  std::snprintf(text, sizeof text, "%06u", static_cast<unsigned>(number % 1000000));
  return text;
}

}  // namespace merl::hostsim
