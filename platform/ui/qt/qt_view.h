#pragma once
// The Qt view of a window: a QDialog, a QMainWindow (frame window) or a QMessageBox made from the
// window's model, kept up to date as the model changes, and turning what the user does into the
// window's user...() events. Each control's widget is named after its id; the top-level widget
// carries the window's handle in its property "merlHandle", and its timer is the child object
// "merlTimer" (a QTimerEvent of its "timerId" sent to it is a tick), so that tests find them.

#include <QPointer>
#include <QWidget>
#include <map>
#include <memory>

#include "platform/ui/frame_window.h"

class QEventLoop;
class QGridLayout;
class QStyle;

namespace merl::ui::qt {

inline constexpr char kHandleProperty[] = "merlHandle";
inline constexpr char kTimerObject[] = "merlTimer";
inline constexpr char kTimerIdProperty[] = "timerId";

class QtView : public View {
 public:
  // `ownerWidget` (may be null): the owner's top-level widget.
  QtView(FrameWindow& window, QWidget* ownerWidget);
  ~QtView() override;

  void changed(Change what, ControlId id) override;
  void runModal() override;
  Size textSize(ControlId id) const override;
  Size size() const override;

  QWidget* widget() const { return top_; }

 private:
  void buildContent();
  // Adds the controls of a grid (0: the client area's, else a group's) with its sizes.
  void fillGrid(QGridLayout* grid, ControlId parent);
  QWidget* makeWidget(const Control& control);
  void apply(const Control& control);
  void buildMenu();
  void applyFont();
  void applyPlacement();
  void applyFocus();
  void showTop();
  void restartTimer();
  QWidget* widgetFor(ControlId id) const;

  FrameWindow& window_;
  QPointer<QWidget> top_;
  QPointer<QWidget> content_;  // the client grid and the status lines under it
  std::map<ControlId, QPointer<QWidget>> widgets_;
  std::unique_ptr<QStyle> menuStyle_;
  QPointer<QObject> timer_;
  QEventLoop* modalLoop_ = nullptr;
  bool shownBefore_ = false;
};

}  // namespace merl::ui::qt
