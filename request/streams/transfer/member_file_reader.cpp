#include "request/streams/transfer/member_file_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace merl::request {

namespace {
constexpr std::size_t kBufferSize = 1 << 16;
// The most a text record needs to see to know where its line ends: the record, "\r" and "\n".
constexpr std::size_t kLineLookahead = kMemberRecordMax + 2;

bool isDevice(const struct stat& st) { return S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode); }
}  // namespace

MemberFileReader::~MemberFileReader() {
  if (fd_ >= 0) ::close(fd_);
}

bool MemberFileReader::open(const std::string& path, bool binary) {
  // A device is no file of records: /dev/null would become an empty member, /dev/zero an endless
  // one. It is refused before it is opened (an open may act on a device), and again afterwards,
  // in case the name was changed between the two.
  struct stat named {};
  if (::stat(path.c_str(), &named) == 0 && isDevice(named)) return false;
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) return false;
  struct stat opened {};
  if (::fstat(fd_, &opened) != 0 || isDevice(opened)) return false;
  binary_ = binary;
  buffer_.resize(kBufferSize);
  // A file that cannot be read at all (a directory, say) fails here, before anything is sent.
  fill(binary ? kMemberRecordMax : kLineLookahead);
  return !failed_;
}

void MemberFileReader::fill(std::size_t wanted) {
  if (available() >= wanted || eof_) return;
  // What is left moves to the front: at most a record's worth, once per buffer.
  std::memmove(buffer_.data(), buffer_.data() + begin_, available());
  end_ -= begin_;
  begin_ = 0;
  while (end_ < wanted && !eof_) {
    const ssize_t n = ::read(fd_, buffer_.data() + end_, buffer_.size() - end_);
    if (n > 0) {
      end_ += static_cast<std::size_t>(n);
    } else if (n == 0) {
      eof_ = true;
    } else if (errno != EINTR) {
      failed_ = eof_ = true;
    }
  }
}

bool MemberFileReader::next(std::span<const char>* record) {
  if (failed_) return false;
  if (binary_) {
    fill(kMemberRecordMax);
    if (failed_ || available() == 0) return false;
    const std::size_t n = std::min(available(), kMemberRecordMax);
    *record = {buffer_.data() + begin_, n};
    begin_ += n;
    return true;
  }
  fill(kLineLookahead);
  if (failed_ || available() == 0) return false;
  const char* start = buffer_.data() + begin_;
  const std::size_t window = std::min(available(), kLineLookahead);
  const auto* newline = static_cast<const char*>(std::memchr(start, '\n', window));
  std::size_t length = newline ? static_cast<std::size_t>(newline - start) : window;
  std::size_t consumed = newline ? length + 1 : length;
  if (newline && length > 0 && start[length - 1] == '\r') --length;
  if (length > kMemberRecordMax) {
    // A long line goes on in the next record.
    length = consumed = kMemberRecordMax;
  }
  *record = {start, length};
  begin_ += consumed;
  return true;
}

}  // namespace merl::request
