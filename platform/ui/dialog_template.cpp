#include "platform/ui/dialog_template.h"

namespace merl::ui {

std::string templateText(const ResourceLibrary* library, unsigned long id, const char* builtIn) {
  if (library)
    if (auto text = library->string(id)) return *text;
  return builtIn ? builtIn : "";
}

void addDialogItems(FrameWindow& window, std::span<const DialogItem> items,
                    const ResourceLibrary* library) {
  for (const DialogItem& item : items) {
    Control control;
    control.kind = item.kind;
    control.id = item.id;
    if (item.text) control.text = templateText(library, item.id, item.text);
    control.cell = item.cell;
    control.row = item.row;
    control.align = item.align;
    control.secret = item.secret;
    control.isDefault = item.isDefault;
    control.limit = item.limit;
    window.addControl(std::move(control));
  }
}

}  // namespace merl::ui
