// The Qt frame of a program in the notification area, on Qt's offscreen platform, with its
// owner's message window handled in Qt's loop: the messages run on the loop's thread, tray icon
// and popup menu events and the frame's close and minimize reach the owner, and the frame goes
// with the loop.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/testing/scoped_env.h"
#include "platform/ui/back_end.h"
#include "platform/ui/gui_thread.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/tray_frame.h"
#include "platform/window_message/message_window.h"

namespace {

using namespace std::chrono_literals;
using merl::MessageWindow;
using merl::WindowMessage;
using merl::ui::TrayFrame;

constexpr std::uint32_t kIconId = 8888;
constexpr std::uint32_t kCallback = 7000;
constexpr std::uint32_t kQuit = 5007;
constexpr auto kBound = 20s;

struct Seen {
  std::uint32_t message;
  std::uint64_t param1;
  std::uint64_t param2;
  friend bool operator==(const Seen&, const Seen&) = default;
};

void PrintTo(const Seen& seen, std::ostream* out) {
  *out << "{" << seen.message << ", " << seen.param1 << ", " << seen.param2 << "}";
}

// The frame's top-level widget: the one that carries the owner's handle.
QWidget* frameWidget(std::uint32_t owner) {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->property("merlHandle").toUInt() == owner) return widget;
  return nullptr;
}

std::filesystem::path iconFile() {
  const auto file =
      std::filesystem::temp_directory_path() / ("tray_icon_" + std::to_string(::getpid()) + ".png");
  QImage image(32, 32, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  EXPECT_TRUE(image.save(QString::fromStdString(file.string())));
  return file;
}

// A window whose handler the test scripts; a message it does not expect, or no progress within
// the bound, ends its loop.
class Owner {
 public:
  using Handler = std::function<void(const WindowMessage&)>;

  MessageWindow* open(Handler handler) {
    handler_ = std::move(handler);
    std::error_code ec;
    window_ = MessageWindow::create(
        [this](const WindowMessage& m) -> std::int64_t {
          seen.push_back({m.message, m.param1, m.param2});
          threads.push_back(std::this_thread::get_id());
          if (m.message == kQuit)
            window_->quit();
          else
            handler_(m);
          return 0;
        },
        ec);
    EXPECT_FALSE(ec) << ec.message();
    if (QCoreApplication::instance())
      QTimer::singleShot(kBound, QCoreApplication::instance(), [this] {
        ADD_FAILURE() << "no progress";
        window_->quit();
      });
    return window_.get();
  }
  std::uint32_t handle() const { return window_->handle(); }
  void quit() { window_->quit(); }

  std::vector<Seen> seen;
  std::vector<std::thread::id> threads;

 private:
  Handler handler_;
  std::unique_ptr<MessageWindow> window_;
};

class QtTrayFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(merl::ui::qtBackend(), nullptr);
    scoped_.emplace(*merl::ui::qtBackend());
  }
  std::optional<merl::ui::ScopedBackend> scoped_;
};

TEST_F(QtTrayFrame, MessagesRunInQtsLoopOnTheCallingThreadInOrder) {
  Owner owner;
  std::thread sender;
  bool frameIsQts = false;
  merl::ui::runMessageLoop([&] {
    MessageWindow* window = owner.open([](const WindowMessage&) {});
    EXPECT_TRUE(merl::ui::isGuiThread());
    auto frame = merl::ui::makeTrayFrame(window->handle(), "Title");
    frameIsQts = frameWidget(window->handle()) != nullptr;
    const std::uint32_t handle = window->handle();
    sender = std::thread([handle] {
      for (std::uint64_t n = 1; n <= 50; ++n)
        EXPECT_FALSE(merl::postWindowMessage(handle, {1000, n, 0}));
      EXPECT_FALSE(merl::postWindowMessage(handle, {kQuit, 0, 0}));
    });
    return window;
  });
  sender.join();
  EXPECT_TRUE(frameIsQts);
  ASSERT_EQ(owner.seen.size(), 51u);
  for (std::uint64_t n = 1; n <= 50; ++n) EXPECT_EQ(owner.seen[n - 1].param1, n);
  for (const auto& thread : owner.threads) EXPECT_EQ(thread, std::this_thread::get_id());
}

