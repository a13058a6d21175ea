#pragma once
// Dialog templates: the controls of a dialog as a table, with the texts that are fixed (labels,
// button texts, the title) read from a resource library by the control's id, so that each dialog
// reads in the words of its resources.

#include <span>

#include "platform/resource/resource_library.h"
#include "platform/ui/frame_window.h"

namespace merl::ui {

struct DialogItem {
  ControlKind kind;
  ControlId id;
  const char* text;  // used when the library has no text of the id; null: filled in later
  Cell cell;
  ControlId row = 0;
  Align align = Align::kStart;
  bool secret = false;
  bool isDefault = false;
  std::size_t limit = 0;
};

// The resource library's text of `id`, else `builtIn`. `library` may be null.
MERL_UI_API std::string templateText(const ResourceLibrary* library, unsigned long id,
                                     const char* builtIn);

// Adds the items to the window in order.
MERL_UI_API void addDialogItems(FrameWindow& window, std::span<const DialogItem> items,
                                const ResourceLibrary* library);

}  // namespace merl::ui
