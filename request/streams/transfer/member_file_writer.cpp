#include "request/streams/transfer/member_file_writer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <string_view>

namespace merl::request {

namespace {

namespace fs = std::filesystem;

constexpr int kMaxLinks = 40;  // as the kernel follows at most this many
constexpr int kNameAttempts = 100;
constexpr std::size_t kBufferSize = 1 << 16;

// The file that `path` stands for: the target of a chain of symbolic links, or `path` itself.
fs::path finalTarget(const fs::path& path) {
  fs::path at = path;
  std::error_code ec;
  for (int i = 0; i < kMaxLinks && fs::is_symlink(at, ec); ++i) {
    const fs::path next = fs::read_symlink(at, ec);
    if (ec) break;
    at = next.is_absolute() ? next : at.parent_path() / next;
  }
  return at;
}

std::atomic<unsigned> nameCounter{0};

bool isDecimal(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The process id in the name of a new file of ours, ".NAME.PID.N"; 0 when the name is not one.
pid_t temporaryOwner(std::string_view name) {
  const std::size_t counter = name.rfind('.');
  if (!name.starts_with('.') || counter == std::string_view::npos || counter < 3) return 0;
  const std::size_t pid = name.rfind('.', counter - 1);
  if (pid == std::string_view::npos || pid < 2) return 0;
  const std::string_view digits = name.substr(pid + 1, counter - pid - 1);
  pid_t owner = 0;
  if (!isDecimal(name.substr(counter + 1)) || !isDecimal(digits) ||
      std::from_chars(digits.data(), digits.data() + digits.size(), owner).ec != std::errc{})
    return 0;
  return owner;
}

// Removes the new files that transfers into `directory` left when their process was killed:
// nothing else ever would, and each may be as large as a whole member. A file counts only when
// it is ours, regular, and its process no longer runs.
void removeAbandonedFiles(const fs::path& directory) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(directory, ec)) {
    const pid_t owner = temporaryOwner(entry.path().filename().string());
    struct stat st {};
    if (owner <= 0 || ::lstat(entry.path().c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != ::geteuid())
      continue;
    if (::kill(owner, 0) != 0 && errno == ESRCH) ::unlink(entry.path().c_str());
  }
}

}  // namespace

MemberFileWriter::~MemberFileWriter() {
  if (file_ != nullptr) std::fclose(file_);
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

bool MemberFileWriter::open(const std::string& path) {
  if (path.empty()) return false;
  const fs::path target = finalTarget(path);
  const fs::path directory = target.has_parent_path() ? target.parent_path() : fs::path(".");
  struct stat old {};
  const bool replaces = ::stat(target.c_str(), &old) == 0;
  if (replaces && !S_ISREG(old.st_mode)) return false;
  removeAbandonedFiles(directory);
  int fd = -1;
  std::string name;
  for (int i = 0; i < kNameAttempts && fd < 0; ++i) {
    name = (directory / ("." + target.filename().string() + "." + std::to_string(::getpid()) + "." +
                         std::to_string(nameCounter++)))
               .string();
    // 0666 lets the umask decide the bits of a new file, as a plain create would.
    fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  temporary_ = name;
  if (replaces) ::fchmod(fd, old.st_mode & 07777);
  file_ = ::fdopen(fd, "wb");
  if (file_ == nullptr) {
    ::close(fd);
    return false;
  }
  std::setvbuf(file_, nullptr, _IOFBF, kBufferSize);
  target_ = target.string();
  return true;
}

bool MemberFileWriter::write(const void* data, std::size_t length) {
  if (failed_ || file_ == nullptr) return false;
  if (length != 0 && std::fwrite(data, 1, length, file_) != length) failed_ = true;
  return !failed_;
}

bool MemberFileWriter::commit() {
  if (file_ == nullptr) return false;
  const bool flushed = std::fflush(file_) == 0 && !std::ferror(file_);
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (failed_ || !flushed || !closed || ::rename(temporary_.c_str(), target_.c_str()) != 0)
    return false;
  temporary_.clear();
  return true;
}

}  // namespace merl::request
