#include <algorithm>
#include <cstdio>
#include <mutex>

#include "platform/ui/back_end.h"
#include "platform/ui/headless_back_end.h"
#include "platform/ui/tray_frame.h"

namespace merl::ui {

namespace {

struct Record {
  std::mutex lock;  // guards everything below
  std::vector<TrayCall> calls;
  int popupFailures = 0;
};

Record& record() {
  static auto* shared = new Record;  // never destroyed: frames may outlive static objects
  return *shared;
}

void note(TrayCall::Kind kind, std::uint32_t owner, std::uint32_t id = 0, std::string text = {},
          Point point = {}, std::uint32_t number = 0, std::vector<unsigned long> menuIds = {}) {
  std::lock_guard guard(record().lock);
  record().calls.push_back({kind, owner, id, std::move(text), point, number, std::move(menuIds)});
}

class HeadlessTrayFrame : public TrayFrame {
 public:
  HeadlessTrayFrame(std::uint32_t owner, const std::string& title) : owner_(owner) {
    setTitle(title);
  }

  void setTitle(const std::string& title) override {
    note(TrayCall::Kind::kTitle, owner_, 0, title);
  }
  std::uint32_t owner() const override { return owner_; }
  void setIcon(const std::filesystem::path& icon) override {
    note(TrayCall::Kind::kIcon, owner_, 0, icon.string());
  }
  void setSize(long width, long height) override {
    note(TrayCall::Kind::kSize, owner_, 0, {}, {width, height});
  }
  void moveTo(Point position) override {
    position_ = position;
    note(TrayCall::Kind::kMove, owner_, 0, {}, position);
  }
  Point position() const override { return position_; }
  void show() override {
    visible_ = true;
    note(TrayCall::Kind::kShow, owner_);
  }
  void hide() override {
    visible_ = false;
    note(TrayCall::Kind::kHide, owner_);
  }
  bool visible() const override { return visible_; }
  void activate() override { note(TrayCall::Kind::kActivate, owner_); }

  bool addTrayIcon(std::uint32_t id, const std::filesystem::path& icon, const std::string& tip,
                   std::uint32_t callbackMessage) override {
    note(TrayCall::Kind::kAddTrayIcon, owner_, id, tip, {}, callbackMessage);
    if (icon.empty()) return false;
    icons_.push_back(id);
    // Nothing is shown; the program is told so once, not for every icon or frame.
    static std::once_flag told;
    std::call_once(told, [id] {
      std::fprintf(stderr, "Tray icon %u is not shown: there is no notification area.\n", id);
    });
    return true;
  }
  bool deleteTrayIcon(std::uint32_t id) override {
    note(TrayCall::Kind::kDeleteTrayIcon, owner_, id);
    const auto found = std::find(icons_.begin(), icons_.end(), id);
    if (found == icons_.end()) return false;
    icons_.erase(found);
    return true;
  }

  Point cursorPosition() const override { return {}; }
  bool trackPopupMenu(const Menu& menu, Point at) override {
    std::vector<unsigned long> ids;
    for (const auto& item : menu.items()) ids.push_back(item.id);
    note(TrayCall::Kind::kPopupMenu, owner_, 0, {}, at, 0, std::move(ids));
    std::lock_guard guard(record().lock);
    if (record().popupFailures == 0) return true;
    --record().popupFailures;
    return false;
  }

 private:
  const std::uint32_t owner_;
  Point position_;
  bool visible_ = false;
  std::vector<std::uint32_t> icons_;
};

}  // namespace

TrayFrame::~TrayFrame() = default;

std::unique_ptr<TrayFrame> HeadlessBackend::createTrayFrame(std::uint32_t owner,
                                                            const std::string& title) {
  return std::make_unique<HeadlessTrayFrame>(owner, title);
}

std::unique_ptr<TrayFrame> makeTrayFrame(std::uint32_t owner, const std::string& title) {
  return currentBackend().createTrayFrame(owner, title);
}

std::vector<TrayCall> headlessTrayCalls() {
  std::lock_guard guard(record().lock);
  return record().calls;
}

void clearHeadlessTrayCalls() {
  std::lock_guard guard(record().lock);
  record().calls.clear();
  record().popupFailures = 0;
}

void failHeadlessPopupMenus(int count) {
  std::lock_guard guard(record().lock);
  record().popupFailures = count;
}

}  // namespace merl::ui
