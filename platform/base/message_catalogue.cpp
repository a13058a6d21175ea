#include "platform/base/message_catalogue.h"

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <vector>

#include "platform/base/merl_home.h"

namespace merl {

namespace {

using Catalogue = std::map<unsigned long, std::string>;

std::filesystem::path findCatalogue(const std::string& fileName) {
  const auto own = moduleDir(reinterpret_cast<const void*>(&findCatalogue));
  std::vector<std::filesystem::path> dirs{own, programDir(), dataDirBeside(own)};
  if (const char* path = std::getenv("MERL_LIBPATH")) {
    std::istringstream in(path);
    for (std::string dir; std::getline(in, dir, ':');)
      if (!dir.empty()) dirs.emplace_back(dir);
  }
  std::error_code ec;
  for (const auto& dir : dirs)
    if (!dir.empty() && std::filesystem::is_regular_file(dir / fileName, ec)) return dir / fileName;
  return {};
}

Catalogue readCatalogue(const std::string& fileName) {
  Catalogue result;
  if (fileName.empty()) return result;
  auto path = findCatalogue(fileName);
  if (path.empty()) return result;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    // A line that is not "NUMBER TEXT", or whose number does not fit, is skipped: a damaged
    // catalogue costs texts, never the caller's work.
    unsigned long number = 0;
    const char* end = line.data() + line.size();
    auto [stop, ec] = std::from_chars(line.data(), end, number);
    if (ec != std::errc() || stop == line.data() || stop + 1 >= end || *stop != ' ') continue;
    result[number] = std::string(stop + 1, end);
  }
  return result;
}

// Never freed, so that texts can still be made while the process exits (destructors of other
// libraries log).
const Catalogue& catalogue(const std::string& fileName) {
  static auto* lock = new std::mutex;
  static auto* loaded = new std::map<std::string, Catalogue>;
  std::lock_guard guard(*lock);
  auto it = loaded->find(fileName);
  if (it == loaded->end()) it = loaded->emplace(fileName, readCatalogue(fileName)).first;
  return it->second;
}

}  // namespace

std::optional<std::string> catalogueMessage(const std::string& fileName, unsigned long number,
                                            std::span<const char* const> inserts) {
  const Catalogue& messages = catalogue(fileName);
  auto it = messages.find(number);
  if (it == messages.end()) return std::nullopt;
  const std::string& pattern = it->second;
  std::string text;
  text.reserve(pattern.size());
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] >= '1' &&
        pattern[i + 1] <= '9') {
      const auto index = static_cast<std::size_t>(pattern[i + 1] - '1');
      if (index < inserts.size() && inserts[index]) text += inserts[index];
      ++i;
    } else {
      text += pattern[i];
    }
  }
  return text;
}

}  // namespace merl
