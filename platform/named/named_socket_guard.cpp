#include "platform/named/named_socket_guard.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/named/named_object_dir.h"

namespace merl::named {

namespace {

// The payload: the socket's file name, zero-padded.
constexpr std::size_t kPayloadSize = NAME_MAX + 1;

bool isSocketName(std::string_view name) {
  return name.size() > 1 && name.size() <= NAME_MAX && name.front() == '.' && name != ".." &&
         name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

}  // namespace

ObjectFile claimSocketName(std::string_view socketName, std::error_code& ec) {
  ec.clear();
  if (!isSocketName(socketName)) {
    ec.assign(EINVAL, std::system_category());
    return {};
  }
  auto init = [&](std::span<std::byte> payload) {
    std::memcpy(payload.data(), socketName.data(), socketName.size());
  };
  ObjectFile guard = ObjectFile::createOrOpen(socketName, ObjectKind::kSocketGuard, kPayloadSize,
                                              init, kPayloadSize, ec);
  if (ec.value() == EPROTOTYPE || ec.value() == EBADMSG || (!ec && !guard.createdNew())) {
    ec.assign(EADDRINUSE, std::system_category());
    return {};
  }
  return guard;
}

void removeGuardedSocket(const ObjectFolder& folder, std::span<const std::byte> payload) {
  const auto* text = reinterpret_cast<const char*>(payload.data());
  const std::string name(text, std::find(text, text + payload.size(), '\0'));
  if (!isSocketName(name)) return;
  struct stat st {};
  if (::fstatat(folder.descriptor(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISSOCK(st.st_mode) && st.st_uid == ::geteuid())
    ::unlinkat(folder.descriptor(), name.c_str(), 0);
}

}  // namespace merl::named
