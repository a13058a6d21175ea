#pragma once
// The application's user resource library: the resource library (platform/resource) that the
// application's windows take their texts from when they name none of their own. None at start.
// Thread-safe.

#include <memory>
#include <string>

#include "platform/resource/resource_library.h"
#include "platform/ui/ui_api.h"

namespace merl::ui {

// Its name; empty when none is set.
MERL_UI_API std::string userResourceLibrary();
MERL_UI_API void setUserResourceLibrary(std::string name);
// The library itself, loaded once for each name set; null when none is set.
MERL_UI_API std::shared_ptr<const ResourceLibrary> userResources();

}  // namespace merl::ui
