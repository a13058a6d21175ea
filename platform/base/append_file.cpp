#include "platform/base/append_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace merl {

AppendResult appendToFile(const std::filesystem::path& file, std::string_view bytes) {
  AppendResult result;
  const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    result.error = {errno, std::generic_category()};
    return result;
  }
  result.opened = true;
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      result.error = n < 0 ? std::error_code(errno, std::generic_category())
                           : std::make_error_code(std::errc::io_error);
      break;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0 && !result.error) result.error = {errno, std::generic_category()};
  return result;
}

}  // namespace merl
