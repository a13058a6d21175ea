#include "platform/ui/qt/qt_tray_frame.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDeadlineTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <QSystemTrayIcon>
#include <QWidget>
#include <cstdio>
#include <functional>

#include "platform/ui/qt/qt_menu.h"
#include "platform/ui/qt/qt_text.h"
#include "platform/ui/qt/qt_view.h"
#include "platform/window_message/message_window.h"

namespace merl::ui::qt {

namespace {

constexpr int kIconSize = 16;           // the size of a title bar's icon
constexpr int kActivationBound = 1000;  // ms

// Tells the owner's message window; a window that has gone has nobody left to tell.
void post(std::uint32_t owner, const WindowMessage& message) {
  [[maybe_unused]] const std::error_code ec = postWindowMessage(owner, message);
}

// The frame's window: its close and minimize go to the owner, which decides.
class FrameWidget : public QWidget {
 public:
  explicit FrameWidget(std::uint32_t owner) : owner_(owner) {}

 protected:
  void closeEvent(QCloseEvent* event) override {
    event->ignore();
    post(owner_, {kSystemCommandMessage, kClose, 0});
  }
  void changeEvent(QEvent* event) override {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isMinimized())
      post(owner_, {kSystemCommandMessage, kMinimize, 0});
  }

 private:
  const std::uint32_t owner_;
};

// Null when the image cannot be read. A drawing (.svg) is rendered at each size a title bar or
// notification area asks for, so that it stays sharp.
QIcon iconFrom(const std::filesystem::path& file) {
  const QString name = QFile::decodeName(file.c_str());
  if (file.extension() != ".svg") return QIcon(QPixmap(name));
  QSvgRenderer drawing(name);
  if (!drawing.isValid()) return {};
  QIcon icon;
  for (const int size : {16, 22, 24, 32, 48, 64}) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    drawing.render(&painter);
    painter.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

// The mouse event of a tray icon activation, as the owner knows it; 0 for one it does not know.
std::uint64_t mouseEvent(QSystemTrayIcon::ActivationReason reason) {
  switch (reason) {
    case QSystemTrayIcon::Trigger:
      return kLeftButtonUp;
    case QSystemTrayIcon::Context:
      return kRightButtonDown;
    default:
      return 0;
  }
}

}  // namespace

QtTrayFrame::QtTrayFrame(std::uint32_t owner, const std::string& title)
    : owner_(owner), widget_(new FrameWidget(owner)) {
  widget_->setProperty(kHandleProperty, owner);
  // The window shows the program's icon and title, so that it says what it is where no title
  // bar is drawn.
  auto* layout = new QHBoxLayout(widget_);
  iconLabel_ = new QLabel(widget_);
  iconLabel_->setFixedSize(kIconSize, kIconSize);
  titleLabel_ = new QLabel(widget_);
  layout->addWidget(iconLabel_);
  layout->addWidget(titleLabel_, 1);
  setTitle(title);
  // Qt's widgets cannot outlive its application: they go when its loop ends.
  QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, widget_,
                   [this] { release(); });
}

QtTrayFrame::~QtTrayFrame() { release(); }

void QtTrayFrame::release() {
  delete menu_;
  delete widget_;  // the tray icons with it
  icons_.clear();
}

void QtTrayFrame::setTitle(const std::string& title) {
  if (!widget_) return;
  widget_->setWindowTitle(fromAnsi(title));
  titleLabel_->setText(fromAnsi(title));
}

void QtTrayFrame::setIcon(const std::filesystem::path& icon) {
  if (!widget_) return;
  const QIcon image = iconFrom(icon);
  widget_->setWindowIcon(image);
  iconLabel_->setPixmap(image.pixmap(kIconSize, kIconSize));
}

void QtTrayFrame::setSize(long width, long height) {
  if (!widget_) return;
  // A height that leaves no room for the content (0: a title bar only) gets what the content
  // needs.
  widget_->resize(QSize(static_cast<int>(width), static_cast<int>(height))
                      .expandedTo(widget_->minimumSizeHint()));
}

void QtTrayFrame::moveTo(Point position) {
  if (widget_) widget_->move(static_cast<int>(position.x), static_cast<int>(position.y));
}

Point QtTrayFrame::position() const {
  if (!widget_) return {};
  return {widget_->x(), widget_->y()};
}

void QtTrayFrame::show() {
  if (!widget_) return;
  // A frame minimized before it was hidden comes back as it was before.
  widget_->setWindowState(widget_->windowState() & ~Qt::WindowMinimized);
  widget_->show();
}

void QtTrayFrame::hide() {
  if (widget_) widget_->hide();
}

bool QtTrayFrame::visible() const { return widget_ && widget_->isVisible(); }

void QtTrayFrame::activate() {
  if (!widget_) return;
  widget_->raise();
  widget_->activateWindow();
  // The display answers later: a change of the active window that came after the next window
  // (a popup menu) was shown would close that window again. Its events are awaited here, a
  // bounded time (a display may refuse), without running the owner's messages or the user's
  // input.
  QDeadlineTimer deadline(kActivationBound);
  while (widget_ && widget_->isVisible() && !widget_->isActiveWindow() && !deadline.hasExpired())
    QCoreApplication::processEvents(
        QEventLoop::ExcludeSocketNotifiers | QEventLoop::ExcludeUserInputEvents, 10);
}

bool QtTrayFrame::addTrayIcon(std::uint32_t id, const std::filesystem::path& icon,
                              const std::string& tip, std::uint32_t callbackMessage) {
  if (!widget_) return false;
  const QIcon image = iconFrom(icon);
  if (image.isNull()) return false;
  deleteTrayIcon(id);
  auto* tray = new QSystemTrayIcon(image, widget_);
  tray->setObjectName(QString::number(id));
  tray->setToolTip(fromAnsi(tip));
  QObject::connect(tray, &QSystemTrayIcon::activated, tray,
                   [owner = owner_, id, callbackMessage](QSystemTrayIcon::ActivationReason reason) {
                     if (const std::uint64_t event = mouseEvent(reason))
                       post(owner, {callbackMessage, id, event});
                   });
  // Without a notification area now, Qt shows the icon once one appears.
  if (!QSystemTrayIcon::isSystemTrayAvailable())
    std::fprintf(stderr, "Tray icon %u is not shown: the desktop has no notification area.\n", id);
  tray->show();
  icons_[id] = tray;
  return true;
}

bool QtTrayFrame::deleteTrayIcon(std::uint32_t id) {
  const auto found = icons_.find(id);
  if (found == icons_.end()) return false;
  const bool existed = !found->second.isNull();
  delete found->second;
  icons_.erase(found);
  return existed;
}

Point QtTrayFrame::cursorPosition() const {
  const QPoint at = QCursor::pos();
  return {at.x(), at.y()};
}

bool QtTrayFrame::trackPopupMenu(const Menu& menu, Point at) {
  if (!widget_) return false;
  delete menu_;
  menu_ = new QMenu;
  fillMenu(menu_, menu, [owner = owner_](unsigned long id) {
    post(owner, {kCommandMessage, id, 0});
  });
  bool shown = false;
  QObject::connect(menu_, &QMenu::aboutToShow, menu_, [&shown] { shown = true; });
  // The menu's right edge at the point; Qt keeps it on the screen. Until the menu closes, Qt's
  // loop runs here, and with it the owner's messages.
  menu_->exec(QPoint(static_cast<int>(at.x) - menu_->sizeHint().width(), static_cast<int>(at.y)));
  return shown;
}

}  // namespace merl::ui::qt
