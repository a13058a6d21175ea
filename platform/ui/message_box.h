#pragma once
// Message boxes: a title, a text and one or two buttons, shown modally.

#include <string>

#include "platform/ui/ui_api.h"

namespace merl::ui {

class Window;

// The button that ended a dialog or message box (the values are the Windows results: a result of
// 2 means cancel to every caller).
enum class BoxAnswer { kOk = 1, kCancel = 2, kYes = 6, kNo = 7 };

struct MessageBox {
  enum class Buttons { kOk, kYesNo };
  enum class Icon { kInformation, kWarning, kError, kQuestion };
  unsigned titleId = 0;  // resource ids of the texts
  unsigned textId = 0;
  std::string title;
  std::string text;
  Buttons buttons = Buttons::kOk;
  BoxAnswer defaultAnswer = BoxAnswer::kOk;
  Icon icon = Icon::kInformation;
};

// The answer of a box closed without a button: No for a Yes/No box, OK for the other.
MERL_UI_API BoxAnswer escapeAnswer(const MessageBox& box);

// Shows the box modally over `owner` (null: over the desktop) and returns the button pressed;
// a box closed without a button gives escapeAnswer. Any thread: the box is shown on the GUI
// thread. Without a display it is printed to standard error and takes its default answer.
MERL_UI_API BoxAnswer showMessageBox(const MessageBox& box, Window* owner = nullptr);

}  // namespace merl::ui
