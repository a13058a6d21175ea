// The daemon's windows on a real display (run under Xvfb: xvfb-run), from outside, as a user
// sees them: the program KTXCTCPD is started with Qt windows, its window is shown and its popup
// menu opened through the tray icon's messages, each is checked and saved as a screenshot into
// the folder given (daemon_window.png, daemon_menu.png), and the daemon is stopped with "/QUIT".
// A bare X server has no notification area: the daemon must come up and answer without one.
// Exits 1 when a check fails.
//
//   xvfb-run -a daemon_screenshots build/ci/screenshots

#include <stdlib.h>
#include <sys/wait.h>

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "daemon/window/daemon_window.h"
#include "daemon/window/handle_block.h"
#include "platform/testing/command_process.h"
#include "platform/testing/free_port.h"
#include "platform/ui/qt/testing/screenshot_folder.h"
#include "platform/window_message/message_window.h"

namespace {

using merl::testing::CommandProcess;
using Clock = std::chrono::steady_clock;

constexpr auto kBound = std::chrono::seconds(20);
constexpr QPoint kPointer{700, 450};

std::filesystem::path folder;
int failures = 0;

void fail(const std::string& what) {
  std::fprintf(stderr, "FAILED: %s\n", what.c_str());
  ++failures;
}

QImage grabScreen() { return QGuiApplication::primaryScreen()->grabWindow(0).toImage(); }

// The smallest rectangle that holds every pixel in which the two images differ.
QRect changedArea(const QImage& before, const QImage& now) {
  QRect area;
  for (int y = 0; y < now.height(); ++y)
    for (int x = 0; x < now.width(); ++x)
      if (now.pixel(x, y) != before.pixel(x, y)) area |= QRect(x, y, 1, 1);
  return area;
}

// Waits until the screen differs from `before` and has stopped changing (painted); the screen
// then. Empty when nothing changed in time.
std::optional<QImage> waitForChange(const QImage& before) {
  const auto deadline = Clock::now() + kBound;
  QImage last = before;
  while (Clock::now() < deadline) {
    QTest::qWait(150);
    QImage now = grabScreen();
    if (now != before && now == last) return now;
    last = std::move(now);
  }
  return std::nullopt;
}

// Waits until the screen is as it was.
bool waitForScreen(const QImage& expected) {
  const auto deadline = Clock::now() + kBound;
  while (Clock::now() < deadline) {
    if (grabScreen() == expected) return true;
    QTest::qWait(50);
  }
  return false;
}

// Saves the part of the screen that changed; the part, empty when nothing changed.
QRect save(const QImage& before, const std::string& name) {
  const std::optional<QImage> now = waitForChange(before);
  if (!now) {
    fail(name + ": nothing came up on the display");
    return {};
  }
  const QRect area = changedArea(before, *now);
  const auto file = folder / (name + ".png");
  if (!now->copy(area).save(QString::fromStdString(file.string())))
    fail(name + ": cannot write " + file.string());
  std::printf("%s (%dx%d at %d,%d)\n", file.c_str(), area.width(), area.height(), area.x(),
              area.y());
  return area;
}

bool isDecimal(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

std::uint32_t waitForHandle() {
  const auto deadline = Clock::now() + kBound;
  for (;;) {
    const std::string text = merl::daemon::handleBlockText(merl::daemon::kUniqueHandleBlock);
    if (isDecimal(text)) return static_cast<std::uint32_t>(std::stoul(text));
    if (Clock::now() > deadline) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Sends the message and waits until the daemon has handled it.
void send(std::uint32_t handle, const merl::WindowMessage& message) {
  std::int64_t result = 0;
  if (const std::error_code ec = merl::sendWindowMessage(handle, message, result, kBound))
    fail("message " + std::to_string(message.message) + ": " + ec.message());
}

int exitStatus(CommandProcess& process) {
  const int status = process.wait(kBound);
  return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::filesystem::path temporaryDirectory() {
  std::string root = (std::filesystem::temp_directory_path() / "merl-screenshots-XXXXXX").string();
  if (::mkdtemp(root.data()) == nullptr) return {};
  std::filesystem::create_directories(std::filesystem::path(root) / "home");
  return root;
}

// Starts the daemon with Qt windows, shows its window and its menu, and stops it.
int showDaemon(const QImage& empty) {
  ::setenv("MERL_UI", "qt", 1);
  CommandProcess daemon("KTXCTCPD", {"-Tg", "-P=" + std::to_string(freePort())}, true);
  const std::uint32_t handle = waitForHandle();
  if (handle == 0) {
    fail("the daemon published no window");
    return 1;
  }

  // A click on the tray icon shows the window; minimizing hides it again.
  send(handle, {kTrayCallbackMessage, kTrayIconId, merl::ui::kLeftButtonUp});
  const QRect window = save(empty, "daemon_window");
  if (!window.isEmpty() && (window.width() < 350 || window.height() < 24))
    fail("daemon_window: " + std::to_string(window.width()) + "x" +
         std::to_string(window.height()) + " is too small for the title");
  send(handle, {merl::ui::kSystemCommandMessage, merl::ui::kMinimize, 0});
  if (!waitForScreen(empty)) fail("daemon_window: still on the display after minimize");

  // The menu button opens the popup menu at the pointer, its right edge there. The handler
  // returns once the menu has closed: the message is posted.
  if (const std::error_code ec = merl::postWindowMessage(
          handle, {kTrayCallbackMessage, kTrayIconId, merl::ui::kRightButtonDown}))
    fail("message 7000: " + ec.message());
  const QRect menu = save(empty, "daemon_menu");
  if (!menu.isEmpty() && std::abs(menu.right() + 1 - kPointer.x()) > 2)
    fail("daemon_menu: the right edge is at " + std::to_string(menu.right() + 1) + ", not at " +
         std::to_string(kPointer.x()));

  // The daemon stops while its menu is open.
  CommandProcess quit("KTXCTCPD", {"/QUIT"});
  if (exitStatus(quit) != 0) fail("/QUIT did not end with 0");
  if (exitStatus(daemon) != 0) fail("the daemon did not end with 0 after /QUIT");
  // What the daemon said helps to tell why a check failed.
  if (failures != 0)
    while (const auto line = daemon.readLine(std::chrono::seconds(1)))
      std::fprintf(stderr, "KTXCTCPD: %s\n", line->c_str());
  return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  folder = merl::ui::testing::screenshotFolder(argc, argv);
  if (folder.empty()) return 2;
  QApplication app(argc, argv);
  if (QGuiApplication::platformName() != "xcb") {
    std::fprintf(stderr, "FAILED: the platform is %s, not the X display's\n",
                 qPrintable(QGuiApplication::platformName()));
    return 1;
  }
  QCursor::setPos(kPointer);
  const QImage empty = grabScreen();

  // The daemon's files and named objects in a directory of this run's own.
  const std::filesystem::path root = temporaryDirectory();
  if (root.empty()) return 1;
  ::setenv("MERL_HOME", (root / "home").c_str(), 1);
  ::setenv("MERL_SHM_DIR", (root / "shm").c_str(), 1);
  const int status = showDaemon(empty);
  std::filesystem::remove_all(root);
  return status;
}
