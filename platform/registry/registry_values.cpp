#include "platform/registry/registry_values.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include "platform/base/file_lock.h"
#include "platform/base/i_exception.h"
#include "platform/base/merl_home.h"

namespace merl::registry {

namespace {

// A writer holding the lock for longer than this is taken to be stuck.
constexpr auto kLockTimeout = std::chrono::seconds(30);

struct Entry {
  std::string name;
  std::string value;
};

struct Section {
  std::string key;
  std::vector<Entry> entries;
};

bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// The whole file, or nullopt when it is missing, unreadable or too large.
std::optional<std::string> readFile(const std::filesystem::path& file) {
  Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return std::nullopt;
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
      static_cast<std::size_t>(info.st_size) > kMaxFileBytes)
    return std::nullopt;
  std::string content;
  char buffer[8192];
  for (;;) {
    ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    content.append(buffer, static_cast<std::size_t>(got));
    // The file may grow after fstat; never hold more than the bound.
    if (content.size() > kMaxFileBytes) return std::nullopt;
  }
  return content;
}

std::vector<Section> parse(std::string_view content) {
  std::vector<Section> sections;
  while (!content.empty()) {
    std::size_t end = content.find('\n');
    std::string_view line = content.substr(0, end);
    content.remove_prefix(end == std::string_view::npos ? content.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string_view bare = trimmed(line);
    if (bare.empty() || bare.front() == ';' || bare.front() == '#') continue;
    if (bare.front() == '[') {
      std::size_t close = bare.rfind(']');
      if (close == std::string_view::npos || close == 0) continue;  // malformed header: skipped
      sections.push_back({std::string(bare.substr(1, close - 1)), {}});
      continue;
    }
    std::size_t equals = line.find('=');
    if (equals == std::string_view::npos || sections.empty()) continue;  // stray line: skipped
    sections.back().entries.push_back(
        {std::string(trimmed(line.substr(0, equals))), std::string(line.substr(equals + 1))});
  }
  return sections;
}

std::vector<Section> load() {
  auto content = readFile(registryFile());
  return content ? parse(*content) : std::vector<Section>();
}

// The section of a key path (const or not, as the list), or null.
template <class Sections>
auto findSection(Sections& sections, std::string_view keyPath) -> decltype(&sections.front()) {
  for (auto& section : sections)
    if (sameName(section.key, keyPath)) return &section;
  return nullptr;
}

bool hasLineEnd(std::string_view text) {
  return text.find('\n') != std::string_view::npos || text.find('\r') != std::string_view::npos;
}

[[noreturn]] void writeFailed(const std::filesystem::path& file, const char* what) {
  throw located(IException("cannot " + std::string(what) + " " + file.string() + ": " +
                           std::strerror(errno)));
}

}  // namespace

std::filesystem::path registryFile() { return settingsDir() / "registry"; }

bool keyExists(std::string_view keyPath) {
  const auto sections = load();
  return findSection(sections, keyPath) != nullptr;
}

std::optional<std::string> readValue(std::string_view keyPath, std::string_view valueName,
                                     std::size_t maxBytes) {
  const auto sections = load();
  const Section* section = findSection(sections, keyPath);
  if (!section) return std::nullopt;
  for (const auto& entry : section->entries) {
    if (!sameName(entry.name, valueName)) continue;
    if (entry.value.size() > maxBytes) return std::nullopt;
    return entry.value;
  }
  return std::nullopt;
}

void writeValue(std::string_view keyPath, std::string_view valueName, std::string_view value) {
  if (keyPath.empty() || hasLineEnd(keyPath) || keyPath.find(']') != std::string_view::npos ||
      trimmed(keyPath) != keyPath)
    throw located(IInvalidParameter("registry key path not storable: " + std::string(keyPath)));
  if (hasLineEnd(valueName) || valueName.find('=') != std::string_view::npos ||
      trimmed(valueName) != valueName)
    throw located(IInvalidParameter("registry value name not storable: " + std::string(valueName)));
  if (hasLineEnd(value)) throw located(IInvalidParameter("registry value holds a line end"));

  const auto file = registryFile();
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  const auto lockFile = file.parent_path() / "registry.lock";
  const FileLock lock(lockFile, kLockTimeout);
  if (!lock.locked())
    throw located(IException("cannot lock " + lockFile.string() + ": " + lock.error().message()));

  // A file that exists but cannot be read (too large, no permission) is not replaced: its
  // values would be lost.
  std::vector<Section> sections;
  if (auto content = readFile(file))
    sections = parse(*content);
  else if (std::filesystem::exists(file, ec))
    throw located(IException("cannot read " + file.string() + " to update it"));
  Section* section = findSection(sections, keyPath);
  if (!section) {
    sections.push_back({std::string(keyPath), {}});
    section = &sections.back();
  }
  bool replaced = false;
  for (auto& entry : section->entries)
    if (sameName(entry.name, valueName)) {
      entry.value = std::string(value);
      replaced = true;
      break;
    }
  if (!replaced) section->entries.push_back({std::string(valueName), std::string(value)});

  std::string content;
  for (const auto& s : sections) {
    content += "[" + s.key + "]\n";
    for (const auto& entry : s.entries) content += entry.name + "=" + entry.value + "\n";
    content += "\n";
  }
  const auto temp = file.parent_path() / ("registry.tmp." + std::to_string(::getpid()));
  {
    Fd out(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (out.get() < 0) writeFailed(temp, "create");
    std::string_view rest = content;
    while (!rest.empty()) {
      ssize_t put = ::write(out.get(), rest.data(), rest.size());
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) {
        ::unlink(temp.c_str());
        writeFailed(temp, "write");
      }
      rest.remove_prefix(static_cast<std::size_t>(put));
    }
    if (::fsync(out.get()) != 0) {
      ::unlink(temp.c_str());
      writeFailed(temp, "flush");
    }
  }
  if (::rename(temp.c_str(), file.c_str()) != 0) {
    ::unlink(temp.c_str());
    writeFailed(file, "replace");
  }
}

}  // namespace merl::registry
