#include "hostsim/base/data_files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "hostsim/base/parse_number.h"

namespace merl::hostsim {

namespace fs = std::filesystem;

std::vector<std::pair<std::string, std::string>> readSettings(const fs::path& file) {
  std::ifstream in(file);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  std::vector<std::pair<std::string, std::string>> out;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    std::size_t end = line.find_first_of(" \t", start);
    std::string key = line.substr(start, end - start);
    std::string value;
    if (end != std::string::npos) {
      std::size_t v = line.find_first_not_of(" \t", end);
      if (v != std::string::npos) value = line.substr(v);
      while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
    }
    out.emplace_back(std::move(key), std::move(value));
  }
  return out;
}

unsigned long settingNumber(const std::string& value, const fs::path& file, unsigned long max) {
  auto n = parseNumber(value, max);
  if (!n) throw std::runtime_error(file.string() + ": '" + value + "' is not a valid number");
  return *n;
}

void writeAtomically(const fs::path& file, const std::string& content,
                     std::optional<std::int64_t> modified) {
  writeAtomically(
      file, [&](std::ostream& out) { out << content; }, modified);
}

void writeAtomically(const fs::path& file, const std::function<void(std::ostream&)>& write,
                     std::optional<std::int64_t> modified) {
  fs::path tmp = file;
  tmp += ".tmp";
  {
    std::ofstream out(tmp, std::ios::trunc | std::ios::binary);
    write(out);
    if (!out.flush()) throw std::runtime_error("cannot write " + tmp.string());
  }
  if (modified) setModifiedSeconds(tmp, *modified);
  fs::rename(tmp, file);
}

void setModifiedSeconds(const fs::path& file, std::int64_t seconds) {
  const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), 0}};
  if (::utimensat(AT_FDCWD, file.c_str(), times, 0) != 0) {
    throw std::runtime_error("cannot set the time of " + file.string() + ": " +
                             std::strerror(errno));
  }
}

std::int64_t modifiedSeconds(const fs::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) {
    throw std::runtime_error("cannot read the time of " + file.string() + ": " +
                             std::strerror(errno));
  }
  return st.st_mtim.tv_sec;
}

}  // namespace merl::hostsim
