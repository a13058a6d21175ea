// The dialogs' window: made, shown and deleted on its GUI thread for any calling thread.

#include "outside/KTXOPEN/modal_dialog.h"

#include <atomic>
#include <new>

#include "platform/ui/gui_thread.h"

namespace merl::ktxopen {

namespace {

std::atomic<int> failingDialogs{0};

// True when a test asked this dialog to fail; counts the request down.
bool failThisDialog() {
  int left = failingDialogs.load();
  while (left > 0 && !failingDialogs.compare_exchange_weak(left, left - 1)) {
  }
  return left > 0;
}

}  // namespace

void failDialogs(int count) { failingDialogs.store(count < 0 ? 0 : count); }

std::string controlText(const ui::FrameWindow& window, ui::ControlId id) {
  const ui::Control* control = window.control(id);
  return control ? control->text : std::string();
}

bool controlChecked(const ui::FrameWindow& window, ui::ControlId id) {
  const ui::Control* control = window.control(id);
  return control && control->checked;
}

// Passes the window's events to the dialog; OK and Cancel end it.
class ModalDialog::Events : public ui::WindowHandler {
 public:
  explicit Events(ModalDialog& dialog) : dialog_(dialog) {}
  bool command(ui::FrameWindow& window, ui::ControlId id) override {
    if (id == kOk || id == kCancel) {
      window.dismiss(static_cast<int>(id));
      return true;
    }
    return dialog_.command(window, id);
  }
  void controlChanged(ui::FrameWindow& window, ui::ControlId id) override {
    dialog_.controlChanged(window, id);
  }
  void selectionChanged(ui::FrameWindow& window, ui::ControlId id) override {
    dialog_.selectionChanged(window, id);
  }
  bool itemEntered(ui::FrameWindow& window, ui::ControlId id) override {
    return dialog_.itemEntered(window, id);
  }

 private:
  ModalDialog& dialog_;
};

ModalDialog::ModalDialog(ui::Handle owner, std::string title, unsigned long resourceId)
    : title_(std::move(title)) {
  if (failThisDialog()) throw std::bad_alloc();
  lease_ = ui::leaseGuiThread();
  if (!lease_ || !*lease_) throw std::bad_alloc();
  events_ = std::make_unique<Events>(*this);
  const bool made = callOnGuiThread(lease_->backend(), [&] {
    // An owner that is no window of this process (or 0) leaves the desktop as the owner.
    ui::FrameWindow* ownerWindow = owner != 0 ? ui::FrameWindow::fromHandle(owner) : nullptr;
    auto window = std::make_unique<ui::FrameWindow>(ui::WindowKind::kDialog, title_, ownerWindow);
    window->setResourceId(resourceId);
    window->addHandler(events_.get());
    handle_ = window->handle();
    window_ = std::move(window);
  });
  if (!made || !window_) throw std::bad_alloc();
}

ModalDialog::~ModalDialog() {
  if (window_) {
    // The window goes on its own thread; when that thread is gone, so is its display.
    auto window = std::move(window_);
    if (!callOnGuiThread(lease_->backend(), [&] { window.reset(); })) (void)window.release();
  }
}

ui::Backend& ModalDialog::guiBackend() const { return lease_->backend(); }

void ModalDialog::setTitleText(std::string title) {
  title_ = std::move(title);
  onWindow([&](ui::FrameWindow& window) { window.setTitle(title_); });
}

int ModalDialog::showModally() {
  int windowResult = 0;
  do {
    windowResult = onWindow([this](ui::FrameWindow& window) {
      const int ended = window.showModally();
      takeAnswers(window, ended);
      return ended;
    });
  } while (showAgain(windowResult));
  result_ = windowResult == static_cast<int>(kOk) ? 1 : 0;
  if (result_ == 1) accepted();
  return result_;
}

void ModalDialog::setFocus() const { ui::showAndFocus(handle_); }

bool ModalDialog::command(ui::FrameWindow&, ui::ControlId) { return false; }
void ModalDialog::controlChanged(ui::FrameWindow&, ui::ControlId) {}
void ModalDialog::selectionChanged(ui::FrameWindow&, ui::ControlId) {}
bool ModalDialog::itemEntered(ui::FrameWindow&, ui::ControlId) { return false; }
void ModalDialog::takeAnswers(const ui::FrameWindow&, int) {}
bool ModalDialog::showAgain(int) { return false; }
void ModalDialog::accepted() {}

}  // namespace merl::ktxopen
