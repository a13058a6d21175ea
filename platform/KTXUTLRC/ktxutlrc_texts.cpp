// The texts of the utility library: clock day halves, its own numbered "EXC" messages (severity
// letter, a blank, the text with %1 to %4 for inserts), progress-window labels and the server
// commands of the server menu.

#include "platform/resource/resource_table.h"

namespace {

constexpr merl::ResourceText kTexts[] = {
    {28, "am"},
    {29, "pm"},
    {100, "E The message library %1 cannot be loaded."},
    {101, "E A message text of the library %1 cannot be read."},
    {102, "E The library %1 cannot be loaded."},
    {103, "E The procedure %1 cannot be found in the library %2."},
    {110, "E The log file %1 cannot be opened for writing."},
    {112, "E A message text of the library %1 cannot be read."},
    {113, "W The title %1 cannot be set on the owner window."},
    {114, "E The device %1 cannot be opened."},
    {213, "ELAPSED TIME : "},
    {217, "CLOSE"},
    {218, "STOP"},
    {340, "Communication Setup..."},
    {341, "Host Password..."},
    {342, "Library List..."},
    {343, "Server Definitions..."},
    {344, "Shut Down Servers"},
};
static_assert(merl::resourceTableSorted(kTexts));

}  // namespace

extern "C" __attribute__((visibility("default"))) const char* merlResourceString(unsigned long id) {
  return merl::findResourceText(kTexts, id);
}
