#pragma once
// Frame windows as models. A frame window (a dialog, a frame with menu bar and status line, or a
// message box) holds its title, its
// controls, a menu bar and a timer; window logic builds and changes it and reacts to its events
// through WindowHandlers. The back end in use (back_end.h) gives each window a view, which shows
// the model and turns what the user does into the window's user...() events; tests drive the
// same events through the view's widgets or straight into the model.
//
// Threads: a window lives on the GUI thread of its back end (gui_thread.h). It is made, changed,
// shown and destroyed there, and its handlers are called there.

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ui/message_box.h"
#include "platform/ui/models/menu.h"
#include "platform/ui/models/rectangle.h"
#include "platform/ui/ui_api.h"
#include "platform/ui/window.h"

namespace merl::ui {

class Backend;
class View;
class FrameWindow;

using Handle = std::uint32_t;     // unique among the process's living windows; never 0
using ControlId = std::uint32_t;  // unique in its window; never 0

struct Size {
  long width = 0;
  long height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

struct Rgb {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// A font by pitch and size. Back ends map a proportional font to the system's general font and
// a fixed-pitch one to the system's fixed font, at the size given.
struct Font {
  bool fixedPitch = false;
  int points = 0;  // 0: the system font's own size
  friend bool operator==(const Font&, const Font&) = default;
};

// The font for a face name that window logic asks for: the faces of typewriter, terminal and
// system monospaced kind ("Courier", "Courier New", "System Monospaced", "Monospace", ...) are
// fixed-pitch, every other face (the default GUI font among them) proportional.
MERL_UI_API Font fontFor(std::string_view faceName, int points);

enum class ControlKind : std::uint8_t {
  kStaticText,  // a text the user reads
  kEntryField,  // one line the user types into
  kPushButton,  // a command: pressing it calls the handlers' command()
  kCheckBox,    // an on/off choice with its text
  kButtonRow,   // a row that holds the push buttons naming it as their row
  kStatusLine,  // a text under the client area, across the window
  kComboBox,    // an entry field with a list of items to choose from, which drops down (or,
                // with listShown, stays shown under the entry field)
  kListBox,     // a list of text items, one of them selected
  kGroup,       // a titled border around a grid of its own: the controls naming it as parent
};

enum class Align : std::uint8_t { kStart, kCenter, kEnd };

// Where a control sits in its grid (the window's client area or a group's inside): rows and
// columns, with the rows and columns it spans.
struct Cell {
  int row = 0;
  int column = 0;
  int columnSpan = 1;
  int rowSpan = 1;
};

// The size of one row or column of a grid, in pixels, and whether it takes the room the window
// gives beyond what its grid needs.
struct Track {
  int size = 0;
  bool grows = false;
  friend bool operator==(const Track&, const Track&) = default;
};

// The row and column sizes set for one grid, by index; the others are as their content needs.
struct GridSizes {
  std::map<int, Track> rows;
  std::map<int, Track> columns;
};

// The help of a window: recorded for it, not shown (there is no help viewer here).
struct HelpSetting {
  std::string file;
  std::string title;
  unsigned long table = 0;  // the help table of the window's resource library
  unsigned long id = 0;     // the window's help id in it
};

struct Control {
  ControlKind kind = ControlKind::kStaticText;
  ControlId id = 0;
  std::string text;             // in the workstation code page
  Cell cell;                    // unused for a push button in a row and for a status line
  ControlId row = 0;            // push button: the button row it sits in (0: placed by its cell)
  ControlId parent = 0;         // the group whose grid holds it (0: the client area's)
  Align align = Align::kStart;  // text: within its cell; button row: where its buttons gather
  bool enabled = true;
  bool checked = false;    // check box
  bool secret = false;     // entry field: shows no characters
  bool isDefault = false;  // push button: the one Enter presses
  std::size_t limit = 0;   // most characters kept (0: any number); a longer text is cut
  bool wrap = false;       // static text, status line: broken at words
  int lines = 1;           // status line: the number of text lines it is high
  std::optional<Rgb> foreground;
  bool highlighted = false;        // shown in the system's highlight colours
  std::vector<std::string> items;  // list box, combination box
  bool listShown = false;          // combination box: its list is always shown
  std::optional<Font> font;        // the control's own font (none: the window's)
  int selected = -1;               // list box, combination box: the selected item (-1: none)
};

// FrameWindow logic's reactions to a window's events. Several handlers may follow one window; the
// one added last hears an event first.
class MERL_UI_API WindowHandler {
 public:
  virtual ~WindowHandler();
  // A push button was pressed or a menu item chosen; true when this handler acted on it, which
  // ends the search for one.
  virtual bool command(FrameWindow& window, ControlId id);
  // The user changed the text of an entry field or the state of a check box; every handler hears
  // it.
  virtual void controlChanged(FrameWindow& window, ControlId id);
  // The menu item under the cursor changed, in the menu bar or an open menu; every handler hears
  // it.
  virtual void menuItemSelected(FrameWindow& window, unsigned long itemId);
  // Every menu of the window has closed; every handler hears it.
  virtual void menuClosed(FrameWindow& window);
  // The user or the window system asked to close the window; true when this handler took care of
  // it. When none does, a dialog is dismissed with 2 (cancel), a message box with its escape
  // answer, and a frame window is hidden.
  virtual bool closeRequested(FrameWindow& window);
  // The window's timer fired; every handler hears it.
  virtual void timerTick(FrameWindow& window);
  // The user selected an item of a list box or combination box; every handler hears it.
  virtual void selectionChanged(FrameWindow& window, ControlId id);
  // The user entered an item of a list box (double-click or Enter); true when this handler
  // acted on it, which ends the search for one.
  virtual bool itemEntered(FrameWindow& window, ControlId id);
  // The user opened the list of a combination box; every handler hears it before the list shows.
  virtual void listOpened(FrameWindow& window, ControlId id);
};

// The back end's side of one window: made with the window, destroyed with it (GUI thread).
class MERL_UI_API View {
 public:
  enum class Change : std::uint8_t {
    kControl,   // the control `id` changed
    kControls,  // controls were added or removed
    kTitle,
    kMenu,
    kFont,
    kFocus,
    kVisible,
    kTimer,
    kFit,        // size the window to its content
    kPlacement,  // the window's position and size were set
  };
  virtual ~View();
  virtual void changed(Change what, ControlId id) = 0;
  // Shows the window modally and returns once it is dismissed, or once the event loop ends (the
  // display was lost) with the window still up.
  virtual void runModal() = 0;
  // A control's own size for its current text on one line.
  virtual Size textSize(ControlId id) const = 0;
  // The window's outer size.
  virtual Size size() const = 0;
};

enum class WindowKind : std::uint8_t { kDialog, kFrame, kMessage };

class MERL_UI_API FrameWindow : public Window {
 public:
  // Makes a hidden window with a view of the back end whose GUI thread this is. `owner` (may be
  // null) must outlive it. Throws IInvalidRequest off a GUI thread.
  FrameWindow(WindowKind kind, std::string title, Window* owner = nullptr);
  // A message box.
  // A message box, over the box's owner.
  explicit FrameWindow(const MessageBox& box);
  ~FrameWindow() override;
  FrameWindow(const FrameWindow&) = delete;
  FrameWindow& operator=(const FrameWindow&) = delete;

