#pragma once
// The daemon's one window: the address that the request library sends its window messages to
// (its handle is published in the handle block), and in normal mode the owner of the tray icon
// with its popup menu of workstation tools. The window stays hidden until the user shows it from
// the tray icon.
//
// It is a message window (platform/window_message) whose loop runs on the main thread, the window
// thread: every tray, menu and user-message handler runs there. With windows shown, the window back
// end's loop runs there and handles the window's messages too (platform/ui/message_loop.h). Its
// frame, tray icon and menu go through platform/ui (tray_frame.h). Tray events arrive as message
// 7000, menu items as the command message, frame commands as the system-command message.
//
// Building the window in normal mode and tearing it down in either mode also clears what an
// earlier daemon may have left behind: the daemon's fields in the active-server entries of
// daemon-served servers, and the request library's list of signed-on servers in the settings
// store.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "daemon/window/user_messages.h"
#include "platform/ui/models/menu.h"
#include "platform/ui/tray_frame.h"
#include "platform/window_message/message_window.h"

class TcpDaemonWindow;

inline constexpr std::uint32_t kTrayIconId = 8888;
inline constexpr std::uint32_t kTrayCallbackMessage = 7000;

// Menu item ids.
inline constexpr unsigned long kMenuLibraryList = 5002;
inline constexpr unsigned long kMenuCommunicationSetup = 5003;
inline constexpr unsigned long kMenuHostPassword = 5004;
inline constexpr unsigned long kMenuShutDownServers = 5005;
inline constexpr unsigned long kMenuServerDefinitions = 5006;
inline constexpr unsigned long kMenuQuit = 5007;

// Reacts to the tray icon's callback message: a right button press shows the popup menu, a left
// button release shows the window.
class TcpTrayHandler {
 public:
  explicit TcpTrayHandler(TcpDaemonWindow* window) : window_(window) {}
  bool handleEvent(const merl::WindowMessage& event);

 private:
  TcpDaemonWindow* window_;
};

// Runs the popup menu's items (command) and the frame's minimize and close (systemCommand).
class TcpMenuHandler {
 public:
  explicit TcpMenuHandler(TcpDaemonWindow* window) : window_(window) {}
  bool command(unsigned long id);
  bool systemCommand(std::uint64_t command);

 private:
  TcpDaemonWindow* window_;
};

class TcpDaemonWindow {
 public:
  // Builds the window, its tray icon (normal mode, when icon 8888 of "KTXCTCPD" exists) and its
  // popup menu; in normal mode clears the active-server fields and signed-on servers. Throws
  // IException when the window cannot be made.
  TcpDaemonWindow(const std::string& title, int normalMode, const std::string& serverName);
  // Clears the active-server fields and signed-on servers (both modes) and destroys the window:
  // messages still waiting are dropped.
  ~TcpDaemonWindow();
  TcpDaemonWindow(const TcpDaemonWindow&) = delete;
  TcpDaemonWindow& operator=(const TcpDaemonWindow&) = delete;

  std::string serverName() const { return serverName_; }
  int normalMode() const { return normalMode_; }
  bool isValid() const { return window_ != nullptr; }
  // The platform handle of the window: what the handle block publishes.
  std::uint32_t windowHandle() const { return windowHandle_; }
  merl::ui::TrayFrame& frame() { return *frame_; }
  const merl::ui::Menu& popupMenu() const { return *popupMenu_; }

  // The window's message window, for the loop that runs it (merl::ui::runMessageLoop).
  merl::MessageWindow& messageWindow() { return *window_; }
  // Runs the window's own message loop on the calling thread (the window thread) until the
  // window is closed.
  void run();
  // Closes the window: hides it and ends the message loop once the message in hand is handled.
  void close();
  bool closing() const { return closing_; }

 private:
  std::int64_t dispatch(const merl::WindowMessage& message);

  int normalMode_;
  std::string serverName_;
  TcpUserMsgHandler userMsgHandler_;
  std::unique_ptr<merl::ui::Menu> popupMenu_;
  TcpTrayHandler trayHandler_;
  TcpMenuHandler menuHandler_;
  std::unique_ptr<merl::MessageWindow> window_;
  std::uint32_t windowHandle_ = 0;
  std::unique_ptr<merl::ui::TrayFrame> frame_;
  bool closing_ = false;
};

// The one daemon window of the process; null until main makes it.
extern TcpDaemonWindow* daemonWindow;

// Adds the tray icon `id` of the frame with the icon image and the tip (empty when null; cut to
// 63 characters); its events come as message 7000. True when the notification area took it.
bool TcpAddTrayIcon(merl::ui::TrayFrame& window, std::uint32_t id,
                    const std::filesystem::path& icon, const char* tip);
// Deletes the tray icon `id` of the frame; true when it existed.
bool TcpDeleteTrayIcon(merl::ui::TrayFrame& window, std::uint32_t id);
// Deletes icon 8888 of daemonWindow when that window exists and is valid; nothing otherwise.
void TcpRemoveTrayIcon();
// Shows the popup menu at the mouse pointer: the frame is moved far off the screen and made the
// active window for the menu, then put back as it was. A menu that fails to show is tried again,
// at most three times in all.
void TcpShowPopupMenu(TcpDaemonWindow* window);

namespace merl::daemon {

// Whether a reset clears the session byte (`busy`, byte 60) with the daemon's other fields.
enum class Sessions { kCleared, kKept };

// Clears the daemon's fields in the XCB of every in-use, daemon-served entry of the active-server
// table: bytes 4 to 11, 56 to 59, 60 unless `sessions` keeps it, and 62 to 69. The entries stay
// registered. A window that goes keeps the sessions: their holders give them back once they see
// the daemon end, and a requester waiting for one must not be let in to a daemon that is ending.
void resetActiveServers(Sessions sessions = Sessions::kCleared);
// Deletes, in the settings store's "Application settings", application "COMM", the key of every
// name in "serverList" and then "serverList" itself; a store failure ends it quietly.
void cleanUpSignedOnServers();

}  // namespace merl::daemon
