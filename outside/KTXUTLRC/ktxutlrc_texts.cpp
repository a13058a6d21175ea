// The texts of the utility library: clock day halves, its own numbered "EXC" messages (severity
// letter, a blank, the text with %1 to %4 for inserts), progress-window labels and the server
// commands of the server menu; and the editor extension's: its help window's title, help panel
// names, menu labels (one word for the Options submenu, whose label is used as it stands), its
// numbered "KTX" messages and the texts of its message line and progress.

#include "platform/resource/resource_table.h"

namespace {

constexpr merl::ResourceText kTexts[] = {
    {27, "MERL Editor Help"},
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
    {220, "LOAD_OPTIONS"},
    {221, "BROWSE_OPTION"},
    {222, "EVENT_OPTIONS"},
    {333, "MERL on the Web"},
    {334, "MERL Tutorial"},
    {339, "Host Tools"},
    {340, "Communication Setup..."},
    {341, "Host Password..."},
    {342, "Library List..."},
    {343, "Server Definitions..."},
    {344, "Shut Down Servers"},
    {345, "Editor Extras..."},
    {1000, "E The record length of the member is above %1 characters; it cannot be edited."},
    {1080, "Q %2 on %1 exists already. Replace it?"},
    {1165, "Q Reading the document again loses its changes that are not saved. Go on?"},
    {1178, "Q The document has changes that are not saved. Save them first?"},
    {1323, "%1 was restored from its autosave file."},
    {1324, "%1 was saved."},
    {1325, "%1 was resequenced and saved."},
    {1326, "Receiving the member from the host..."},
    {1327, "Sending the member to the host..."},
    {1328, "Systems"},
    {1329, "Command Shell Log"},
};
static_assert(merl::resourceTableSorted(kTexts));

}  // namespace

extern "C" __attribute__((visibility("default"))) const char* merlResourceString(unsigned long id) {
  return merl::findResourceText(kTexts, id);
}
