#pragma once
// The IPC channel of a host server, as its users see it: an opaque handle whose head has a fixed
// layout, so that a user can read the server name the channel was opened for.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/ktxcglob/ktxcglob_api.h"

// One open end of a channel; made by IpcOpen, freed by IpcClose.
struct IpcChannel;

// The head of every channel's control block.
struct IpcChannelHead {
  std::uint8_t mode;  // 1 client end, 2 server end
  std::uint8_t unused[3];
  std::int32_t lastError;
  char name[16];  // the server name, NUL-terminated
};
static_assert(offsetof(IpcChannelHead, mode) == 0);
static_assert(offsetof(IpcChannelHead, lastError) == 4);
static_assert(offsetof(IpcChannelHead, name) == 8);
static_assert(sizeof(IpcChannelHead) == 24);

namespace merl {

// The server name kept in the channel's head (empty for a null channel); bounded by its field.
inline std::string_view ipcChannelName(const IpcChannel* channel) {
  if (channel == nullptr) return {};
  const auto* head = reinterpret_cast<const IpcChannelHead*>(channel);
  return {head->name, ::strnlen(head->name, sizeof head->name)};
}

}  // namespace merl
