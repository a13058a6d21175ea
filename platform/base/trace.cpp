#include "platform/base/trace.h"

#include <cstdlib>
#include <string>

#include "platform/base/append_file.h"

namespace merl {

void traceEntry(std::string_view entry) {
  const char* file = std::getenv("MERL_TRACE");
  if (!file || !*file) return;
  std::string line(entry);
  line += '\n';
  (void)appendToFile(file, line);
}

}  // namespace merl
