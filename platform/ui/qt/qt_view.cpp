#include "platform/ui/qt/qt_view.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QEventLoop>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QTimer>
#include <QTimerEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>
#include <type_traits>

#include "platform/ui/back_end.h"
#include "platform/ui/qt/qt_menu.h"
#include "platform/ui/qt/qt_text.h"

namespace merl::ui::qt {

namespace {

// A top-level widget whose close requests (title bar, Escape) go to the model, which decides.
template <class Base>
class Closing : public Base {
 public:
  template <class... Args>
  explicit Closing(std::function<void()> onClose, Args&&... args)
      : Base(std::forward<Args>(args)...), onClose_(std::move(onClose)) {}

 protected:
  void closeEvent(QCloseEvent* event) override {
    event->ignore();
    onClose_();
  }
  std::function<void()> onClose_;
};

class ViewDialog : public Closing<QDialog> {
 public:
  using Closing::Closing;
  void reject() override { onClose_(); }  // Escape
};

using ViewFrame = Closing<QMainWindow>;
using ViewMessageBox = Closing<QMessageBox>;

// Menu items under the cursor are reported even when disabled, so that a status line can say
// why they are.
class MenuStyle : public QProxyStyle {
 public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override {
    if (hint == SH_Menu_AllowActiveAndDisabled) return 1;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }
};

// The window's timer: each timer event is a tick.
class TimerObject : public QObject {
 public:
  TimerObject(QObject* parent, std::function<void()> tick)
      : QObject(parent), tick_(std::move(tick)) {
    setObjectName(kTimerObject);
  }

 protected:
  void timerEvent(QTimerEvent*) override { tick_(); }

 private:
  std::function<void()> tick_;
};

// A combination box that tells the model before its list drops down, so that the list can be
// filled again first.
class ViewComboBox : public QComboBox {
 public:
  explicit ViewComboBox(std::function<void()> opening) : opening_(std::move(opening)) {}
  void showPopup() override {
    opening_();
    QComboBox::showPopup();
  }

 private:
  std::function<void()> opening_;
};

// The items of a list or combination box as the model holds them, without signals: only what
// the user does is reported.
template <class Box>
void showItems(Box* box, const Control& control) {
  const QSignalBlocker blocker(box);
  QStringList items;
  for (const std::string& item : control.items) items.push_back(fromAnsi(item));
  QStringList shown;
  for (int i = 0; i < box->count(); ++i) {
    if constexpr (std::is_same_v<Box, QListWidget>)
      shown.push_back(box->item(i)->text());
    else
      shown.push_back(box->itemText(i));
  }
  if (shown != items) {
    box->clear();
    box->addItems(items);
  }
  if constexpr (std::is_same_v<Box, QListWidget>) {
    box->setCurrentRow(control.selected);
  } else {
    if (box->currentIndex() != control.selected) box->setCurrentIndex(control.selected);
    if (box->currentText() != fromAnsi(control.text)) box->setEditText(fromAnsi(control.text));
  }
}

// A combination box whose list stays shown: its entry field over its list.
QWidget* makeShownListBox() {
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  column->addWidget(new QLineEdit);
  column->addWidget(new QListWidget, 1);
  return box;
}

// The model's items, selection and text in a combination box whose list stays shown.
void showShownListBox(QWidget* box, const Control& control) {
  auto* field = box->findChild<QLineEdit*>();
  auto* list = box->findChild<QListWidget*>();
  if (!field || !list) return;
  showItems(list, control);
  const QSignalBlocker blocker(field);
  if (field->text() != fromAnsi(control.text)) field->setText(fromAnsi(control.text));
}

QFont qtFont(const Font& model) {
  QFont font =
      model.fixedPitch ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QApplication::font();
  if (model.points > 0) font.setPointSize(model.points);
  return font;
}

Qt::Alignment alignment(Align align) {
  switch (align) {
    case Align::kCenter:
      return Qt::AlignHCenter | Qt::AlignVCenter;
    case Align::kEnd:
      return Qt::AlignRight | Qt::AlignVCenter;
    case Align::kStart:
      break;
  }
  return Qt::AlignLeft | Qt::AlignVCenter;
}

QMessageBox::StandardButton standardButton(BoxAnswer answer) {
  switch (answer) {
    case BoxAnswer::kCancel:
      return QMessageBox::Cancel;
    case BoxAnswer::kAbort:
      return QMessageBox::Abort;
    case BoxAnswer::kRetry:
      return QMessageBox::Retry;
    case BoxAnswer::kIgnore:
      return QMessageBox::Ignore;
    case BoxAnswer::kYes:
      return QMessageBox::Yes;
    case BoxAnswer::kNo:
      return QMessageBox::No;
    case BoxAnswer::kOk:
      break;
  }
  return QMessageBox::Ok;
}

QMessageBox::Icon messageIcon(MessageBox::Icon icon) {
  switch (icon) {
    case MessageBox::Icon::kNone:
      return QMessageBox::NoIcon;
    case MessageBox::Icon::kQuestion:
      return QMessageBox::Question;
    case MessageBox::Icon::kWarning:
      return QMessageBox::Warning;
    case MessageBox::Icon::kError:
      return QMessageBox::Critical;
    case MessageBox::Icon::kInformation:
      break;
  }
  return QMessageBox::Information;
}

void setTextOf(QWidget* widget, const QString& text) {
  if (auto* label = qobject_cast<QLabel*>(widget)) {
    if (label->text() != text) label->setText(text);
  } else if (auto* field = qobject_cast<QLineEdit*>(widget)) {
    if (field->text() != text) field->setText(text);
  } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    if (button->text() != text) button->setText(text);
  }
}

}  // namespace

