#include "request/streams/transfer/member_file_writer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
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

// A new file counts as abandoned only when nothing has written it for this long. Its process may
// run on another machine that shares the folder, or in another process space, where this one
// cannot see it: such a transfer writes its file at every buffer it fills, and each of its waits
// on its peer is bounded in minutes, so a day without a write leaves room for the slowest live
// transfer and for the clocks of machines sharing the folder that disagree.
constexpr auto kAbandonedAge = std::chrono::hours(24);

// The highest process id of this system; the kernel's own ceiling when it cannot be read.
pid_t highestPid() {
  constexpr pid_t kCeiling = 4194304;
  pid_t highest = 0;
  std::ifstream("/proc/sys/kernel/pid_max") >> highest;
  return highest > 0 ? highest : kCeiling;
}

// Whether `text` is a decimal number as open() writes one (digits, no leading zero); its value
// goes to `value`.
bool readNumber(std::string_view text, std::uint64_t& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && error == std::errc{} && end == text.data() + text.size() &&
         (text.size() == 1 || text.front() != '0');
}

// The process id in `name` when it is the name of a new file for the target `targetName` as
// open() makes them, ".TARGET.PID.N", with a PID that a process of this system can have; else 0.
pid_t temporaryOwner(std::string_view name, std::string_view targetName, pid_t highest) {
  const std::string prefix = "." + std::string(targetName) + ".";
  if (!name.starts_with(prefix)) return 0;
  const std::string_view numbers = name.substr(prefix.size());
  const std::size_t dot = numbers.find('.');
  if (dot == std::string_view::npos) return 0;
  std::uint64_t pid = 0, counter = 0;
  if (!readNumber(numbers.substr(0, dot), pid) || !readNumber(numbers.substr(dot + 1), counter) ||
      pid == 0 || pid > static_cast<std::uint64_t>(highest))
    return 0;
  return static_cast<pid_t>(pid);
}

// Removes the new files that transfers into the target `targetName` of `directory` left when
// their process was killed: nothing else ever would, and each may be as large as a whole member.
// A file counts only when its name is one of those for this target, it is ours and regular, its
// process no longer runs, and nothing has written it for kAbandonedAge. Hidden files of the
// user's that merely look alike are left alone.
void removeAbandonedFiles(const fs::path& directory, const std::string& targetName) {
  const pid_t highest = highestPid();
  const auto oldest = std::chrono::system_clock::now() - kAbandonedAge;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(directory, ec)) {
    const pid_t owner = temporaryOwner(entry.path().filename().string(), targetName, highest);
    struct stat st {};
    if (owner <= 0 || ::lstat(entry.path().c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != ::geteuid() || std::chrono::system_clock::from_time_t(st.st_mtime) > oldest)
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
  removeAbandonedFiles(directory, target.filename().string());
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
  if (!buffer_) buffer_ = std::make_unique<char[]>(kBufferSize);
  std::setvbuf(file_, buffer_.get(), _IOFBF, kBufferSize);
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
