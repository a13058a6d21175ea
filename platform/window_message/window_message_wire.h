#pragma once
// The records that travel over a window's socket, and the address of that socket. Both ends run
// on one machine, so integers are in the machine's own byte order.

#include <sys/socket.h>
#include <sys/un.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/named/named_object_dir.h"
#include "platform/window_message/window_message.h"

namespace merl::window_wire {

enum class Delivery : std::uint32_t { kSend = 1, kPost = 2 };

// u32 delivery, u32 message, u64 param1, u64 param2.
inline constexpr std::size_t kRequestSize = 24;
// i64 result.
inline constexpr std::size_t kReplySize = 8;

struct Request {
  Delivery delivery = Delivery::kPost;
  WindowMessage message;
};

std::array<std::byte, kRequestSize> encodeRequest(const Request& request);
// Empty for a record of the wrong size or an unknown delivery.
std::optional<Request> decodeRequest(std::span<const std::byte> record);

std::array<std::byte, kReplySize> encodeReply(std::int64_t result);
std::optional<std::int64_t> decodeReply(std::span<const std::byte> record);

// The address of the socket `fileName` in `folder`, reached through the process's descriptor of
// the folder (/proc/self/fd/N/...): bind() and connect() take no folder descriptor, and the path
// of the folder could name another folder by now.
struct SocketAddress {
  sockaddr_un address{};
  socklen_t length = 0;
};
bool makeSocketAddress(const named::ObjectFolder& folder, const std::string& fileName,
                       SocketAddress& out, int& error);

}  // namespace merl::window_wire
