#include "platform/window_message/window_message_wire.h"

#include <cerrno>
#include <cstring>

namespace merl {

std::string windowSocketName(std::uint32_t handle) { return ".window-" + std::to_string(handle); }

namespace window_wire {

namespace {

template <class T>
void put(std::byte* at, T value) {
  std::memcpy(at, &value, sizeof value);
}

template <class T>
T get(const std::byte* at) {
  T value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

}  // namespace

std::array<std::byte, kRequestSize> encodeRequest(const Request& request) {
  std::array<std::byte, kRequestSize> record{};
  put(record.data() + 0, static_cast<std::uint32_t>(request.delivery));
  put(record.data() + 4, request.message.message);
  put(record.data() + 8, request.message.param1);
  put(record.data() + 16, request.message.param2);
  return record;
}

std::optional<Request> decodeRequest(std::span<const std::byte> record) {
  if (record.size() != kRequestSize) return std::nullopt;
  auto delivery = get<std::uint32_t>(record.data());
  if (delivery != static_cast<std::uint32_t>(Delivery::kSend) &&
      delivery != static_cast<std::uint32_t>(Delivery::kPost)) {
    return std::nullopt;
  }
  Request request;
  request.delivery = static_cast<Delivery>(delivery);
  request.message.message = get<std::uint32_t>(record.data() + 4);
  request.message.param1 = get<std::uint64_t>(record.data() + 8);
  request.message.param2 = get<std::uint64_t>(record.data() + 16);
  return request;
}

std::array<std::byte, kReplySize> encodeReply(std::int64_t result) {
  std::array<std::byte, kReplySize> record{};
  put(record.data(), result);
  return record;
}

std::optional<std::int64_t> decodeReply(std::span<const std::byte> record) {
  if (record.size() != kReplySize) return std::nullopt;
  return get<std::int64_t>(record.data());
}

bool makeSocketAddress(const named::ObjectFolder& folder, const std::string& fileName,
                       SocketAddress& out, int& error) {
  out = SocketAddress{};
  out.address.sun_family = AF_UNIX;
  const std::string text = "/proc/self/fd/" + std::to_string(folder.descriptor()) + "/" + fileName;
  if (text.size() >= sizeof out.address.sun_path) {
    error = ENAMETOOLONG;
    return false;
  }
  std::memcpy(out.address.sun_path, text.data(), text.size());
  out.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + text.size() + 1);
  return true;
}

}  // namespace window_wire
}  // namespace merl
