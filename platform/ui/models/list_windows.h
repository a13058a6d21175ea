#pragma once
// Window handles of list and combination boxes: 32-bit tokens by which code that is handed only a
// handle reaches the box's model. Window back ends register their boxes as they make them.

#include <cstdint>

#include "platform/ui/models/list_box.h"
#include "platform/ui/ui_api.h"

namespace merl::ui {

// A new handle (never 0) for `box`, which must stay alive until it is unregistered.
MERL_UI_API std::uint32_t registerListWindow(ListBox& box);

// Forgets the handle; an unknown handle is ignored.
MERL_UI_API void unregisterListWindow(std::uint32_t handle);

// The box of a registered handle, or null.
MERL_UI_API ListBox* listWindow(std::uint32_t handle);

}  // namespace merl::ui
