#pragma once
// The Qt frame of a program in the notification area (tray_frame.h): a top-level widget that
// shows the frame's icon and title, its tray icons (QSystemTrayIcon) and its popup menu (QMenu).
// What the user does is posted to the owner's message window. Made and used on Qt's GUI thread.
//
// For tests: the top-level widget carries the owner's handle in its property "merlHandle"
// (kHandleProperty), each tray icon is a child QSystemTrayIcon named after its id, and the popup
// menu is the application's active popup while it is open.
//
// The widgets go with Qt's loop: when it ends, the frame's window, icons and menu are deleted,
// and from then on the frame does nothing (its icons count as gone).

#include <QPointer>
#include <cstdint>
#include <map>
#include <memory>

#include "platform/ui/tray_frame.h"

class QLabel;
class QMenu;
class QSystemTrayIcon;
class QWidget;

namespace merl::ui::qt {

class QtTrayFrame : public TrayFrame {
 public:
  QtTrayFrame(std::uint32_t owner, const std::string& title);
  ~QtTrayFrame() override;

  void setTitle(const std::string& title) override;
  std::uint32_t owner() const override { return owner_; }
  void setIcon(const std::filesystem::path& icon) override;
  void setSize(long width, long height) override;
  void moveTo(Point position) override;
  Point position() const override;
  void show() override;
  void hide() override;
  bool visible() const override;
  void activate() override;
  bool addTrayIcon(std::uint32_t id, const std::filesystem::path& icon, const std::string& tip,
                   std::uint32_t callbackMessage) override;
  bool deleteTrayIcon(std::uint32_t id) override;
  Point cursorPosition() const override;
  bool trackPopupMenu(const Menu& menu, Point at) override;

 private:
  void release();

  const std::uint32_t owner_;
  QPointer<QWidget> widget_;
  QPointer<QLabel> iconLabel_;
  QPointer<QLabel> titleLabel_;
  std::map<std::uint32_t, QPointer<QSystemTrayIcon>> icons_;
  QPointer<QMenu> menu_;
};

}  // namespace merl::ui::qt
