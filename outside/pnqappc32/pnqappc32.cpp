// The APPC configuration stand-in: the configured systems come from $MERL_HOME/appc_systems.

#include "outside/pnqappc32/pnqappc32.h"

#include <cstring>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "platform/text/config_line.h"
#include "platform/base/merl_home.h"

int PNQAPPC_QueryConfiguredSystems(void*, int* count, char* buffer) {
  if (!count || !buffer) return PNQAPPC_BAD_ARGUMENT;
  const auto file = merl::merlHome() / "appc_systems";
  std::error_code ec;
  std::vector<std::string> names;
  if (std::filesystem::exists(file, ec)) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return PNQAPPC_CONFIG_UNREADABLE;
    for (std::string line; std::getline(in, line);) {
      const auto words = merl::configLineWords(line);
      if (words.empty()) continue;
      if (words.front().size() > PNQAPPC_NAME_SIZE) return PNQAPPC_CONFIG_INVALID;
      names.push_back(words.front());
    }
    if (in.bad()) return PNQAPPC_CONFIG_UNREADABLE;
  }
  std::memset(buffer, 0, PNQAPPC_MAX_SYSTEMS * PNQAPPC_NAME_SIZE);
  for (std::size_t i = 0; i < names.size() && i < PNQAPPC_MAX_SYSTEMS; ++i)
    std::memcpy(buffer + i * PNQAPPC_NAME_SIZE, names[i].data(), names[i].size());
  *count = static_cast<int>(names.size());
  return PNQAPPC_OK;
}

void PNQAPPC_Cleanup(void) {}
