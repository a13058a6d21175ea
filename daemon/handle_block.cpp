#include "daemon/handle_block.h"

#include <unistd.h>

#include <cstring>
#include <vector>

#include "platform/named/named_file_mapping.h"

namespace merl::daemon {

namespace {

constexpr std::size_t kHeaderSize = 8;

void putU32(std::byte* at, std::uint32_t value) { std::memcpy(at, &value, sizeof value); }

}  // namespace

bool handleBlockExists(const std::string& name) {
  std::error_code ec;
  return named::NamedFileMapping::open(name, ec).valid();
}

std::string handleBlockText(const std::string& name) {
  std::error_code ec;
  const auto mapping = named::NamedFileMapping::open(name, ec);
  if (ec) return {};
  auto view = mapping.mapView(ec);
  if (ec || view.size() <= kHeaderSize) return {};
  const auto* data = reinterpret_cast<const char*>(view.data()) + kHeaderSize;
  const std::size_t room = view.size() - kHeaderSize;
  return std::string(data, strnlen(data, room));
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
  // Never closed: the block exists exactly as long as this process.
  static auto* published = new std::vector<named::NamedFileMapping>;
  published->push_back(std::move(mapping));
  view.closeKeepingMemory();
  return PublishResult::kCreated;
}

}  // namespace merl::daemon
