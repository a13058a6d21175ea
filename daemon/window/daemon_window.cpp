#include "daemon/window/daemon_window.h"

#include <cstddef>
#include <cstring>
#include <sstream>
#include <thread>

#include "common/active_server_table.h"
#include "daemon/window/daemon_quit.h"
#include "daemon/window/server_administration.h"
#include "platform/base/i_exception.h"
#include "platform/resource/resource_library.h"
#include "registry/active_entry.h"
#include "utility/settings/merl_profile.h"
#include "utility/environment/util_process.h"

TcpDaemonWindow* daemonWindow = nullptr;

namespace {

constexpr char kResources[] = "KTXCTCPD";
constexpr std::size_t kTipLength = 63;
constexpr int kPopupTries = 3;
constexpr auto kPopupSettle = std::chrono::milliseconds(50);
constexpr merl::ui::Point kOffScreen{2000, 2000};

std::string menuText(const char* library, unsigned long id) {
  return merl::loadResourceString(library, id).value_or("");
}

std::unique_ptr<merl::ui::Menu> makePopupMenu() {
  auto menu = std::make_unique<merl::ui::Menu>();
  menu->addCommand(kMenuLibraryList, menuText("KTXUTLRC", 342));
  menu->addCommand(kMenuCommunicationSetup, menuText("KTXUTLRC", 340));
  menu->addCommand(kMenuHostPassword, menuText("KTXUTLRC", 341));
  menu->addSeparator();
  menu->addCommand(kMenuShutDownServers, menuText("KTXUTLRC", 344));
  menu->addCommand(kMenuServerDefinitions, menuText("KTXUTLRC", 343));
  menu->addSeparator();
  menu->addCommand(kMenuQuit, menuText("KTXCCRES", 322));
  return menu;
}

// The bytes of the XCB that the daemon owns: cleared whenever a daemon window comes or goes.
struct XcbRange {
  std::size_t offset;
  std::size_t length;
};
constexpr XcbRange kDaemonXcbBytes[] = {{4, 8}, {56, 4}, {62, 8}};
static_assert(offsetof(XCB, aliasThread) == 4 && offsetof(XCB, setupState) == 56 &&
              offsetof(XCB, busy) == 60 && offsetof(XCB, workerBusy) == 62 &&
              offsetof(XCB, alias) == 70);

}  // namespace

TcpDaemonWindow::TcpDaemonWindow(const std::string& title, int normalMode,
                                 const std::string& serverName)
    : normalMode_(normalMode),
      serverName_(serverName),
      userMsgHandler_(this),
      trayHandler_(this),
      menuHandler_(this) {
  std::error_code ec;
  window_ = merl::MessageWindow::create(
      [this](const merl::WindowMessage& message) { return dispatch(message); }, ec);
  if (!window_) throw IException("the daemon window cannot be made: " + ec.message());
  windowHandle_ = window_->handle();
  frame_ = merl::ui::makeTrayFrame(windowHandle_, title);

  const merl::ResourceLibrary resources(kResources);
  if (const auto icon = resources.icon(kTrayIconId); icon && normalMode_) {
    frame_->setIcon(*icon);
    if (windowHandle_ != 0) TcpAddTrayIcon(*frame_, kTrayIconId, *icon, title.c_str());
  }
  popupMenu_ = makePopupMenu();

  if (serverName_.empty()) {
    merl::daemon::resetActiveServers();
    merl::daemon::cleanUpSignedOnServers();
  }
}

TcpDaemonWindow::~TcpDaemonWindow() {
  popupMenu_.reset();
  window_.reset();  // no handler runs from here on
  merl::daemon::resetActiveServers(merl::daemon::Sessions::kKept);
  merl::daemon::cleanUpSignedOnServers();
}

void TcpDaemonWindow::run() {
  if (!closing_) window_->run();
}

void TcpDaemonWindow::close() {
  closing_ = true;
  frame_->hide();
  window_->quit();
}

// The tray handler, the menu handler and the user-message handler see each message in that order;
// one that is not handled goes to the default processing, which does nothing with it.
std::int64_t TcpDaemonWindow::dispatch(const merl::WindowMessage& message) {
  if (trayHandler_.handleEvent(message)) return 0;
  if (message.message == merl::ui::kCommandMessage && menuHandler_.command(message.param1))
    return 0;
  if (message.message == merl::ui::kSystemCommandMessage &&
      menuHandler_.systemCommand(message.param1))
    return 0;
  userMsgHandler_.handleEvent(message);
  return 0;
}

