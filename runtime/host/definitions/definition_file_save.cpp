#include "runtime/host/definitions/definition_file_save.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace wvcc {

namespace {

std::atomic<void (*)()> beforeRenameHook{nullptr};

std::string failure(const char* what, const std::filesystem::path& path) {
  return std::string(what) + ' ' + path.string() + ": " + std::strerror(errno);
}

bool writeAll(int fd, std::string_view content) {
  while (!content.empty()) {
    ssize_t n = ::write(fd, content.data(), content.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    content.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

void setBeforeRenameHookForTesting(void (*hook)()) { beforeRenameHook.store(hook); }

std::string replaceFileAtomically(const std::filesystem::path& given, std::string_view content,
                                  mode_t mode) {
  // A link stays: the file it leads to is replaced, its temporary file beside it.
  std::filesystem::path path = given;
  std::error_code ec;
  if (std::filesystem::is_symlink(given, ec))
    if (auto target = std::filesystem::weakly_canonical(given, ec); !ec) path = target;
  std::string temp = (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return failure("create a temporary file for", path);
  std::string error;
  if (::fchmod(fd, mode) != 0)
    error = failure("set the mode of", temp);
  else if (!writeAll(fd, content))
    error = failure("write", temp);
  else if (::fsync(fd) != 0)
    error = failure("flush", temp);
  if (::close(fd) != 0 && error.empty()) error = failure("close", temp);
  if (error.empty()) {
    if (auto hook = beforeRenameHook.load()) hook();
    if (::rename(temp.c_str(), path.c_str()) != 0) error = failure("replace", path);
  }
  if (!error.empty()) {
    ::unlink(temp.c_str());
    return error;
  }
  // Make the rename itself durable; a failure here no longer risks the content.
  int dir = ::open(path.parent_path().empty() ? "." : path.parent_path().c_str(),
                   O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

std::string replaceExistingFile(const std::filesystem::path& path, std::string_view content) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return failure("find", path);
  return replaceFileAtomically(path, content, status.st_mode & 07777);
}

std::optional<std::filesystem::path> findFileIgnoringCase(const std::filesystem::path& dir,
                                                          const std::string& name) {
  namespace fs = std::filesystem;
  auto isFile = [](const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
  };
  if (isFile(dir / name)) return dir / name;
  std::optional<std::string> match;
  std::error_code ec;
  for (fs::directory_iterator it(dir.empty() ? fs::path(".") : dir, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string candidate = it->path().filename().string();
    if (::strcasecmp(candidate.c_str(), name.c_str()) != 0 || !isFile(dir / candidate)) continue;
    if (!match || candidate < *match) match = candidate;
  }
  if (!match) return std::nullopt;
  return dir / *match;
}

FileStamp FileStamp::of(const std::filesystem::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return {};
  FileStamp stamp;
  stamp.exists = true;
  stamp.modifiedNs =
      static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec;
  stamp.size = status.st_size;
  stamp.device = status.st_dev;
  stamp.inode = status.st_ino;
  return stamp;
}

}  // namespace wvcc
