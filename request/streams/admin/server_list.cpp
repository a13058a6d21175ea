// The names of all servers for a list or combination box.

#include <cstring>
#include <string_view>

#include "platform/ui/models/list_windows.h"
#include "registry/ktxccdlg.h"
#include "request/export_frame.h"
#include "request/ktxcreq.h"

using merl::request::kExportFailed;
using merl::request::runExport;

namespace {

constexpr std::uint16_t kNamesRoom = 512;
// A line of every server of the table and the workstation's, and the final NUL.
constexpr std::size_t kAliasRoom = (merl::kActTabEntries + 1) * 9 + 1;

}  // namespace

uint16_t AdeListServers(uint32_t listWindow) {
  return runExport("AdeListServers", kExportFailed, kExportFailed, [&]() -> std::uint16_t {
    merl::ui::ListBox* box = merl::ui::listWindow(listWindow);
    if (box == nullptr) return 0;
    box->removeAll();

    char names[kAliasRoom];
    const std::uint16_t lines = AdeAlias("", 0, names);
    for (const char* line = names; line < names + lines * 9; line += 9) {
      const std::string_view text(line, ::strnlen(line, 8));
      box->addAsLast(std::string(text.substr(0, text.find(' '))));
    }

    // Name and host type of each configured inactive server, as many as fit each time.
    char buffer[kNamesRoom];
    std::uint16_t done = 0;
    for (;;) {
      std::uint16_t length = kNamesRoom;
      const int full = SMSDLGinactive(nullptr, buffer, &length, done);
      std::uint16_t received = 0;
      for (const char* text = buffer; text < buffer + length;) {
        const std::size_t nameLength = ::strnlen(text, buffer + length - text);
        box->addAsLast(std::string(text, nameLength));
        ++received;
        text += nameLength + 1;
        text += ::strnlen(text, buffer + length > text ? buffer + length - text : 0) + 1;
      }
      // A full buffer that took no name would be asked for again without end.
      if (full == 0 || received == 0) break;
      done = static_cast<std::uint16_t>(done + received);
    }
    return 0;
  });
}
