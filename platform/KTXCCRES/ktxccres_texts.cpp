// The server registry's dialog texts, the request library's messages and windows (the
// library-list window: 304 to 321) and the daemon menu's quit item. 1002 is the host type given
// to every configured server and fits its 10-byte field; 1001, 1002 and 1003 tell the lines of
// the server list apart, so none of them holds another. 2125 carries the request library's
// internal error reports in its %1.

#include "platform/resource/resource_table.h"

namespace {

constexpr merl::ResourceText kTexts[] = {
    {304, "Remove"},
    {306, "Save and close"},
    {308, "Close"},
    {311, "Library List"},
    {312, "Server:"},
    {313, "Library list of the host job"},
    {314, "Add"},
    {315, "Wanted library list"},
    {316, "Apply"},
    {317, "Save"},
    {318, "Reading the library list of the host job..."},
    {319, "The wanted library list is saved."},
    {320, "Reading the wanted library list..."},
    {321, "The wanted library list has changed. Save it?"},
    {322, "Quit MERL Daemon"},
    {1000, "Host servers help"},
    {1001, "Configured"},
    {1002, "ZR/600"},
    {1003, "Running"},
    {1004, "Host servers"},
    {1005, "Add"},
    {1006, "Delete"},
    {1007, "Start"},
    {1008, "Stop"},
    {2125, "Internal error of the request library: %1"},
};
static_assert(merl::resourceTableSorted(kTexts));

}  // namespace

extern "C" __attribute__((visibility("default"))) const char* merlResourceString(unsigned long id) {
  return merl::findResourceText(kTexts, id);
}
