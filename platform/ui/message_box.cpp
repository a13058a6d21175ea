#include "platform/ui/message_box.h"

#include "platform/ui/back_end.h"
#include "platform/ui/frame_window.h"

namespace merl::ui {

ButtonAnswers buttonAnswers(MessageBox::Buttons buttons) {
  using A = BoxAnswer;
  switch (buttons) {
    case MessageBox::Buttons::kOk:
    case MessageBox::Buttons::kEnter:
      return {{A::kOk}, 1};
    case MessageBox::Buttons::kOkCancel:
    case MessageBox::Buttons::kEnterCancel:
      return {{A::kOk, A::kCancel}, 2};
    case MessageBox::Buttons::kYesNo:
      return {{A::kYes, A::kNo}, 2};
    case MessageBox::Buttons::kYesNoCancel:
      return {{A::kYes, A::kNo, A::kCancel}, 3};
    case MessageBox::Buttons::kAbortRetryIgnore:
      return {{A::kAbort, A::kRetry, A::kIgnore}, 3};
    case MessageBox::Buttons::kRetryCancel:
      return {{A::kRetry, A::kCancel}, 2};
    case MessageBox::Buttons::kCancel:
      break;
  }
  return {{A::kCancel}, 1};
}

BoxAnswer escapeAnswer(const MessageBox& box) {
  const ButtonAnswers buttons = buttonAnswers(box.buttons);
  for (int i = 0; i < buttons.count; ++i)
    if (buttons.answers[i] == BoxAnswer::kCancel) return BoxAnswer::kCancel;
  switch (box.buttons) {
    case MessageBox::Buttons::kYesNo:
      return BoxAnswer::kNo;
    case MessageBox::Buttons::kAbortRetryIgnore:
      return BoxAnswer::kAbort;
    default:
      return BoxAnswer::kOk;
  }
}

BoxAnswer showMessageBox(const MessageBox& box) {
  return showModal([&] {
           FrameWindow window(box);
           return static_cast<BoxAnswer>(window.showModally());
         })
      .value_or(box.defaultAnswer);
}

}  // namespace merl::ui
