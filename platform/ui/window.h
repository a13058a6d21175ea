#pragma once
// A window that owns dialogs and message boxes. The frame windows of the window model
// (frame_window.h) derive from it; window logic and tests hold it by pointer.

#include <string>

#include "platform/ui/ui_api.h"

namespace merl::ui {

class MERL_UI_API Window {
 public:
  virtual ~Window();
  // Puts the text in the window's title bar; throws an IException when the window cannot take
  // a title.
  virtual void setTitle(const std::string& title) = 0;
  // True for the desktop, the owner of boxes that have no window of their own.
  virtual bool isDesktop() const { return false; }
};

// The desktop as an owner: it takes no title.
class MERL_UI_API DesktopWindow : public Window {
 public:
  void setTitle(const std::string& title) override;
  bool isDesktop() const override { return true; }
};

}  // namespace merl::ui
