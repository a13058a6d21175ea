#pragma once
// Screenshots of windows on a real display (Xvfb), for the programs that save them: each window
// is checked (on the display, with a title, no text of a label or button cut off) and its
// picture saved as NAME.png into the folder. Calls are made on the GUI thread.

#include <QRect>
#include <filesystem>
#include <string>

#include "platform/ui/frame_window.h"

class QWidget;

namespace merl::ui::testing {

class Screenshots {
 public:
  // The opening of the program: the folder of its command line (made when missing) and the check
  // that Qt's back end is chosen for the display. 0 when both hold; else what the program ends
  // with, standard error having said why: 2 when the arguments are not one folder, 1 when another
  // back end is chosen.
  int open(int argc, char** argv);

  // Reports a failed check on standard error and counts it.
  void fail(const std::string& what);
  // Waits until the window is on the display, checks it and saves the picture of its frame and
  // `extra` (open menus, say).
  void capture(FrameWindow& window, const std::string& name, const QRect& extra = {});
  // Saves what the display shows of the rectangle.
  void save(const QRect& area, const std::string& name);
  int failures() const { return failures_; }

 private:
  void checkNothingCutOff(QWidget* top, const std::string& name);

  std::filesystem::path folder_;
  int failures_ = 0;
};

}  // namespace merl::ui::testing
