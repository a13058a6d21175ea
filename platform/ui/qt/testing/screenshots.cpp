#include "platform/ui/qt/testing/screenshots.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <cstdio>

#include "platform/ui/back_end.h"
#include "platform/ui/qt/testing/qt_driver.h"
#include "platform/ui/qt/testing/screenshot_folder.h"

// Linked into every program that saves screenshots (they all capture through this file): the
// session bus library keeps a buffer for the life of the process.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\n";
}

namespace merl::ui::testing {

int Screenshots::open(int argc, char** argv) {
  folder_ = screenshotFolder(argc, argv);
  if (folder_.empty()) return 2;
  if (std::string(currentBackend().name()) == "qt") return 0;
  std::fprintf(stderr, "FAILED: the back end chosen for the display is %s\n",
               currentBackend().name());
  return 1;
}

void Screenshots::fail(const std::string& what) {
  std::fprintf(stderr, "FAILED: %s\n", what.c_str());
  ++failures_;
}

// Every label and button shows its whole text: at least as wide and high as it asks to be.
void Screenshots::checkNothingCutOff(QWidget* top, const std::string& name) {
  for (QWidget* widget : top->findChildren<QWidget*>()) {
    if (!widget->isVisible()) continue;
    const auto* label = qobject_cast<QLabel*>(widget);
    if (!label && !qobject_cast<QAbstractButton*>(widget)) continue;
    if (label && (label->wordWrap() || label->text().isEmpty())) continue;
    const QSize wanted = widget->minimumSizeHint();
    if (widget->width() < wanted.width() || widget->height() < wanted.height())
      fail(name + ": \"" + widget->property("text").toString().toStdString() + "\" is cut off (" +
           std::to_string(widget->width()) + "x" + std::to_string(widget->height()) + " < " +
           std::to_string(wanted.width()) + "x" + std::to_string(wanted.height()) + ")");
  }
}

void Screenshots::save(const QRect& area, const std::string& name) {
  QScreen* screen = QGuiApplication::primaryScreen();
  const QPixmap shot = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height());
  const QImage image = shot.toImage();
  bool varied = false;
  for (int y = 0; y < image.height() && !varied; y += 3)
    for (int x = 0; x < image.width() && !varied; x += 3)
      varied = image.pixel(x, y) != image.pixel(0, 0);
  if (!varied) fail(name + ": the screenshot is blank");
  const auto file = folder_ / (name + ".png");
  if (!shot.save(QString::fromStdString(file.string())))
    fail(name + ": cannot write " + file.string());
  std::printf("%s\n", file.c_str());
}

void Screenshots::capture(FrameWindow& window, const std::string& name, const QRect& extra) {
  QWidget* top = QtDriver::topWidget(window);
  if (!top || !QtDriver::waitUntilExposed(window)) {
    fail(name + ": not shown on the display");
    return;
  }
  QTest::qWait(200);  // painted
  // Without a window manager the display draws no title bar: the title is checked here.
  if (top->windowTitle().isEmpty()) fail(name + ": the window has no title");
  checkNothingCutOff(top, name);
  save(top->frameGeometry().united(extra), name);
}

}  // namespace merl::ui::testing
