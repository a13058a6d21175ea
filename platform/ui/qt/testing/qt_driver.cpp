#include "platform/ui/qt/testing/qt_driver.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTest>
#include <QTimerEvent>

#include "platform/ui/qt/qt_text.h"
#include "platform/ui/qt/qt_view.h"

namespace merl::ui::testing {

namespace {

// The action of a menu item and the menu bar or menu that holds it.
struct MenuPlace {
  QAction* action = nullptr;
  QWidget* holder = nullptr;
};

MenuPlace findMenuItem(QWidget* holder, unsigned long itemId) {
  for (QAction* action : holder->actions()) {
    if (!action->isSeparator() && action->data().toULongLong() == itemId) return {action, holder};
    if (QMenu* submenu = action->menu())
      if (MenuPlace place = findMenuItem(submenu, itemId); place.action) return place;
  }
  return {};
}

// Opens the menus that lead to `place`, from the menu bar down.
void openMenusTo(QMenuBar* bar, const MenuPlace& place) {
  if (place.holder == bar) return;
  auto* menu = static_cast<QMenu*>(place.holder);
  if (menu->isVisible()) return;
  // The item that opens this menu, in the bar or in a menu further up.
  const MenuPlace opener = findMenuItem(bar, menu->menuAction()->data().toULongLong());
  openMenusTo(bar, opener);
  if (opener.holder == bar) {
    bar->setActiveAction(opener.action);
  } else {
    auto* parent = static_cast<QMenu*>(opener.holder);
    QTest::mouseMove(parent, parent->actionGeometry(opener.action).center());
    QTest::mouseClick(parent, Qt::LeftButton, {}, parent->actionGeometry(opener.action).center());
  }
  (void)QTest::qWaitFor([menu] { return menu->isVisible(); });
}

MenuPlace menuItem(FrameWindow& window, unsigned long itemId) {
  auto* frame = qobject_cast<QMainWindow*>(QtDriver::topWidget(window));
  if (!frame || !frame->menuWidget()) return {};
  QMenuBar* bar = frame->menuBar();
  MenuPlace place = findMenuItem(bar, itemId);
  if (place.action) openMenusTo(bar, place);
  return place;
}

}  // namespace

QWidget* QtDriver::controlWidget(const FrameWindow& window, ControlId id) {
  QWidget* top = topWidget(window);
  return top ? top->findChild<QWidget*>(QString::number(id)) : nullptr;
}

QWidget* QtDriver::topWidget(const FrameWindow& window) {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->property(qt::kHandleProperty).toUInt() == window.handle()) return widget;
  return nullptr;
}

bool QtDriver::waitUntilExposed(const FrameWindow& window) {
  QWidget* top = topWidget(window);
  return top && QTest::qWaitForWindowExposed(top);
}

void QtDriver::type(FrameWindow& window, ControlId id, const std::string& text) {
  QWidget* widget = controlWidget(window, id);
  auto* field = partOf<QLineEdit>(widget);
  if (auto* box = qobject_cast<QComboBox*>(widget)) field = box->lineEdit();
  if (!field) return;
  field->setFocus();
  field->selectAll();
  QTest::keyClick(field, Qt::Key_Delete);
  QTest::keyClicks(field, qt::fromAnsi(text));
}

void QtDriver::press(FrameWindow& window, ControlId id) {
  auto* button = qobject_cast<QAbstractButton*>(controlWidget(window, id));
  if (!button) return;
  // A check box wider than its text takes clicks on its box and text only: its box is clicked.
  if (qobject_cast<QCheckBox*>(button)) {
    const int side = std::min(button->width(), button->height());
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(side / 2, button->height() / 2));
    return;
  }
  QTest::mouseClick(button, Qt::LeftButton);
}

void QtDriver::enter(FrameWindow& window) {
  QWidget* top = topWidget(window);
  if (!top) return;
  QWidget* focus = top->focusWidget();
  QTest::keyClick(focus ? focus : top, Qt::Key_Return);
}

namespace {

// Clicks (or double-clicks) the row of a list widget where the user sees it.
void clickRow(QListWidget* list, int index, bool twice) {
  QListWidgetItem* item = list->item(index);
  if (!item) return;
  list->scrollToItem(item);
  const QPoint at = list->visualItemRect(item).center();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
  if (twice) QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
}

}  // namespace

