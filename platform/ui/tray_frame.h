#pragma once
// The frame of a program that lives in the notification area: a top-level window with a title,
// an icon, a place and a visibility, a tray icon and a popup menu. Window logic holds it; the back
// end in use makes it (makeTrayFrame): Qt's on Qt's GUI thread (qt/qt_tray_frame.h), else the
// headless back end's.
//
// The frame belongs to a message window (platform/window_message): what the user does with it is
// posted to that window as a window message, so that every reaction runs on the window's thread:
//   - a tray icon event: the icon's callback message, param1 the icon id, param2 the mouse event
//     (kLeftButtonUp, kRightButtonDown, ...);
//   - a chosen popup menu item: kCommandMessage, param1 the item id;
//   - a system command of the frame: kSystemCommandMessage, param1 kMinimize or kClose.
//
// The headless back end has no user and no screen. It keeps the frame's state, records every
// call (headlessTrayCalls, for tests), and prints each change of a tray icon to standard error as
// "tray icon ID added: TIP" or "tray icon ID deleted", as a message box is printed there.
//
// Threads: a frame is used on its message window's thread; the record is thread-safe.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/models/menu.h"
#include "platform/ui/models/rectangle.h"
#include "platform/ui/ui_api.h"
#include "platform/ui/window.h"

namespace merl::ui {

inline constexpr std::uint32_t kCommandMessage = 273;
inline constexpr std::uint32_t kSystemCommandMessage = 274;
inline constexpr std::uint64_t kMinimize = 0xF020;
inline constexpr std::uint64_t kClose = 0xF060;
inline constexpr std::uint16_t kLeftButtonUp = 514;
inline constexpr std::uint16_t kRightButtonDown = 516;

class MERL_UI_API TrayFrame : public Window {
 public:
  ~TrayFrame() override;

  // The message window that receives the frame's events.
  virtual std::uint32_t owner() const = 0;

  // Frame operations.
  virtual void setIcon(const std::filesystem::path& icon) = 0;
  virtual void setSize(long width, long height) = 0;
  virtual void moveTo(Point position) = 0;
  virtual Point position() const = 0;
  virtual void show() = 0;
  virtual void hide() = 0;
  virtual bool visible() const = 0;
  // Brings the frame to the front with the input focus.
  virtual void activate() = 0;

  // Adds the tray icon `id` with the image and the tip; its events arrive as `callbackMessage`.
  // False when the notification area refused it.
  virtual bool addTrayIcon(std::uint32_t id, const std::filesystem::path& icon,
                           const std::string& tip, std::uint32_t callbackMessage) = 0;
  // False when there was no such icon.
  virtual bool deleteTrayIcon(std::uint32_t id) = 0;

  // Where the mouse pointer is on the desktop.
  virtual Point cursorPosition() const = 0;
  // Shows the menu with its right edge at `at`; the item chosen, if any, is posted to the owner.
  // False when the menu could not be shown.
  virtual bool trackPopupMenu(const Menu& menu, Point at) = 0;
};

// Makes the frame of the message window `owner` with the title, hidden, through the current back
// end (back_end.h).
MERL_UI_API std::unique_ptr<TrayFrame> makeTrayFrame(std::uint32_t owner,
                                                     const std::string& title);

// What the headless back end was asked to do, in order.
struct TrayCall {
  enum class Kind {
    kTitle,
    kIcon,
    kSize,
    kMove,
    kShow,
    kHide,
    kActivate,
    kAddTrayIcon,
    kDeleteTrayIcon,
    kPopupMenu,
  };
  Kind kind;
  std::uint32_t owner = 0;
  std::uint32_t id = 0;  // tray icon id; callback message in `number` for kAddTrayIcon
  std::string text;      // title, icon path or tip
  Point point;           // position, size (x width, y height) or menu position
  std::uint32_t number = 0;
  std::vector<unsigned long> menuIds;  // kPopupMenu: the ids of the menu's items (0 separator)
};
MERL_UI_API std::vector<TrayCall> headlessTrayCalls();
MERL_UI_API void clearHeadlessTrayCalls();
// The next `count` popup menus of the headless back end fail to show.
MERL_UI_API void failHeadlessPopupMenus(int count);

}  // namespace merl::ui
