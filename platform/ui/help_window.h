#pragma once
// A help window: a small frame, titled as its owner asks, that serves a list of help libraries
// and shows one numbered panel of them. No help files exist here, so the window names the
// libraries and the panel it would show; the headless back end keeps the same model, which
// tests read.
//
// Threads: the window lives on the GUI thread of the back end in use (the headless one when no
// display can be opened), which is kept running for the life of the object; the object itself
// may be made, used and destroyed on any thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/ui_api.h"

namespace merl::ui {

class FrameWindow;
class GuiLease;

class MERL_UI_API HelpWindow {
 public:
  // Control ids of the window's two lines.
  static constexpr std::uint32_t kLibrariesId = 101;
  static constexpr std::uint32_t kPanelId = 102;

  // Makes the window, hidden, serving the blank-separated library names. Throws IInvalidRequest
  // when no GUI thread could make it.
  HelpWindow(const std::string& title, const std::string& libraries);
  ~HelpWindow();
  HelpWindow(const HelpWindow&) = delete;
  HelpWindow& operator=(const HelpWindow&) = delete;

  // Adds blank-separated library names to those the window serves.
  void addLibraries(const std::string& names);
  // Shows the window with the panel of that number, in front.
  void showPanel(unsigned long panel);

  const std::string& title() const { return title_; }
  // The libraries served, separated by one blank.
  const std::string& libraries() const { return libraries_; }
  // The panel shown last; none before the first showPanel.
  std::optional<unsigned long> panel() const { return panel_; }
  bool visible() const { return visible_; }
  std::uint32_t handle() const { return handle_; }

 private:
  // Runs fn(frame) on the window's GUI thread.
  template <class Fn>
  void onWindow(Fn&& fn);

  std::unique_ptr<GuiLease> lease_;
  std::unique_ptr<FrameWindow> frame_;  // made, changed and destroyed on the GUI thread
  std::string title_;
  std::string libraries_;
  std::optional<unsigned long> panel_;
  bool visible_ = false;
  std::uint32_t handle_ = 0;
};

}  // namespace merl::ui
