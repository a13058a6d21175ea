#include "platform/net/hosts_file.h"

#include <strings.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "platform/text/config_line.h"
#include "platform/base/merl_home.h"

namespace merl::net {

std::optional<HostsEntry> lookUpHostsFile(const std::string& systemName) {
  std::ifstream in(merlHome() / "hosts", std::ios::binary);
  for (std::string line; in && std::getline(in, line);) {
    const auto words = configLineWords(line);
    if (words.size() < 2 || strcasecmp(words[0].c_str(), systemName.c_str()) != 0) continue;
    HostsEntry entry{words[1], 0};
    if (words.size() > 2) {
      const std::string& offset = words[2];
      const char* begin = offset.data() + (offset.front() == '+' ? 1 : 0);
      const char* end = offset.data() + offset.size();
      auto [next, error] = std::from_chars(begin, end, entry.portOffset);
      if (error != std::errc() || next != end) continue;
    }
    return entry;
  }
  return std::nullopt;
}

long systemPort(const std::string& systemName, long standardPort) {
  const std::optional<HostsEntry> entry = lookUpHostsFile(systemName);
  return standardPort + (entry ? entry->portOffset : 0);
}

void writeHostsEntry(const std::string& systemName, const std::string& address, long portOffset) {
  const auto file = merlHome() / "hosts";
  std::filesystem::create_directories(merlHome());
  std::string kept;
  {
    std::ifstream in(file, std::ios::binary);
    for (std::string line; in && std::getline(in, line);) {
      const auto words = configLineWords(line);
      if (!words.empty() && strcasecmp(words[0].c_str(), systemName.c_str()) == 0) continue;
      kept += line + '\n';
    }
  }
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << kept << systemName << ' ' << address << ' ' << portOffset << '\n';
  if (!out.flush()) throw std::runtime_error("cannot write " + file.string());
}

}  // namespace merl::net