QtView::QtView(FrameWindow& window, QWidget* ownerWidget) : window_(window) {
  auto onClose = [this] { window_.userClosed(); };
  if (const MessageBox* box = window.messageBox()) {
    auto* messageBox = new ViewMessageBox(onClose, messageIcon(box->icon), fromAnsi(box->title),
                                          fromAnsi(box->text), QMessageBox::NoButton, ownerWidget);
    messageBox->setTextFormat(Qt::PlainText);
    const ButtonAnswers buttons = buttonAnswers(box->buttons);
    for (int i = 0; i < buttons.count; ++i) {
      const BoxAnswer answer = buttons.answers[i];
      QPushButton* button = messageBox->addButton(standardButton(answer));
      if (answer == BoxAnswer::kOk && (box->buttons == MessageBox::Buttons::kEnter ||
                                       box->buttons == MessageBox::Buttons::kEnterCancel))
        button->setText(QObject::tr("Enter"));
      button->setObjectName(QString::number(static_cast<int>(answer)));
    }
    auto buttonOf = [messageBox](BoxAnswer answer) {
      return messageBox->findChild<QPushButton*>(QString::number(static_cast<int>(answer)));
    };
    if (QPushButton* defaultButton = buttonOf(box->defaultAnswer))
      messageBox->setDefaultButton(defaultButton);
    messageBox->setEscapeButton(buttonOf(escapeAnswer(*box)));
    QObject::connect(
        messageBox, &QMessageBox::buttonClicked, messageBox,
        [this](QAbstractButton* button) { window_.userPressed(button->objectName().toUInt()); });
    top_ = messageBox;
  } else if (window.kind() == WindowKind::kFrame) {
    auto* frame = new ViewFrame(onClose, ownerWidget, Qt::Window);
    content_ = new QWidget(frame);
    frame->setCentralWidget(content_);
    top_ = frame;
  } else {
    auto* dialog = new ViewDialog(onClose, ownerWidget);
    content_ = new QWidget(dialog);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content_);
    top_ = dialog;
  }
  top_->setAttribute(Qt::WA_DeleteOnClose, false);
  top_->setProperty(kHandleProperty, window.handle());
  top_->setWindowTitle(fromAnsi(window.title()));
  buildContent();
}

QtView::~QtView() {
  delete top_;  // its widgets, menus and timer with it
}

QWidget* QtView::widgetFor(ControlId id) const {
  auto it = widgets_.find(id);
  return it == widgets_.end() ? nullptr : it->second.data();
}