  Handle handle() const { return handle_; }
  // The living window with that handle, or null (GUI thread).
  static FrameWindow* fromHandle(Handle handle);
  WindowKind kind() const { return kind_; }
  Window* owner() const { return owner_; }
  Backend& backend() const { return backend_; }
  View* view() const { return view_.get(); }
  // The message box shown, for a message box; else null.
  const MessageBox* messageBox() const { return box_ ? &*box_ : nullptr; }
  // The id of the resource the window was built from (a dialog template, a message text); 0
  // when none.
  unsigned long resourceId() const { return resourceId_; }
  void setResourceId(unsigned long id) { resourceId_ = id; }

  const std::string& title() const { return title_; }
  void setTitle(const std::string& title) override;
  const Font& font() const { return font_; }
  void setFont(Font font);
  // Where the window comes up on the screen and its outer size (none: the back end's choice and
  // the size its content needs).
  const std::optional<std::pair<Point, Size>>& placement() const { return placement_; }
  void place(Point at, Size size);

  // Adds a control; throws IInvalidParameter for the id 0 or an id in use. Its text is cut at its
  // limit.
  void addControl(Control control);
  void removeControl(ControlId id);
  // The control with that id, or null.
  const Control* control(ControlId id) const;
  const std::vector<Control>& controls() const { return controls_; }
  // Setters of one control's state; an id without a control does nothing.
  void setText(ControlId id, std::string text);
  void setEnabled(ControlId id, bool enabled);
  void setChecked(ControlId id, bool checked);
  void setForeground(ControlId id, Rgb colour);
  void setWrap(ControlId id, bool wrap);
  void setLines(ControlId id, int lines);
  void setHighlighted(ControlId id, bool highlighted);
  void setControlFont(ControlId id, Font font);
  // The push button becomes the one Enter presses; no other is.
  void setDefaultButton(ControlId id);
  // Items of a list box or combination box. An index past the end adds at the end; removing an
  // item moves the selection with the items after it and clears it when it was that item.
  void setItems(ControlId id, std::vector<std::string> items);
  void insertItem(ControlId id, std::size_t index, std::string text);
  void removeItem(ControlId id, std::size_t index);
  // Selects an item (-1 or an index out of range: none). A combination box's text becomes the
  // item's.
  void select(ControlId id, int index);

