// Named shared-memory blocks: named file mappings with an 8-byte header {mapping handle token,
// creator process id} in front of the caller's bytes.
//
// The process keeps, for each data address it handed out, the view behind it, and for each
// block it made, the mapping handle whose token the header holds. A view keeps its block alive
// by itself, so a block lives while any process has a view or its maker has not freed it.

#include "request/services/daemon/named_shared_mem.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <system_error>

#include "common/daemon_blocks.h"
#include "platform/named/named_file_mapping.h"
#include "request/export_frame.h"
#include "request/ktxcreq.h"
#include "request/streams/transport/internal_error.h"

using merl::request::runExport;

namespace {

using merl::daemonblocks::kNamedSharedMemHeaderSize;
using merl::named::MappedView;
using merl::named::NamedFileMapping;

struct Header {
  std::uint32_t mappingHandle;
  std::uint32_t creatorPid;
};
static_assert(sizeof(Header) == kNamedSharedMemHeaderSize);

struct Blocks {
  std::mutex mutex;
  std::map<const void*, MappedView> views;               // by data address
  std::map<std::uint32_t, NamedFileMapping> handles;     // by token, of the blocks made here
};

// Never destroyed: other threads may free blocks while the process ends.
Blocks& blocks() {
  static Blocks* const theBlocks = new Blocks;
  return *theBlocks;
}

std::uint32_t ownPid() { return static_cast<std::uint32_t>(::getpid()); }

Header readHeader(const MappedView& view) {
  Header header;
  std::memcpy(&header, view.data(), sizeof header);
  return header;
}

// Keeps the view and returns the address of its data.
void* remember(MappedView view) {
  void* data = view.data() + kNamedSharedMemHeaderSize;
  Blocks& b = blocks();
  std::lock_guard lock(b.mutex);
  b.views.emplace(data, std::move(view));
  return data;
}

// Whether the process that made the block has ended. A pid that has since been reused counts as
// alive, like any block whose maker is still there.
bool creatorGone(const Header& header) {
  const auto pid = static_cast<pid_t>(header.creatorPid);
  return pid > 0 && header.creatorPid != ownPid() && ::kill(pid, 0) != 0 && errno == ESRCH;
}

}  // namespace

void* VDEAllocNamedSharedMem(const char* name, uint32_t size) {
  return runExport("VDEAllocNamedSharedMem", nullptr, nullptr, [&]() -> void* {
    if (name == nullptr) return nullptr;
    try {
      const std::size_t total = std::size_t{size} + kNamedSharedMemHeaderSize;
      std::error_code ec;
      NamedFileMapping mapping = NamedFileMapping::create(name, total, ec);
      if (ec) return nullptr;
      // A block that exists already is taken over as it is; when it is smaller than asked for, the
      // caller would write past its end.
      if (mapping.size() < total) return nullptr;
      MappedView view = mapping.mapView(ec);
      if (ec) return nullptr;
      const Header header{mapping.token(), ownPid()};
      std::memcpy(view.data(), &header, sizeof header);
      {
        Blocks& b = blocks();
        std::lock_guard lock(b.mutex);
        b.handles.insert_or_assign(header.mappingHandle, std::move(mapping));
      }
      return remember(std::move(view));
    } catch (const std::exception&) {
      return nullptr;
    }
  });
}

void* VDEGetNamedSharedMem(const char* name) {
  return runExport("VDEGetNamedSharedMem", nullptr, nullptr, [&]() -> void* {
    if (name == nullptr) return nullptr;
    try {
      std::error_code ec;
      NamedFileMapping mapping = NamedFileMapping::open(name, ec);
      if (ec) return nullptr;
      MappedView view = mapping.mapView(ec);
      mapping.close();
      if (ec || view.size() < kNamedSharedMemHeaderSize) return nullptr;
      // The maker of a block that outlived it (a reader's view kept it) is not there to serve it.
      if (creatorGone(readHeader(view))) return nullptr;
      return remember(std::move(view));
    } catch (const std::exception&) {
      return nullptr;
    }
  });
}

void VDEFreeNamedSharedMem(void* address) {
  runExport("VDEFreeNamedSharedMem", [&] {
    if (address == nullptr) return;
    Blocks& b = blocks();
    std::unique_lock lock(b.mutex);
    auto view = b.views.find(address);
    if (view == b.views.end()) {
      // Not the address of a view of this process: nothing to unmap, and no header to trust.
      lock.unlock();
      merl::request::adeInternalError("VDEFreeNamedSharedMem:error unmapping view of file errno=" +
                                      std::to_string(EINVAL));
      return;
    }
    const Header header = readHeader(view->second);
    b.views.erase(view);
    if (header.creatorPid == ownPid()) b.handles.erase(header.mappingHandle);
  });
}

uint32_t VDESharedMID(const void* address) {
  return runExport("VDESharedMID", 0, 0, [&]() -> std::uint32_t {
    Blocks& b = blocks();
    std::lock_guard lock(b.mutex);
    auto view = b.views.find(address);
    return view == b.views.end() ? 0 : readHeader(view->second).mappingHandle;
  });
}

merl::request::BlockMaker merl::request::namedSharedMemMaker(const void* address) {
  Blocks& b = blocks();
  std::lock_guard lock(b.mutex);
  auto view = b.views.find(address);
  if (view == b.views.end()) return {};
  return {readHeader(view->second).creatorPid, view->second.identity()};
}

bool merl::request::namedSharedMemViewHeld(std::pair<dev_t, ino_t> block) {
  Blocks& b = blocks();
  std::lock_guard lock(b.mutex);
  return std::any_of(b.views.begin(), b.views.end(),
                     [block](const auto& view) { return view.second.identity() == block; });
}

std::size_t merl::request::namedSharedMemSize(const void* address) {
  Blocks& b = blocks();
  std::lock_guard lock(b.mutex);
  auto view = b.views.find(address);
  return view == b.views.end() ? 0 : view->second.size() - kNamedSharedMemHeaderSize;
}