QWidget* QtView::makeWidget(const Control& control) {
  QWidget* widget = nullptr;
  const ControlId id = control.id;
  switch (control.kind) {
    case ControlKind::kStaticText:
    case ControlKind::kStatusLine: {
      auto* label = new QLabel;
      label->setTextFormat(Qt::PlainText);
      if (control.kind == ControlKind::kStatusLine)
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
      widget = label;
      break;
    }
    case ControlKind::kEntryField: {
      auto* field = new QLineEdit;
      if (control.secret) field->setEchoMode(QLineEdit::Password);
      if (control.limit != 0) field->setMaxLength(static_cast<int>(control.limit));
      QObject::connect(field, &QLineEdit::textEdited, field,
                       [this, id](const QString& text) { window_.userTyped(id, toAnsi(text)); });
      // A dialog presses its default button on Enter itself; a frame is told here.
      if (window_.kind() == WindowKind::kFrame)
        QObject::connect(field, &QLineEdit::returnPressed, field, [this] {
          for (const Control& button : window_.controls())
            if (button.kind == ControlKind::kPushButton && button.isDefault) {
              window_.userPressed(button.id);
              return;
            }
        });
      widget = field;
      break;
    }
    case ControlKind::kComboBox: {
      if (control.listShown) {
        widget = makeShownListBox();
        auto* field = widget->findChild<QLineEdit*>();
        auto* list = widget->findChild<QListWidget*>();
        if (control.limit != 0) field->setMaxLength(static_cast<int>(control.limit));
        QObject::connect(field, &QLineEdit::textEdited, field,
                         [this, id](const QString& text) { window_.userTyped(id, toAnsi(text)); });
        QObject::connect(list, &QListWidget::currentRowChanged, list, [this, id](int row) {
          if (row >= 0) window_.userSelected(id, row);
        });
        break;
      }
      auto* box = new ViewComboBox([this, id] { window_.userOpenedList(id); });
      box->setEditable(true);
      box->setInsertPolicy(QComboBox::NoInsert);
      if (control.limit != 0) box->lineEdit()->setMaxLength(static_cast<int>(control.limit));
      QObject::connect(box->lineEdit(), &QLineEdit::textEdited, box,
                       [this, id](const QString& text) { window_.userTyped(id, toAnsi(text)); });
      QObject::connect(box, &QComboBox::activated, box,
                       [this, id](int index) { window_.userSelected(id, index); });
      widget = box;
      break;
    }
    case ControlKind::kListBox: {
      auto* list = new QListWidget;
      QObject::connect(list, &QListWidget::currentRowChanged, list, [this, id](int row) {
        if (row >= 0) window_.userSelected(id, row);
      });
      QObject::connect(
          list, &QListWidget::itemActivated, list,
          [this, id, list](QListWidgetItem* item) { window_.userEntered(id, list->row(item)); });
      widget = list;
      break;
    }
    case ControlKind::kGroup: {
      auto* group = new QGroupBox;
      fillGrid(new QGridLayout(group), id);
      widget = group;
      break;
    }
    case ControlKind::kPushButton: {
      auto* button = new QPushButton;
      button->setDefault(control.isDefault);
      button->setAutoDefault(control.isDefault);
      QObject::connect(button, &QPushButton::clicked, button,
                       [this, id] { window_.userPressed(id); });
      widget = button;
      break;
    }
    case ControlKind::kCheckBox: {
      auto* box = new QCheckBox;
      QObject::connect(box, &QCheckBox::clicked, box, [this, id] { window_.userPressed(id); });
      widget = box;
      break;
    }
    case ControlKind::kButtonRow: {
      widget = new QWidget;
      auto* row = new QHBoxLayout(widget);
      row->setContentsMargins(0, 0, 0, 0);
      if (control.align != Align::kStart) row->addStretch();
      for (const Control& button : window_.controls())
        if (button.row == id) row->addWidget(makeWidget(button));
      if (control.align != Align::kEnd) row->addStretch();
      break;
    }
  }
  widget->setObjectName(QString::number(id));
  widgets_[id] = widget;
  apply(control);
  return widget;
}

