#include "platform/named/named_object_dir.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace merl::named {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

bool isPlain(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '#' ||
         c == '$' || c == '@' || c == '.' || c == '_' || c == '-';
}

}  // namespace

std::filesystem::path defaultObjectDirectory() {
  return "/dev/shm/merl-" + std::to_string(geteuid());
}

void ensurePrivateDirectory(const std::filesystem::path& dir, std::error_code& ec) {
  ec.clear();
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    ec.assign(errno, std::system_category());
    return;
  }
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) {
    ec.assign(errno, std::system_category());
    return;
  }
  if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077) != 0) {
    ec.assign(EACCES, std::system_category());
  }
}

std::filesystem::path objectDirectory(std::error_code& ec) {
  ec.clear();
  if (const char* value = std::getenv("MERL_SHM_DIR"); value && *value) {
    std::filesystem::path dir(value);
    // Another process may make the same directory at the same moment, which create_directories
    // reports as a failure; what counts is that the directory is there afterwards.
    std::filesystem::create_directories(dir, ec);
    if (!std::filesystem::is_directory(dir, ec)) {
      if (!ec) ec.assign(ENOTDIR, std::system_category());
      return {};
    }
    return dir;
  }
  std::filesystem::path dir = defaultObjectDirectory();
  ensurePrivateDirectory(dir, ec);
  return ec ? std::filesystem::path() : dir;
}

std::string encodeObjectName(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    auto c = static_cast<unsigned char>(name[i]);
    if (isPlain(c) && !(i == 0 && c == '.')) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

std::filesystem::path objectPath(const std::filesystem::path& dir, std::string_view name,
                                 std::error_code& ec) {
  ec.clear();
  if (name.empty()) {
    ec.assign(EINVAL, std::system_category());
    return {};
  }
  std::string file = encodeObjectName(name);
  if (file.size() > NAME_MAX) {
    ec.assign(ENAMETOOLONG, std::system_category());
    return {};
  }
  return dir / file;
}

}  // namespace merl::named