  // Row and column sizes of a grid: the client area's (0) or a group's.
  void setRowSize(ControlId grid, int row, Track track);
  void setColumnSize(ControlId grid, int column, Track track);
  // The sizes set for a grid (empty when none were).
  const GridSizes& gridSizes(ControlId grid) const;

  const HelpSetting& help() const { return help_; }
  void setHelp(HelpSetting help) { help_ = std::move(help); }
  // The control that has the input focus when the window comes up (0: the back end's choice).
  ControlId focus() const { return focus_; }
  void setFocus(ControlId id);

  Menu& menuBar() { return menuBar_; }
  const Menu& menuBar() const { return menuBar_; }
  // Tells the view that menuBar() changed.
  void menuChanged();
  void setMenuItemEnabled(unsigned long itemId, bool enabled);

  void addHandler(WindowHandler* handler);
  void removeHandler(WindowHandler* handler);

  void show();
  void hide();
  bool visible() const { return visible_; }
  // Shows the window modally and returns its result once it is dismissed. When the event loop
  // ends first (the display was lost), the window is closed as the user would close it.
  int showModally();
  // Hides the window with a result; ends showModally().
  void dismiss(int result);
  bool dismissed() const { return dismissed_; }
  int result() const { return result_; }

  Size size() const;
  Size textSize(ControlId id) const;
  // Sizes the window to what its content needs.
  void fitToContent();

  // Starts (or restarts) the timer with a period; each tick calls the handlers' timerTick().
  void startTimer(std::chrono::milliseconds period);
  void stopTimer();
  std::chrono::milliseconds timerPeriod() const { return timerPeriod_; }

  // What the user did, from the view (or a test): each acts only on an enabled control of the
  // kind it names and ignores any other id.
  void userTyped(ControlId id, std::string text);  // an entry or combination box's new text
  void userPressed(ControlId id);                  // a push button or a check box
  void userSelected(ControlId id, int index);      // an item of a list or combination box
  void userEntered(ControlId id, int index);       // an item of a list box, double-clicked
  void userOpenedList(ControlId id);               // the list of a combination box
  void userSelectedMenuItem(unsigned long itemId);
  void userChoseMenuItem(unsigned long itemId);
  void userClosedMenu();
  void userClosed();
  void timerFired();

 private:
  FrameWindow(WindowKind kind, std::string title, Window* owner, std::optional<MessageBox> box);
  Control* findControl(ControlId id);
  // Applies a change to the control with that id, if any, and tells the view.
  template <class Change>
  void changeControl(ControlId id, Change&& change);
  void changed(View::Change what, ControlId id = 0);
  // Calls fn(handler) for each handler, newest first, until one returns true; true then.
  template <class Fn>
  bool untilHandled(Fn&& fn);
  bool dispatchCommand(ControlId id);
  void notifyControlChanged(ControlId id);
  // The enabled control with that id and one of the kinds, or null.
  Control* findEnabled(ControlId id, std::initializer_list<ControlKind> kinds);

  Backend& backend_;
  const WindowKind kind_;
  Window* const owner_;
  std::string title_;
  std::optional<MessageBox> box_;
  unsigned long resourceId_ = 0;
  Font font_;
  std::optional<std::pair<Point, Size>> placement_;
  std::vector<Control> controls_;
  ControlId focus_ = 0;
  std::map<ControlId, GridSizes> gridSizes_;
  HelpSetting help_;
  Menu menuBar_;
  std::vector<WindowHandler*> handlers_;
  bool visible_ = false;
  bool dismissed_ = false;
  int result_ = 0;
  std::chrono::milliseconds timerPeriod_{0};
  Handle handle_;
  std::unique_ptr<View> view_;
};

// Makes the window of this process with that handle visible, brings it to the front and gives it
// the input focus (on its GUI thread; any thread may call). A handle that is no living window of
// this process is left alone: windows of other programs are not ours to raise. Every handle asked
// for is recorded.
MERL_UI_API void showAndFocus(Handle handle);
// The handles passed to showAndFocus in this process, oldest first (tests).
MERL_UI_API std::vector<Handle> focusRequests();

}  // namespace merl::ui