void QtView::apply(const Control& control) {
  QWidget* widget = widgetFor(control.id);
  if (!widget) return;
  if (control.kind != ControlKind::kButtonRow) setTextOf(widget, fromAnsi(control.text));
  widget->setEnabled(control.enabled);
  if (auto* button = qobject_cast<QPushButton*>(widget)) {
    button->setDefault(control.isDefault);
    button->setAutoDefault(control.isDefault);
  }
  if (auto* group = qobject_cast<QGroupBox*>(widget)) group->setTitle(fromAnsi(control.text));
  if (auto* list = qobject_cast<QListWidget*>(widget)) showItems(list, control);
  if (auto* box = qobject_cast<QComboBox*>(widget)) showItems(box, control);
  if (control.kind == ControlKind::kComboBox && control.listShown)
    showShownListBox(widget, control);
  if (control.font) widget->setFont(qtFont(*control.font));
  if (control.highlighted != widget->autoFillBackground()) {
    // Highlighted: the palette's highlight colours; else the system's own again.
    QPalette palette = QApplication::palette(widget);
    if (control.highlighted) {
      palette.setColor(QPalette::Window, palette.color(QPalette::Highlight));
      palette.setColor(QPalette::WindowText, palette.color(QPalette::HighlightedText));
    }
    widget->setPalette(palette);
    widget->setAutoFillBackground(control.highlighted);
  }
  if (auto* box = qobject_cast<QCheckBox*>(widget)) box->setChecked(control.checked);
  if (auto* label = qobject_cast<QLabel*>(widget)) {
    label->setAlignment(alignment(control.align));
    label->setWordWrap(control.wrap);
    if (control.kind == ControlKind::kStatusLine) {
      const int frame = 2 * label->frameWidth();
      label->setMinimumHeight(label->fontMetrics().height() * control.lines + frame);
    }
  }
  if (control.foreground) {
    QPalette palette = widget->palette();
    const QColor colour(control.foreground->red, control.foreground->green,
                        control.foreground->blue);
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::ButtonText, colour);
    palette.setColor(QPalette::Text, colour);
    widget->setPalette(palette);
  }
}

void QtView::buildContent() {
  if (!content_) return;
  // The old widgets go once control is back in the event loop: a handler may change the controls
  // while one of them is still emitting the signal that called it.
  delete content_->layout();
  for (auto& [id, widget] : widgets_) {
    if (!widget) continue;
    widget->hide();
    widget->setObjectName({});  // found no more by its id
    widget->deleteLater();
  }
  widgets_.clear();

  // The client grid with margins of its own; the status lines under it run along the window's
  // edges.
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(0, 0, 0, 0);
  auto* grid = new QGridLayout;
  const int margin = content_->style()->pixelMetric(QStyle::PM_LayoutLeftMargin);
  grid->setContentsMargins(margin, margin, margin, margin);
  // Without rows that grow, the room the window gives goes under the grid.
  const auto& rows = window_.gridSizes(0).rows;
  const bool rowsGrow =
      std::any_of(rows.begin(), rows.end(), [](const auto& row) { return row.second.grows; });
  column->addLayout(grid, rowsGrow ? 1 : 0);
  if (!rowsGrow) column->addStretch();
  fillGrid(grid, 0);
  for (const Control& control : window_.controls())
    if (control.kind == ControlKind::kStatusLine) column->addWidget(makeWidget(control));
  buildMenu();
  applyFont();
}

void QtView::fillGrid(QGridLayout* grid, ControlId parent) {
  const GridSizes& sizes = window_.gridSizes(parent);
  for (const Control& control : window_.controls()) {
    // Buttons of a row are made with their row, status lines under the grid.
    if (control.parent != parent || control.row != 0 || control.kind == ControlKind::kStatusLine)
      continue;
    grid->addWidget(makeWidget(control), control.cell.row, control.cell.column,
                    control.cell.rowSpan, control.cell.columnSpan);
    // Without sizes of their own, entry fields take the room the window gives.
    if (control.kind == ControlKind::kEntryField && sizes.columns.empty())
      grid->setColumnStretch(control.cell.column, 1);
  }
  for (const auto& [row, track] : sizes.rows) {
    grid->setRowMinimumHeight(row, track.size);
    grid->setRowStretch(row, track.grows ? 1 : 0);
  }
  for (const auto& [column, track] : sizes.columns) {
    grid->setColumnMinimumWidth(column, track.size);
    grid->setColumnStretch(column, track.grows ? 1 : 0);
  }
}

void QtView::buildMenu() {
  auto* frame = qobject_cast<QMainWindow*>(top_.data());
  if (!frame) return;
  const Menu& model = window_.menuBar();
  if (model.items().empty()) {
    if (frame->menuWidget()) frame->setMenuBar(nullptr);
    return;
  }
  if (!menuStyle_) menuStyle_ = std::make_unique<MenuStyle>();
  QMenuBar* bar = frame->menuBar();
  bar->clear();
  bar->setStyle(menuStyle_.get());
  QObject::disconnect(bar, &QMenuBar::hovered, nullptr, nullptr);
  auto hovered = [this](QAction* action) {
    if (action) window_.userSelectedMenuItem(action->data().toULongLong());
  };
  QObject::connect(bar, &QMenuBar::hovered, bar, hovered);

  // Every menu reports the item under the cursor; when the last open one has gone, the menus
  // have closed.
  fillMenu(
      bar, model, [this](unsigned long id) { window_.userChoseMenuItem(id); },
      [&](QMenu* submenu) {
        submenu->setStyle(menuStyle_.get());
        QObject::connect(submenu, &QMenu::hovered, submenu, hovered);
        QObject::connect(submenu, &QMenu::aboutToHide, submenu, [this] {
          QTimer::singleShot(0, top_, [this] {
            if (!QApplication::activePopupWidget()) window_.userClosedMenu();
          });
        });
      });
}