bool TcpTrayHandler::handleEvent(const merl::WindowMessage& event) {
  if (event.message != kTrayCallbackMessage) return false;
  switch (event.param2 & 0xffff) {
    case merl::ui::kRightButtonDown:
      TcpShowPopupMenu(window_);
      return true;
    case merl::ui::kLeftButtonUp:
      window_->frame().show();
      window_->frame().activate();
      return true;
    default:
      return false;
  }
}

bool TcpMenuHandler::command(unsigned long id) {
  switch (id) {
    case kMenuLibraryList:
      merl::daemon::libraryList(nullptr, &window_->frame());
      return true;
    case kMenuCommunicationSetup:
      UtilStartProcess(PROC_GWQCTCP);
      return true;
    case kMenuHostPassword:
      UtilStartProcess(PROC_GWQEPW);
      return true;
    case kMenuShutDownServers:
      merl::daemon::connectionShutdown(nullptr, 1);
      return true;
    case kMenuServerDefinitions:
      UtilStartProcess(PROC_KTXCSVRD);
      return true;
    case kMenuQuit:
      TcpRemoveTrayIcon();
      window_->close();
      TcpPostQuit();
      return true;
    default:
      return false;
  }
}

bool TcpMenuHandler::systemCommand(std::uint64_t command) {
  switch (command) {
    case merl::ui::kMinimize:
      window_->frame().hide();
      return true;
    case merl::ui::kClose:
      TcpRemoveTrayIcon();
      window_->close();
      return true;
    default:
      return false;
  }
}

bool TcpAddTrayIcon(merl::ui::TrayFrame& window, std::uint32_t id,
                    const std::filesystem::path& icon, const char* tip) {
  const std::string text = tip ? std::string(tip).substr(0, kTipLength) : std::string();
  return window.addTrayIcon(id, icon, text, kTrayCallbackMessage);
}

bool TcpDeleteTrayIcon(merl::ui::TrayFrame& window, std::uint32_t id) {
  return window.deleteTrayIcon(id);
}

void TcpRemoveTrayIcon() {
  if (daemonWindow && daemonWindow->isValid() && daemonWindow->windowHandle() != 0)
    TcpDeleteTrayIcon(daemonWindow->frame(), kTrayIconId);
}

void TcpShowPopupMenu(TcpDaemonWindow* window) {
  merl::ui::TrayFrame& frame = window->frame();
  const bool wasVisible = frame.visible();
  for (int attempt = 0; attempt < kPopupTries; ++attempt) {
    const merl::ui::Point pointer = frame.cursorPosition();
    const merl::ui::Point place = frame.position();
    frame.moveTo(kOffScreen);
    frame.show();
    frame.activate();
    std::this_thread::sleep_for(kPopupSettle);
    const bool shown = frame.trackPopupMenu(window->popupMenu(), pointer);
    frame.moveTo(place);
    if (shown) break;
  }
  // A hidden window goes back into hiding once the menu is done.
  if (!wasVisible && !window->closing()) frame.hide();
}

namespace merl::daemon {

void resetActiveServers(Sessions sessions) {
  merl::registry::withActiveTable([&](std::span<ActTabEntry, merl::kActTabEntries> table) {
    for (ActTabEntry& entry : table) {
      if (entry.ownerPid == 0 || entry.xcb.daemonConnected == 0) continue;
      auto* bytes = reinterpret_cast<unsigned char*>(&entry.xcb);
      for (const XcbRange& range : kDaemonXcbBytes)
        std::memset(bytes + range.offset, 0, range.length);
      if (sessions == Sessions::kCleared) entry.xcb.busy = 0;
    }
  });
}

void cleanUpSignedOnServers() {
  constexpr char kApplication[] = "COMM";
  constexpr char kServerList[] = "serverList";
  try {
    MERLProfile profile("Application settings", "KTXCMERL.INI", 0);
    std::istringstream names(profile.textWithKey(kServerList, kApplication));
    for (std::string name; names >> name;) profile.removeKey(name.c_str(), kApplication);
    profile.removeKey(kServerList, kApplication);
  } catch (const IException&) {
    // A store that fails (or has no list) leaves the rest as it is.
  }
}

}  // namespace merl::daemon
