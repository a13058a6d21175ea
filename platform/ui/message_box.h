#pragma once
// Message boxes: a title, a text, an icon and a set of buttons, shown modally over their owner.

#include <string>

#include "platform/ui/ui_api.h"

namespace merl::ui {

class Window;

// The button that ended a dialog or message box (the values are the Windows results: a result of
// 2 means cancel to every caller; an Enter button answers kOk).
enum class BoxAnswer {
  kOk = 1,
  kCancel = 2,
  kAbort = 3,
  kRetry = 4,
  kIgnore = 5,
  kYes = 6,
  kNo = 7
};

struct MessageBox {
  enum class Buttons {
    kOk,
    kOkCancel,
    kYesNo,
    kYesNoCancel,
    kAbortRetryIgnore,
    kRetryCancel,
    kCancel,
    kEnter,
    kEnterCancel,
  };
  enum class Icon { kNone, kInformation, kQuestion, kWarning, kError };
  unsigned titleId = 0;  // resource ids of the texts (0: the texts are given ready)
  unsigned textId = 0;
  std::string title;
  std::string text;
  Buttons buttons = Buttons::kOk;
  BoxAnswer defaultAnswer = BoxAnswer::kOk;
  Icon icon = Icon::kNone;
  Window* owner = nullptr;   // the window the box belongs to; null: none
  unsigned long helpId = 0;  // the help panel of the box's help button; 0: none
};

// The answers of the box's buttons, in the order they stand; `count` of them.
struct ButtonAnswers {
  BoxAnswer answers[3];
  int count;
};
MERL_UI_API ButtonAnswers buttonAnswers(MessageBox::Buttons buttons);

// The answer of a box closed without a button (Escape, the title bar, a display gone): Cancel
// where the box has it; else OK for a box with the one button OK or Enter, No for a question,
// Abort for Abort/Retry/Ignore.
MERL_UI_API BoxAnswer escapeAnswer(const MessageBox& box);

// Shows the box modally over its owner and returns the button pressed; a box closed without a
// button gives escapeAnswer. Any thread: the box is shown on the GUI thread. Without a display it
// is printed to standard error and takes its default answer.
MERL_UI_API BoxAnswer showMessageBox(const MessageBox& box);

}  // namespace merl::ui