void QtView::applyFont() {
  if (!top_) return;
  top_->setFont(qtFont(window_.font()));
}

void QtView::applyPlacement() {
  if (!top_ || !window_.placement()) return;
  const auto& [at, size] = *window_.placement();
  top_->move(static_cast<int>(at.x), static_cast<int>(at.y));
  top_->resize(static_cast<int>(size.width), static_cast<int>(size.height));
}

void QtView::applyFocus() {
  if (QWidget* widget = widgetFor(window_.focus())) widget->setFocus(Qt::OtherFocusReason);
}

void QtView::showTop() {
  if (!shownBefore_ && window_.kind() == WindowKind::kFrame) {
    // A frame that would not lie wholly on the screen comes up in its middle.
    if (QScreen* screen = top_->screen()) {
      const QRect desktop = screen->availableGeometry();
      QRect frame = top_->frameGeometry();
      if (!desktop.contains(frame)) {
        frame.moveCenter(desktop.center());
        top_->move(frame.topLeft());
      }
    }
  }
  shownBefore_ = true;
  top_->show();
  top_->raise();
  top_->activateWindow();
  applyFocus();
}

void QtView::restartTimer() {
  delete timer_.data();
  const auto period = window_.timerPeriod();
  if (period.count() <= 0 || !top_) return;
  auto* timer = new TimerObject(top_, [this] { window_.timerFired(); });
  timer->setProperty(kTimerIdProperty, timer->startTimer(period));
  timer_ = timer;
}

void QtView::changed(Change what, ControlId id) {
  if (!top_) return;  // the application went first
  switch (what) {
    case Change::kControl:
      if (const Control* control = window_.control(id)) apply(*control);
      break;
    case Change::kControls:
      buildContent();
      break;
    case Change::kTitle:
      top_->setWindowTitle(fromAnsi(window_.title()));
      break;
    case Change::kMenu:
      buildMenu();
      break;
    case Change::kFont:
      applyFont();
      break;
    case Change::kFocus:
      if (top_->isVisible()) applyFocus();
      break;
    case Change::kVisible:
      if (window_.visible()) {
        showTop();
      } else {
        top_->hide();
        if (modalLoop_) modalLoop_->quit();
      }
      break;
    case Change::kTimer:
      restartTimer();
      break;
    case Change::kPlacement:
      applyPlacement();
      break;
    case Change::kFit:
      if (QLayout* layout = content_ ? content_->layout() : nullptr) layout->activate();
      top_->adjustSize();
      break;
  }
}

void QtView::runModal() {
  if (!top_) return;
  QEventLoop loop;
  modalLoop_ = &loop;
  top_->setWindowModality(Qt::ApplicationModal);
  showTop();
  // The test's modal user, if any, acts once the loop runs.
  QTimer::singleShot(0, &loop, [this] { actAsModalUser(window_); });
  if (!window_.dismissed()) loop.exec(QEventLoop::DialogExec);
  modalLoop_ = nullptr;
}

Size QtView::textSize(ControlId id) const {
  QWidget* widget = widgetFor(id);
  if (!widget) return {};
  if (auto* label = qobject_cast<QLabel*>(widget)) {
    // The text on one line, whatever the label's wrapping.
    const QFontMetrics metrics = label->fontMetrics();
    const QMargins margins = label->contentsMargins();
    return {metrics.horizontalAdvance(label->text()) + margins.left() + margins.right(),
            metrics.height() + margins.top() + margins.bottom()};
  }
  const QSize hint = widget->sizeHint();
  return {hint.width(), hint.height()};
}

Size QtView::size() const {
  if (!top_) return {};
  return {top_->width(), top_->height()};
}

}  // namespace merl::ui::qt
