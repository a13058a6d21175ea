#include "platform/ui/frame_window.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <unordered_map>

#include "platform/text/ascii_case.h"
#include "platform/base/i_exception.h"
#include "platform/ui/back_end.h"

namespace merl::ui {

namespace {

// The living windows by handle.
struct HandleTable {
  std::mutex lock;  // guards the members below
  std::unordered_map<Handle, FrameWindow*> windows;
  Handle last = 0;
};

HandleTable& handleTable() {
  static auto* table = new HandleTable;  // never destroyed: windows may go at exit
  return *table;
}

Handle registerWindow(FrameWindow* window) {
  HandleTable& table = handleTable();
  std::lock_guard guard(table.lock);
  // The next free handle after the last one given, skipping 0 when the counter wraps.
  do {
    ++table.last;
  } while (table.last == 0 || table.windows.contains(table.last));
  table.windows.emplace(table.last, window);
  return table.last;
}

// A text longer than its control takes is cut at the limit (0: no limit).
void cutAtLimit(std::string& text, std::size_t limit) {
  if (limit != 0 && text.size() > limit) text.resize(limit);
}

Backend& guiBackendOrThrow() {
  Backend* backend = guiThreadBackend();
  if (!backend) throw located(IInvalidRequest("a window is made on the GUI thread only"));
  return *backend;
}

}  // namespace

Font fontFor(std::string_view faceName, int points) {
  static constexpr std::array<std::string_view, 7> kFixedFaces = {
      "COURIER", "COURIER NEW", "SYSTEM MONOSPACED", "MONOSPACE",
      "FIXED",   "TERMINAL",    "SYSTEM VIO"};
  const std::string face = upperCased(std::string(faceName));
  const bool fixed = std::find(kFixedFaces.begin(), kFixedFaces.end(), face) != kFixedFaces.end();
  return {fixed, points};
}

WindowHandler::~WindowHandler() = default;
bool WindowHandler::command(FrameWindow&, ControlId) { return false; }
void WindowHandler::controlChanged(FrameWindow&, ControlId) {}
void WindowHandler::menuItemSelected(FrameWindow&, unsigned long) {}
void WindowHandler::menuClosed(FrameWindow&) {}
bool WindowHandler::closeRequested(FrameWindow&) { return false; }
void WindowHandler::timerTick(FrameWindow&) {}
void WindowHandler::selectionChanged(FrameWindow&, ControlId) {}
bool WindowHandler::itemEntered(FrameWindow&, ControlId) { return false; }
void WindowHandler::listOpened(FrameWindow&, ControlId) {}

View::~View() = default;

FrameWindow::FrameWindow(WindowKind kind, std::string title, Window* owner)
    : FrameWindow(kind, std::move(title), owner, std::nullopt) {}

FrameWindow::FrameWindow(const MessageBox& box)
    : FrameWindow(WindowKind::kMessage, box.title, box.owner, box) {}

FrameWindow::FrameWindow(WindowKind kind, std::string title, Window* owner,
                         std::optional<MessageBox> box)
    : backend_(guiBackendOrThrow()),
      kind_(kind),
      owner_(owner),
      title_(std::move(title)),
      box_(std::move(box)),
      resourceId_(box_ ? box_->textId : 0),
      handle_(registerWindow(this)) {
  try {
    view_ = backend_.createView(*this);
  } catch (...) {
    std::lock_guard guard(handleTable().lock);
    handleTable().windows.erase(handle_);
    throw;
  }
}

FrameWindow::~FrameWindow() {
  view_.reset();
  std::lock_guard guard(handleTable().lock);
  handleTable().windows.erase(handle_);
}

FrameWindow* FrameWindow::fromHandle(Handle handle) {
  HandleTable& table = handleTable();
  std::lock_guard guard(table.lock);
  auto it = table.windows.find(handle);
  return it == table.windows.end() ? nullptr : it->second;
}

void FrameWindow::changed(View::Change what, ControlId id) {
  if (view_) view_->changed(what, id);
}

void FrameWindow::setTitle(const std::string& title) {
  title_ = title;
  changed(View::Change::kTitle);
}

void FrameWindow::setFont(Font font) {
  font_ = font;
  changed(View::Change::kFont);
}

void FrameWindow::place(Point at, Size size) {
  placement_ = std::pair(at, size);
  changed(View::Change::kPlacement);
}

void FrameWindow::addControl(Control control) {
  if (control.id == 0 || findControl(control.id))
    throw located(IInvalidParameter("control id " + std::to_string(control.id) + " not usable"));
  cutAtLimit(control.text, control.limit);
  controls_.push_back(std::move(control));
  changed(View::Change::kControls);
}

void FrameWindow::removeControl(ControlId id) {
  if (std::erase_if(controls_, [id](const Control& c) { return c.id == id; }) != 0)
    changed(View::Change::kControls);
}

Control* FrameWindow::findControl(ControlId id) {
  auto it = std::find_if(controls_.begin(), controls_.end(),
                         [id](const Control& c) { return c.id == id; });
  return it == controls_.end() ? nullptr : &*it;
}

const Control* FrameWindow::control(ControlId id) const {
  return const_cast<FrameWindow*>(this)->findControl(id);
}

template <class Change>
void FrameWindow::changeControl(ControlId id, Change&& change) {
  if (Control* control = findControl(id)) {
    change(*control);
    changed(View::Change::kControl, id);
  }
}

void FrameWindow::setText(ControlId id, std::string text) {
  changeControl(id, [&](Control& c) {
    cutAtLimit(text, c.limit);
    c.text = std::move(text);
  });
}

void FrameWindow::setEnabled(ControlId id, bool enabled) {
  changeControl(id, [&](Control& c) { c.enabled = enabled; });
}

void FrameWindow::setChecked(ControlId id, bool checked) {
  changeControl(id, [&](Control& c) { c.checked = checked; });
}

void FrameWindow::setForeground(ControlId id, Rgb colour) {
  changeControl(id, [&](Control& c) { c.foreground = colour; });
}

void FrameWindow::setWrap(ControlId id, bool wrap) {
  changeControl(id, [&](Control& c) { c.wrap = wrap; });
}

void FrameWindow::setLines(ControlId id, int lines) {
  changeControl(id, [&](Control& c) { c.lines = std::max(lines, 1); });
}

void FrameWindow::setHighlighted(ControlId id, bool highlighted) {
  changeControl(id, [&](Control& c) { c.highlighted = highlighted; });
}

void FrameWindow::setControlFont(ControlId id, Font font) {
  changeControl(id, [&](Control& c) { c.font = font; });
}

void FrameWindow::setDefaultButton(ControlId id) {
  for (Control& control : controls_) {
    if (control.kind != ControlKind::kPushButton || control.isDefault == (control.id == id))
      continue;
    control.isDefault = control.id == id;
    changed(View::Change::kControl, control.id);
  }
}

void FrameWindow::setItems(ControlId id, std::vector<std::string> items) {
  changeControl(id, [&](Control& c) {
    c.items = std::move(items);
    c.selected = -1;
  });
}

void FrameWindow::insertItem(ControlId id, std::size_t index, std::string text) {
  changeControl(id, [&](Control& c) {
    index = std::min(index, c.items.size());
    c.items.insert(c.items.begin() + static_cast<std::ptrdiff_t>(index), std::move(text));
    if (c.selected >= static_cast<int>(index)) ++c.selected;
  });
}

void FrameWindow::removeItem(ControlId id, std::size_t index) {
  changeControl(id, [&](Control& c) {
    if (index >= c.items.size()) return;
    c.items.erase(c.items.begin() + static_cast<std::ptrdiff_t>(index));
    const int removed = static_cast<int>(index);
    if (c.selected == removed)
      c.selected = -1;
    else if (c.selected > removed)
      --c.selected;
  });
}

void FrameWindow::select(ControlId id, int index) {
  changeControl(id, [&](Control& c) {
    c.selected = index >= 0 && static_cast<std::size_t>(index) < c.items.size() ? index : -1;
    if (c.kind == ControlKind::kComboBox && c.selected >= 0) {
      c.text = c.items[static_cast<std::size_t>(c.selected)];
      cutAtLimit(c.text, c.limit);
    }
  });
}

void FrameWindow::setRowSize(ControlId grid, int row, Track track) {
  gridSizes_[grid].rows[row] = track;
  changed(View::Change::kControls);
}

void FrameWindow::setColumnSize(ControlId grid, int column, Track track) {
  gridSizes_[grid].columns[column] = track;
  changed(View::Change::kControls);
}

const GridSizes& FrameWindow::gridSizes(ControlId grid) const {
  static const GridSizes kNone;
  auto it = gridSizes_.find(grid);
  return it == gridSizes_.end() ? kNone : it->second;
}

void FrameWindow::setFocus(ControlId id) {
  focus_ = id;
  changed(View::Change::kFocus, id);
}

void FrameWindow::menuChanged() { changed(View::Change::kMenu); }

void FrameWindow::setMenuItemEnabled(unsigned long itemId, bool enabled) {
  if (menuBar_.setEnabled(itemId, enabled)) menuChanged();
}

void FrameWindow::addHandler(WindowHandler* handler) { handlers_.push_back(handler); }

void FrameWindow::removeHandler(WindowHandler* handler) { std::erase(handlers_, handler); }

void FrameWindow::show() {
  visible_ = true;
  dismissed_ = false;
  changed(View::Change::kVisible);
}

void FrameWindow::hide() {
  visible_ = false;
  changed(View::Change::kVisible);
}

int FrameWindow::showModally() {
  visible_ = true;
  dismissed_ = false;
  view_->runModal();
  if (!dismissed_) userClosed();
  if (!dismissed_) dismiss(static_cast<int>(BoxAnswer::kCancel));
  return result_;
}

void FrameWindow::dismiss(int result) {
  result_ = result;
  dismissed_ = true;
  hide();
}

Size FrameWindow::size() const { return view_ ? view_->size() : Size{}; }

Size FrameWindow::textSize(ControlId id) const { return view_ ? view_->textSize(id) : Size{}; }

void FrameWindow::fitToContent() { changed(View::Change::kFit); }

void FrameWindow::startTimer(std::chrono::milliseconds period) {
  timerPeriod_ = period;
  changed(View::Change::kTimer);
}

void FrameWindow::stopTimer() { startTimer(std::chrono::milliseconds(0)); }

template <class Fn>
bool FrameWindow::untilHandled(Fn&& fn) {
  // Newest first. A handler may remove itself or others while it runs: walk a copy and skip
  // those no longer registered.
  const std::vector<WindowHandler*> handlers = handlers_;
  for (auto it = handlers.rbegin(); it != handlers.rend(); ++it)
    if (std::find(handlers_.begin(), handlers_.end(), *it) != handlers_.end() && fn(**it))
      return true;
  return false;
}

bool FrameWindow::dispatchCommand(ControlId id) {
  return untilHandled([&](WindowHandler& h) { return h.command(*this, id); });
}

void FrameWindow::notifyControlChanged(ControlId id) {
  untilHandled([&](WindowHandler& h) {
    h.controlChanged(*this, id);
    return false;
  });
}

Control* FrameWindow::findEnabled(ControlId id, std::initializer_list<ControlKind> kinds) {
  Control* control = findControl(id);
  if (!control || !control->enabled) return nullptr;
  return std::find(kinds.begin(), kinds.end(), control->kind) == kinds.end() ? nullptr : control;
}

void FrameWindow::userTyped(ControlId id, std::string text) {
  if (!findEnabled(id, {ControlKind::kEntryField, ControlKind::kComboBox})) return;
  setText(id, std::move(text));
  notifyControlChanged(id);
}

void FrameWindow::userSelected(ControlId id, int index) {
  const Control* control = findEnabled(id, {ControlKind::kListBox, ControlKind::kComboBox});
  if (!control || index < 0 || static_cast<std::size_t>(index) >= control->items.size()) return;
  select(id, index);
  untilHandled([&](WindowHandler& h) {
    h.selectionChanged(*this, id);
    return false;
  });
}

void FrameWindow::userEntered(ControlId id, int index) {
  const Control* control = findEnabled(id, {ControlKind::kListBox});
  if (!control || index < 0 || static_cast<std::size_t>(index) >= control->items.size()) return;
  select(id, index);
  untilHandled([&](WindowHandler& h) { return h.itemEntered(*this, id); });
}

void FrameWindow::userOpenedList(ControlId id) {
  if (!findEnabled(id, {ControlKind::kComboBox})) return;
  untilHandled([&](WindowHandler& h) {
    h.listOpened(*this, id);
    return false;
  });
}

void FrameWindow::userPressed(ControlId id) {
  if (box_) {
    // A message box ends with the button pressed.
    const ButtonAnswers buttons = buttonAnswers(box_->buttons);
    for (int i = 0; i < buttons.count; ++i)
      if (static_cast<ControlId>(buttons.answers[i]) == id) dismiss(static_cast<int>(id));
    return;
  }
  Control* control = findControl(id);
  if (!control || !control->enabled) return;
  if (control->kind == ControlKind::kCheckBox) {
    setChecked(id, !control->checked);
    notifyControlChanged(id);
  } else if (control->kind == ControlKind::kPushButton) {
    dispatchCommand(id);
  }
}

void FrameWindow::userSelectedMenuItem(unsigned long itemId) {
  untilHandled([&](WindowHandler& h) {
    h.menuItemSelected(*this, itemId);
    return false;
  });
}

void FrameWindow::userChoseMenuItem(unsigned long itemId) {
  const Menu::Item* item = menuBar_.findItem(itemId);
  if (item && item->enabled && item->kind == Menu::Item::Kind::kCommand)
    dispatchCommand(static_cast<ControlId>(itemId));
}

void FrameWindow::userClosedMenu() {
  untilHandled([&](WindowHandler& h) {
    h.menuClosed(*this);
    return false;
  });
}

void FrameWindow::userClosed() {
  if (untilHandled([&](WindowHandler& h) { return h.closeRequested(*this); })) return;
  switch (kind_) {
    case WindowKind::kDialog:
      dismiss(static_cast<int>(BoxAnswer::kCancel));
      break;
    case WindowKind::kMessage:
      dismiss(static_cast<int>(escapeAnswer(*box_)));
      break;
    case WindowKind::kFrame:
      hide();
      break;
  }
}

void FrameWindow::timerFired() {
  untilHandled([&](WindowHandler& h) {
    h.timerTick(*this);
    return false;
  });
}

namespace {

struct FocusRequests {
  std::mutex lock;  // guards handles
  std::vector<Handle> handles;
};

FocusRequests& focusRecord() {
  static FocusRequests record;
  return record;
}

}  // namespace

void showAndFocus(Handle handle) {
  {
    FocusRequests& record = focusRecord();
    std::lock_guard guard(record.lock);
    record.handles.push_back(handle);
  }
  if (FrameWindow::fromHandle(handle) == nullptr) return;
  // Showing a shown window brings it to the front and activates it (the view's show).
  callOnGuiThread(currentBackend(), [handle] {
    if (FrameWindow* window = FrameWindow::fromHandle(handle)) window->show();
  });
}

std::vector<Handle> focusRequests() {
  FocusRequests& record = focusRecord();
  std::lock_guard guard(record.lock);
  return record.handles;
}

}  // namespace merl::ui
