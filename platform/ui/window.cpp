#include "platform/ui/window.h"

#include "platform/base/i_exception.h"

namespace merl::ui {

Window::~Window() = default;

void DesktopWindow::setTitle(const std::string& title) {
  throw IInvalidParameter("the desktop takes no title (\"" + title + "\")");
}

}  // namespace merl::ui