void QtDriver::select(FrameWindow& window, ControlId id, int index) {
  QWidget* widget = controlWidget(window, id);
  if (auto* list = partOf<QListWidget>(widget)) {
    clickRow(list, index, false);
  } else if (auto* box = qobject_cast<QComboBox*>(widget)) {
    // Opened (the model hears of it), then the item is taken as the user's choice.
    box->showPopup();
    box->hidePopup();
    if (index < 0 || index >= box->count()) return;
    box->setCurrentIndex(index);
    emit box->activated(index);
  }
}

void QtDriver::enterItem(FrameWindow& window, ControlId id, int index) {
  if (auto* list = qobject_cast<QListWidget*>(controlWidget(window, id)))
    clickRow(list, index, true);
}

void QtDriver::openList(FrameWindow& window, ControlId id) {
  if (auto* box = qobject_cast<QComboBox*>(controlWidget(window, id))) {
    box->showPopup();
    box->hidePopup();
  }
}

std::vector<std::string> QtDriver::shownItems(FrameWindow& window, ControlId id) {
  std::vector<std::string> items;
  QWidget* widget = controlWidget(window, id);
  if (auto* list = partOf<QListWidget>(widget))
    for (int i = 0; i < list->count(); ++i) items.push_back(qt::toAnsi(list->item(i)->text()));
  if (auto* box = qobject_cast<QComboBox*>(widget))
    for (int i = 0; i < box->count(); ++i) items.push_back(qt::toAnsi(box->itemText(i)));
  return items;
}

int QtDriver::shownSelection(FrameWindow& window, ControlId id) {
  QWidget* widget = controlWidget(window, id);
  if (auto* list = partOf<QListWidget>(widget)) return list->currentRow();
  if (auto* box = qobject_cast<QComboBox*>(widget)) return box->currentIndex();
  return -1;
}

void QtDriver::hoverMenuItem(FrameWindow& window, unsigned long itemId) {
  const MenuPlace place = menuItem(window, itemId);
  if (auto* bar = qobject_cast<QMenuBar*>(place.holder)) {
    QTest::mouseMove(bar, bar->actionGeometry(place.action).center());
  } else if (auto* menu = qobject_cast<QMenu*>(place.holder)) {
    // Highlighted as the cursor or the arrow keys highlight it (a synthetic mouse move onto an
    // item the cursor rests on already is not reliably taken as one).
    menu->setActiveAction(place.action);
  }
}

void QtDriver::chooseMenuItem(FrameWindow& window, unsigned long itemId) {
  const MenuPlace place = menuItem(window, itemId);
  if (auto* menu = qobject_cast<QMenu*>(place.holder))
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(place.action).center());
}

void QtDriver::closeMenus(FrameWindow&) {
  while (QWidget* popup = QApplication::activePopupWidget()) QTest::keyClick(popup, Qt::Key_Escape);
  // The menus report their closing once events have run.
  QCoreApplication::processEvents();
}

void QtDriver::close(FrameWindow& window) {
  if (QWidget* top = topWidget(window)) top->close();
}

void QtDriver::tick(FrameWindow& window) {
  QWidget* top = topWidget(window);
  QObject* timer = top ? top->findChild<QObject*>(qt::kTimerObject) : nullptr;
  if (!timer) return;
  QTimerEvent event(timer->property(qt::kTimerIdProperty).toInt());
  QCoreApplication::sendEvent(timer, &event);
}

std::string QtDriver::shownText(FrameWindow& window, ControlId id) {
  if (window.messageBox() && id == 0) {
    auto* box = qobject_cast<QMessageBox*>(topWidget(window));
    return box ? qt::toAnsi(box->text()) : std::string();
  }
  QWidget* widget = controlWidget(window, id);
  if (auto* label = qobject_cast<QLabel*>(widget)) return qt::toAnsi(label->text());
  if (auto* box = qobject_cast<QComboBox*>(widget)) return qt::toAnsi(box->currentText());
  if (auto* field = partOf<QLineEdit>(widget)) return qt::toAnsi(field->text());
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) return qt::toAnsi(button->text());
  return {};
}

bool QtDriver::shownEnabled(FrameWindow& window, ControlId id) {
  QWidget* widget = controlWidget(window, id);
  return widget && widget->isEnabled();
}

bool QtDriver::shownChecked(FrameWindow& window, ControlId id) {
  auto* button = qobject_cast<QAbstractButton*>(controlWidget(window, id));
  return button && button->isChecked();
}

bool QtDriver::shownVisible(FrameWindow& window) {
  QWidget* top = topWidget(window);
  return top && top->isVisible();
}

}  // namespace merl::ui::testing
