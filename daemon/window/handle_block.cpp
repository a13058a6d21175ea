#include "daemon/window/handle_block.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "daemon/window/shared_block.h"
#include "platform/named/named_file_mapping.h"
#include "request/ktxcreq.h"

namespace merl::daemon {

namespace {

constexpr std::size_t kHeaderSize = daemonblocks::kNamedSharedMemHeaderSize;

void putU32(std::byte* at, std::uint32_t value) { std::memcpy(at, &value, sizeof value); }

// The blocks this process published, with their names; used on the main thread only.
std::vector<std::pair<std::string, named::NamedFileMapping>>& published() {
  static auto* blocks = new std::vector<std::pair<std::string, named::NamedFileMapping>>;
  return *blocks;
}

}  // namespace

bool handleBlockExists(const std::string& name) {
  void* block = VDEGetNamedSharedMem(name.c_str());
  VDEFreeNamedSharedMem(block);
  return block != nullptr;
}

std::string handleBlockText(const std::string& name) {
  if (!handleBlockExists(name)) return {};
  const auto block = SharedBlockView::open(name);
  if (!block) return {};
  const auto* data = reinterpret_cast<const char*>(block->data().data());
  return std::string(data, strnlen(data, block->data().size()));
}

std::vector<std::uint32_t> handlesOf(std::string_view text) {
  std::vector<std::uint32_t> handles;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t start = text.find_first_not_of(' ', at);
    if (start == std::string_view::npos) break;
    const std::size_t end = std::min(text.find(' ', start), text.size());
    std::uint64_t value = 0;
    bool valid = true;
    for (std::size_t i = start; i < end && valid; ++i) {
      valid = text[i] >= '0' && text[i] <= '9';
      value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
      valid = valid && value <= 0xffffffffu;
    }
    if (valid && value != 0) handles.push_back(static_cast<std::uint32_t>(value));
    at = end;
  }
  return handles;
}

PublishResult publishHandleBlock(const std::string& name, const std::string& text) {
  std::error_code ec;
  // The named-object layer tells whether the block existed, so two daemons starting together
  // cannot both publish.
  auto mapping = named::NamedFileMapping::create(name, kHeaderSize + text.size() + 1, ec);
  if (ec) return PublishResult::kFailed;
  if (mapping.alreadyExisted()) return PublishResult::kExisted;
  auto view = mapping.mapView(ec);
  if (ec) return PublishResult::kFailed;
  putU32(view.data(), mapping.token());
  putU32(view.data() + 4, static_cast<std::uint32_t>(::getpid()));
  std::memcpy(view.data() + kHeaderSize, text.c_str(), text.size() + 1);
  // Kept until withdrawn, else as long as this process.
  published().emplace_back(name, std::move(mapping));
  view.closeKeepingMemory();
  return PublishResult::kCreated;
}

void withdrawHandleBlock(const std::string& name) {
  std::erase_if(published(), [&](auto& block) {
    if (block.first != name) return false;
    block.second.close();
    return true;
  });
}

}  // namespace merl::daemon
