// The Qt 6 Widgets back end: libmerl_ui_qt.so, loaded by name (back_end.h). Its one export hands
// out the back end.

#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/ui/back_end.h"
#include "platform/ui/qt/qt_tray_frame.h"
#include "platform/ui/qt/qt_view.h"

namespace merl::ui::qt {

namespace {

bool isSet(const char* value) { return value != nullptr && *value != '\0'; }

// Whether an X server answers on DISPLAY. Asked through libxcb (which Qt's own X platform uses)
// because Qt ends the process when it cannot open the display it was told to use.
bool xServerAnswers() {
  if (!isSet(std::getenv("DISPLAY"))) return false;
  void* xcb = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
  if (!xcb) return false;
  using Connect = void* (*)(const char*, int*);
  using HasError = int (*)(void*);
  using Disconnect = void (*)(void*);
  auto connect = reinterpret_cast<Connect>(dlsym(xcb, "xcb_connect"));
  auto hasError = reinterpret_cast<HasError>(dlsym(xcb, "xcb_connection_has_error"));
  auto disconnect = reinterpret_cast<Disconnect>(dlsym(xcb, "xcb_disconnect"));
  bool answers = false;
  if (connect && hasError && disconnect) {
    void* connection = connect(nullptr, nullptr);
    answers = connection && hasError(connection) == 0;
    if (connection) disconnect(connection);
  }
  dlclose(xcb);
  return answers;
}

// Whether a Wayland compositor listens on WAYLAND_DISPLAY and Qt has its Wayland platform.
bool waylandAnswers() {
  const char* display = std::getenv("WAYLAND_DISPLAY");
  if (!isSet(display)) return false;
  std::filesystem::path socketPath = display;
  if (socketPath.is_relative()) {
    const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
    if (!isSet(runtimeDir)) return false;
    socketPath = std::filesystem::path(runtimeDir) / socketPath;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = socketPath.string();
  if (path.size() >= sizeof address.sun_path) return false;
  path.copy(address.sun_path, path.size());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool answers = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  const std::filesystem::path plugins =
      QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString();
  std::error_code ec;
  return answers && std::filesystem::exists(plugins / "platforms/libqwayland-generic.so", ec);
}

// The platform Qt is to open, or empty when none can be opened. A platform named in
// QT_QPA_PLATFORM other than the two display servers (offscreen, vnc, ...) is taken as given.
std::string platformToOpen() {
  const std::string named = isSet(std::getenv("QT_QPA_PLATFORM")) ? std::getenv("QT_QPA_PLATFORM") : "";
  const bool wantsX = named.empty() || named.starts_with("xcb");
  const bool wantsWayland = named.empty() || named.starts_with("wayland");
  if (!wantsX && !wantsWayland) return named;
  if (wantsX && xServerAnswers()) return "xcb";
  if (wantsWayland && waylandAnswers()) return "wayland";
  return {};
}

class QtEventLoop : public EventLoop {
 public:
  bool open() override {
    const std::string platform = platformToOpen();
    if (platform.empty()) {
      std::fprintf(stderr, "Windows are not shown: no display could be opened.\n");
      return false;
    }
    arguments_ = {"merl", "-platform", platform};
    argv_.clear();
    for (std::string& argument : arguments_) argv_.push_back(argument.data());
    argv_.push_back(nullptr);
    argc_ = static_cast<int>(arguments_.size());
    app_ = std::make_unique<QApplication>(argc_, argv_.data());
    // Windows come and go while the loop runs; only the loop's owner ends it.
    app_->setQuitOnLastWindowClosed(false);
    return true;
  }
  void exec() override { QApplication::exec(); }
  // Ends every loop of the thread, the modal ones included.
  void quit() override { QCoreApplication::exit(0); }
  void post(std::function<void()> function) override {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(function),
                              Qt::QueuedConnection);
  }
  // What is still queued goes with the application.
  void close() override { app_.reset(); }
  bool runsElsewhere() const override { return !app_ && QCoreApplication::instance(); }

 private:
  std::vector<std::string> arguments_;
  std::vector<char*> argv_;
  int argc_ = 0;
  std::unique_ptr<QApplication> app_;
};

// A descriptor watched by the application's loop.
class QtReadableWatch : public ReadableWatch {
 public:
  QtReadableWatch(int fd, std::function<void()> readable)
      : notifier_(new QSocketNotifier(fd, QSocketNotifier::Read, QCoreApplication::instance())) {
    QObject::connect(notifier_, &QSocketNotifier::activated, notifier_,
                     [readable = std::move(readable)] { readable(); });
  }
  // The watch may end from within its own call: the notifier goes once that call is done.
  ~QtReadableWatch() override {
    if (!notifier_) return;
    notifier_->setEnabled(false);
    notifier_->deleteLater();
  }

 private:
  QPointer<QSocketNotifier> notifier_;  // owned by the application, which may go first
};

class QtBackend : public Backend {
 public:
  QtBackend() : host_(*this, std::make_unique<QtEventLoop>()) {}
  const char* name() const override { return "qt"; }
  std::unique_ptr<View> createView(FrameWindow& window) override {
    QWidget* ownerWidget = nullptr;
    if (auto* owner = dynamic_cast<FrameWindow*>(window.owner()); owner && &owner->backend() == this)
      ownerWidget = static_cast<QtView*>(owner->view())->widget();
    return std::make_unique<QtView>(window, ownerWidget);
  }
  std::unique_ptr<TrayFrame> createTrayFrame(std::uint32_t owner,
                                             const std::string& title) override {
    if (guiThreadBackend() != this) return Backend::createTrayFrame(owner, title);
    return std::make_unique<QtTrayFrame>(owner, title);
  }
  std::unique_ptr<ReadableWatch> watchReadable(int fd, std::function<void()> readable) override {
    return std::make_unique<QtReadableWatch>(fd, std::move(readable));
  }
  GuiThreadHost& guiThread() override { return host_; }
  bool ownsCallingThread() const override {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && app->thread() == QThread::currentThread();
  }

 private:
  GuiThreadHost host_;
};

QtBackend* theBackend = nullptr;

}  // namespace

}  // namespace merl::ui::qt

extern "C" __attribute__((visibility("default"))) merl::ui::Backend* merlUiQtBackend() {
  using merl::ui::qt::theBackend;
  static const bool made = [] {
    theBackend = new merl::ui::qt::QtBackend;  // never destroyed: windows may live until exit
    // Qt's application ends on its own thread before the process takes Qt down; the thread
    // itself stays, parked, so that Qt's data of that thread outlives Qt's own clean-up.
    std::atexit([] { theBackend->guiThread().stopForExit(); });
    return true;
  }();
  (void)made;
  return theBackend;
}
