#include "platform/ui/back_end.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string_view>

#include "platform/base/load_by_name.h"
#include "platform/ui/headless_back_end.h"
#include "platform/ui/tray_frame.h"

namespace merl::ui {

namespace {

std::atomic<Backend*> scopedBackend{nullptr};
std::atomic<Backend*> loadedQt{nullptr};

bool isSet(const char* value) { return value != nullptr && *value != '\0'; }

// The Qt back end's library beside this one, else by name.
std::string qtLibraryName() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&qtBackend), &info) != 0 && info.dli_fname) {
    auto beside = std::filesystem::path(info.dli_fname).parent_path() /
                  ("lib" + std::string(kQtBackendLibrary) + ".so");
    std::error_code ec;
    if (std::filesystem::exists(beside, ec)) return beside.string();
  }
  return kQtBackendLibrary;
}

Backend* loadQtBackend() {
  // Never unloaded: Qt does not survive being unloaded, and its windows may live until exit.
  static auto* library = new LoadedLibrary(qtLibraryName());
  if (!library->loaded()) {
    std::fprintf(stderr, "Windows are not shown: the Qt back end did not load (%s).\n",
                 library->error().c_str());
    return nullptr;
  }
  auto create = library->function<QtBackendFunction>(kQtBackendSymbol);
  Backend* backend = create ? create() : nullptr;
  if (!backend)
    std::fprintf(stderr, "Windows are not shown: %s has no back end.\n", library->name().c_str());
  return backend;
}

struct ModalUserSlot {
  std::mutex lock;  // guards user
  ModalUser user;
};

ModalUserSlot& modalUserSlot() {
  static auto* slot = new ModalUserSlot;  // never destroyed: windows may come up at exit
  return *slot;
}

}  // namespace

Backend::~Backend() = default;

ReadableWatch::~ReadableWatch() = default;

std::unique_ptr<ReadableWatch> Backend::watchReadable(int, std::function<void()>) {
  return nullptr;
}

std::unique_ptr<TrayFrame> Backend::createTrayFrame(std::uint32_t owner,
                                                    const std::string& title) {
  return headlessBackend().createTrayFrame(owner, title);
}

BackendChoice chooseBackend(const char* merlUi, const char* display, const char* waylandDisplay) {
  if (isSet(merlUi)) {
    const std::string_view choice(merlUi);
    if (choice == "headless") return BackendChoice::kHeadless;
    if (choice == "qt") return BackendChoice::kQt;
  }
  return isSet(display) || isSet(waylandDisplay) ? BackendChoice::kQt : BackendChoice::kHeadless;
}

Backend& headlessBackend() {
  static auto* backend = new HeadlessBackend;  // never destroyed: windows may live until exit
  return *backend;
}

Backend* qtBackend() {
  static Backend* backend = loadedQt = loadQtBackend();
  return backend;
}

Backend* loadedQtBackend() { return loadedQt.load(); }

Backend& currentBackend() {
  if (Backend* scoped = scopedBackend.load()) return *scoped;
  static Backend* chosen = [] {
    const char* merlUi = std::getenv("MERL_UI");
    if (isSet(merlUi) && std::string_view(merlUi) != "headless" && std::string_view(merlUi) != "qt")
      std::fprintf(stderr, "MERL_UI=%s is neither headless nor qt: taken as unset.\n", merlUi);
    if (chooseBackend(merlUi, std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY")) ==
        BackendChoice::kQt)
      if (Backend* qt = qtBackend()) return qt;
    return &headlessBackend();
  }();
  return *chosen;
}

std::unique_ptr<GuiLease> leaseGuiThread() {
  auto lease = std::make_unique<GuiLease>(currentBackend());
  if (!*lease) lease = std::make_unique<GuiLease>(headlessBackend());
  return lease;
}

ScopedBackend::ScopedBackend(Backend& backend) : previous_(scopedBackend.exchange(&backend)) {}

ScopedBackend::~ScopedBackend() { scopedBackend.store(previous_); }

void setModalUser(ModalUser user) {
  ModalUserSlot& slot = modalUserSlot();
  std::lock_guard guard(slot.lock);
  slot.user = std::move(user);
}

bool actAsModalUser(FrameWindow& window) {
  ModalUser user;
  {
    ModalUserSlot& slot = modalUserSlot();
    std::lock_guard guard(slot.lock);
    user = slot.user;
  }
  if (!user) return false;
  user(window);
  return true;
}

}  // namespace merl::ui