TEST_F(QtTrayFrame, TrayMenuCloseAndMinimizeReachTheOwner) {
  const auto icon = iconFile();
  Owner owner;
  std::unique_ptr<TrayFrame> frame;
  merl::ui::Menu menu;
  menu.addCommand(5002, "Library list");
  menu.addSeparator();
  menu.addCommand(kQuit, "Quit");
  constexpr merl::ui::Point kAt{600, 300};
  QRect menuPlace;

  merl::ui::runMessageLoop([&] {
    MessageWindow* window = owner.open([&](const WindowMessage& m) {
      QWidget* widget = frameWidget(owner.handle());
      if (m.message == kCallback && m.param2 == merl::ui::kRightButtonDown) {
        // The menu stays up until it is closed; the owner's messages go on meanwhile.
        QTimer::singleShot(0, [&] {
          EXPECT_FALSE(merl::postWindowMessage(owner.handle(), {1000, 0, 0}));
        });
        EXPECT_TRUE(frame->trackPopupMenu(menu, kAt));
      } else if (m.message == 1000) {
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(popup, nullptr);
        menuPlace = popup->geometry();
        for (QAction* action : popup->actions())
          if (action->data().toULongLong() == 5002) action->trigger();
        popup->hide();
      } else if (m.message == merl::ui::kCommandMessage) {
        frame->show();
        widget->close();
      } else if (m.message == merl::ui::kSystemCommandMessage && m.param1 == merl::ui::kClose) {
        EXPECT_TRUE(frame->visible()) << "the owner decides";
        widget->setWindowState(Qt::WindowMinimized);
      } else if (m.message == merl::ui::kSystemCommandMessage) {
        frame->hide();
        frame->show();
        EXPECT_FALSE(widget->isMinimized());
        EXPECT_TRUE(frame->deleteTrayIcon(kIconId));
        EXPECT_FALSE(frame->deleteTrayIcon(kIconId));
        owner.quit();
      }
    });
    frame = merl::ui::makeTrayFrame(window->handle(), "Daemon - Port 4200");
    frame->setIcon(icon);
    frame->setSize(350, 0);
    frame->moveTo({100, 120});
    EXPECT_EQ(frame->position(), (merl::ui::Point{100, 120}));
    EXPECT_TRUE(frame->addTrayIcon(kIconId, icon, "Daemon - Port 4200", kCallback));
    EXPECT_FALSE(frame->addTrayIcon(kIconId + 1, "/no/such/icon.png", "tip", kCallback));
    auto* tray = frameWidget(window->handle())->findChild<QSystemTrayIcon*>("8888");
    EXPECT_NE(tray, nullptr);
    if (!tray) return window;
    EXPECT_EQ(tray->toolTip(), "Daemon - Port 4200");
    // What a user does with the icon: a click, a double click (not told), the menu button.
    emit tray->activated(QSystemTrayIcon::Trigger);
    emit tray->activated(QSystemTrayIcon::DoubleClick);
    emit tray->activated(QSystemTrayIcon::Context);
    return window;
  });

  const std::vector<Seen> expected{
      {kCallback, kIconId, merl::ui::kLeftButtonUp},
      {kCallback, kIconId, merl::ui::kRightButtonDown},
      {1000, 0, 0},
      {merl::ui::kCommandMessage, 5002, 0},
      {merl::ui::kSystemCommandMessage, merl::ui::kClose, 0},
      {merl::ui::kSystemCommandMessage, merl::ui::kMinimize, 0},
  };
  EXPECT_EQ(owner.seen, expected);
  EXPECT_EQ(menuPlace.right() + 1, kAt.x) << "the menu's right edge is at the point";
  EXPECT_EQ(menuPlace.top(), kAt.y);
  // The frame went with the loop: it does nothing from here on.
  EXPECT_FALSE(frame->visible());
  EXPECT_FALSE(frame->deleteTrayIcon(kIconId));
  frame->show();
  frame.reset();
  std::filesystem::remove(icon);
}

TEST_F(QtTrayFrame, WhatOpenOrAHandlerThrowsEndsTheLoopAndReachesTheCaller) {
  Owner owner;
  EXPECT_THROW(
      merl::ui::runMessageLoop([]() -> MessageWindow* { throw std::runtime_error("open"); }),
      std::runtime_error);
  EXPECT_THROW(merl::ui::runMessageLoop([&] {
                 MessageWindow* window =
                     owner.open([](const WindowMessage&) { throw std::logic_error("handler"); });
                 EXPECT_FALSE(merl::postWindowMessage(window->handle(), {1, 0, 0}));
                 return window;
               }),
               std::logic_error);
  // No window: the loop ends at once, and can run again.
  merl::ui::runMessageLoop([] { return nullptr; });
  Owner again;
  merl::ui::runMessageLoop([&] {
    MessageWindow* window = again.open([](const WindowMessage&) {});
    EXPECT_FALSE(merl::postWindowMessage(window->handle(), {kQuit, 0, 0}));
    return window;
  });
  EXPECT_EQ(again.seen.size(), 1u);
}

TEST_F(QtTrayFrame, WithoutADisplayTheWindowsOwnLoopRunsWithAHeadlessFrame) {
  merl::testing::ScopedEnv platform("QT_QPA_PLATFORM", "xcb");
  merl::testing::ScopedEnv display("DISPLAY", nullptr);
  merl::testing::ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
  merl::ui::clearHeadlessTrayCalls();
  Owner owner;
  merl::ui::runMessageLoop([&] {
    MessageWindow* window = owner.open([](const WindowMessage&) {});
    EXPECT_FALSE(merl::ui::isGuiThread());
    merl::ui::makeTrayFrame(window->handle(), "Title")->show();
    EXPECT_FALSE(merl::postWindowMessage(window->handle(), {kQuit, 0, 0}));
    return window;
  });
  EXPECT_EQ(owner.seen.size(), 1u);
  const auto calls = merl::ui::headlessTrayCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].kind, merl::ui::TrayCall::Kind::kShow);
}

}  // namespace
