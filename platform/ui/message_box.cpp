#include "platform/ui/message_box.h"

#include "platform/ui/back_end.h"
#include "platform/ui/window.h"

namespace merl::ui {

BoxAnswer escapeAnswer(const MessageBox& box) {
  return box.buttons == MessageBox::Buttons::kYesNo ? BoxAnswer::kNo : BoxAnswer::kOk;
}

BoxAnswer showMessageBox(const MessageBox& box, Window* owner) {
  return showModal([&] {
           Window window(box, owner);
           return static_cast<BoxAnswer>(window.showModally());
         })
      .value_or(box.defaultAnswer);
}

}  // namespace merl::ui
