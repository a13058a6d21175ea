// libL4MERL.so's entry: one frame that keeps every exception inside the extension.

#include "editor/l4merl.h"

#include <exception>
#include <string>

#include "editor/editor_calls.h"
#include "editor/extension_call.h"
#include "editor/extension_state.h"
#include "outside/KTXUTL32/ktxutl32.h"
#include "platform/base/i_exception.h"
#include "platform/named/named_object_dir.h"

namespace {

constexpr int kRefused = -6;
constexpr int kErrorLog = 0;

// Logs the failure in KTXERROR.LOG and shows it on the editor's message line; neither may throw
// back into the editor.
void reportFailure(void* editor, const std::string& what) noexcept {
  const std::string text = "L4MERL: " + what;
  UtilLogError(text.c_str(), kErrorLog);
  try {
    merl::extension::editorCommand(editor, "MSG", text);
  } catch (...) {
    // The line is in the log; the editor gets -6 all the same.
  }
}

}  // namespace

extern "C" int LScompCall(std::uint32_t editor, std::uint16_t reason, std::uint32_t,
                          const char* text) {
  void* handle = merl::extension::editorHandle(editor);
  try {
    // The extension meets the daemon and the servers through named objects; a folder of them
    // that others may reach is never used, and every call says so until it is mended.
    merl::named::requireObjectDirectory();
    return merl::extension::extensionCall(handle, reason, text, merl::extension::extensionState());
  } catch (const IException& e) {
    reportFailure(handle, std::string(e.name()) + ": " + e.text());
  } catch (const std::exception& e) {
    reportFailure(handle, e.what());
  } catch (...) {
    reportFailure(handle, "an unknown failure");
  }
  return kRefused;
}
