#include "runtime/host/conversation/conversation_libraries.h"

#include <atomic>
#include <memory>
#include <mutex>

#include "platform/base/load_by_name.h"
#include "runtime/host/frame/message_text.h"
#include "runtime/host/frame/wvcc_exceptions.h"

namespace wvcc {

namespace {

struct EntryPoint {
  const char* name;
  void** slot;
};

// One library: the loaded module and its entry points. Once bound it is never unloaded, and its
// entry points are read without the lock (also by a forked child's handlers, whatever lock a
// thread of the parent held).
template <class Entries>
struct Binding {
  std::string name;
  std::unique_ptr<merl::LoadedLibrary> library;
  Entries entries{};
  std::atomic<bool> bound{false};  // set once `entries` are complete
};

// Both bindings. Never destroyed: conversations of other threads may still run while the
// process ends.
struct Bindings {
  std::mutex lock;  // guards both bindings
  Binding<TcpLibrary> tcp{"GWQCTCP9", nullptr};
  Binding<AppcLibrary> appc{"GWQCVCC9", nullptr};
};

Bindings& bindings() {
  static auto* all = new Bindings;
  return *all;
}

template <class Fn>
EntryPoint entry(const char* name, Fn& slot) {
  return {name, reinterpret_cast<void**>(&slot)};
}

std::vector<EntryPoint> entryPoints(TcpLibrary& e) {
  return {entry("CvccInitConvTCP", e.initConv),
          entry("CvccReadConvTCP", e.readConv),
          entry("CvccWriteConvTCP", e.writeConv),
          entry("CvccTermConvTCP", e.termConv),
          entry("CvccCloseSocketTCP", e.closeSocket),
          entry("CvccGetBufferTCP", e.getBuffer),
          entry("CvccFreeBufferTCP", e.freeBuffer),
          entry("CvccAcceptConvTCP", e.acceptConv),
          entry("CvccReadyToAcceptConvTCP", e.readyToAcceptConv)};
}

std::vector<EntryPoint> entryPoints(AppcLibrary& e) {
  return {entry("CvccInitConv", e.initConv),
          entry("CvccReadConv", e.readConv),
          entry("CvccWriteConv", e.writeConv),
          entry("CvccTermConv", e.termConv),
          entry("CvccGetCpicBuffer", e.getCpicBuffer),
          entry("CvccFreeCpicBuffer", e.freeCpicBuffer),
          entry("CvccSetMaxWaitTime", e.setMaxWaitTime),
          entry("CvccGetSenseData", e.getSenseData),
          entry("CvccSetServiceSideInfo", e.setServiceSideInfo),
          entry("CvccStartAppc", e.startAppc)};
}

[[noreturn]] void throwNotLoaded(const std::string& what) {
  const std::string text = logMessageText(188, what.c_str());
  throw located(WvccCommException(text, 188));
}

template <class Entries>
const Entries& bind(Binding<Entries>& binding) {
  if (binding.bound.load(std::memory_order_acquire)) return binding.entries;
  std::lock_guard guard(bindings().lock);
  if (binding.bound.load(std::memory_order_relaxed)) return binding.entries;
  auto library = std::make_unique<merl::LoadedLibrary>(binding.name);
  if (!library->loaded()) throwNotLoaded(binding.name);
  Entries entries{};
  // Every entry point must be there: a missing one would be called through a null pointer.
  for (const EntryPoint& point : entryPoints(entries)) {
    *point.slot = library->symbol(point.name);
    if (!*point.slot) throwNotLoaded(binding.name + " (" + point.name + ")");
  }
  binding.library = std::move(library);
  binding.entries = entries;
  binding.bound.store(true, std::memory_order_release);
  return binding.entries;
}

}  // namespace

const TcpLibrary& tcpLibrary() { return bind(bindings().tcp); }

const AppcLibrary& appcLibrary() { return bind(bindings().appc); }

bool appcLibraryBound() { return bindings().appc.bound.load(std::memory_order_acquire); }

namespace testing {

void setConversationLibrary(bool tcp, const std::string& nameOrPath) {
  std::lock_guard guard(bindings().lock);
  auto reset = [&](auto& binding) {
    binding.name = nameOrPath;
    binding.bound = false;
    binding.library.reset();
  };
  if (tcp) {
    reset(bindings().tcp);
  } else {
    reset(bindings().appc);
  }
}

}  // namespace testing

}  // namespace wvcc
