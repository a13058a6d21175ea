#include "platform/gwqnstyl/a_message_text.h"

#include <dlfcn.h>

#include <array>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <vector>

#include "platform/base/merl_home.h"

namespace {

using Catalogue = std::map<unsigned long, std::string>;

std::filesystem::path ownDir() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&ownDir), &info) && info.dli_fname)
    return std::filesystem::path(info.dli_fname).parent_path();
  return {};
}

std::filesystem::path findCatalogue(const std::string& fileName) {
  std::vector<std::filesystem::path> dirs{ownDir(), merl::programDir()};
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

// Catalogues are read once per process and file name. They are never freed, so that texts can
// still be made while the process exits (destructors of other libraries log).
const Catalogue& catalogue(const std::string& fileName) {
  static auto* lock = new std::mutex;
  static auto* loaded = new std::map<std::string, Catalogue>;
  std::lock_guard guard(*lock);
  auto it = loaded->find(fileName);
  if (it == loaded->end()) it = loaded->emplace(fileName, readCatalogue(fileName)).first;
  return it->second;
}

}  // namespace

AMessageText::AMessageText(unsigned long number, const char* fileName, const char* insert1,
                           const char* insert2, const char* insert3, const char* insert4,
                           const char* insert5, const char* insert6, const char* insert7,
                           const char* insert8, const char* insert9) {
  const std::array<const char*, 9> inserts{insert1, insert2, insert3, insert4, insert5,
                                           insert6, insert7, insert8, insert9};
  const std::string file = fileName ? fileName : "";
  const Catalogue& messages = catalogue(file);
  auto it = messages.find(number);
  if (it == messages.end()) {
    text_ = file + " message " + std::to_string(number);
    const char* separator = ":";
    for (const char* insert : inserts) {
      if (!insert) continue;
      text_ += separator;
      text_ += ' ';
      text_ += insert;
      separator = ",";
    }
    return;
  }
  const std::string& pattern = it->second;
  text_.reserve(pattern.size());
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] >= '1' &&
        pattern[i + 1] <= '9') {
      if (const char* insert = inserts[static_cast<std::size_t>(pattern[i + 1] - '1')])
        text_ += insert;
      ++i;
    } else {
      text_ += pattern[i];
    }
  }
}
