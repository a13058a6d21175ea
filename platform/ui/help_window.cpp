// The help window.

#include "platform/ui/help_window.h"

#include "platform/base/i_exception.h"
#include "platform/ui/back_end.h"
#include "platform/ui/frame_window.h"

namespace merl::ui {

namespace {

std::string librariesLine(const std::string& libraries) { return "Help libraries: " + libraries; }

std::string panelLine(std::optional<unsigned long> panel) {
  return panel ? "Panel " + std::to_string(*panel) : std::string("No panel shown");
}

Control line(ControlId id, std::string text, int row) {
  Control control;
  control.kind = ControlKind::kStaticText;
  control.id = id;
  control.text = std::move(text);
  control.cell = {row, 1, 1, 1};
  return control;
}

}  // namespace

HelpWindow::HelpWindow(const std::string& title, const std::string& libraries)
    : lease_(leaseGuiThread()), title_(title), libraries_(libraries) {
  const bool made = callOnGuiThread(lease_->backend(), [&] {
    frame_ = std::make_unique<FrameWindow>(WindowKind::kFrame, title_);
    frame_->addControl(line(kLibrariesId, librariesLine(libraries_), 1));
    frame_->addControl(line(kPanelId, panelLine(panel_), 2));
    frame_->fitToContent();
    handle_ = frame_->handle();
  });
  if (!made || !frame_) throw IInvalidRequest("HelpWindow: no GUI thread to make the window on");
}

HelpWindow::~HelpWindow() {
  auto teardown = [this] { frame_.reset(); };
  // Where the GUI thread has gone, nothing of it is left to run alongside.
  if (!callOnGuiThread(lease_->backend(), teardown)) teardown();
}

template <class Fn>
void HelpWindow::onWindow(Fn&& fn) {
  callOnGuiThread(lease_->backend(), [&] {
    if (frame_) fn(*frame_);
  });
}

void HelpWindow::addLibraries(const std::string& names) {
  libraries_ += (libraries_.empty() ? "" : " ") + names;
  onWindow([&](FrameWindow& frame) {
    frame.setText(kLibrariesId, librariesLine(libraries_));
    frame.fitToContent();
  });
}

void HelpWindow::showPanel(unsigned long panel) {
  panel_ = panel;
  visible_ = true;
  onWindow([&](FrameWindow& frame) {
    frame.setText(kPanelId, panelLine(panel_));
    frame.fitToContent();
    frame.show();
  });
  showAndFocus(handle_);
}

}  // namespace merl::ui
