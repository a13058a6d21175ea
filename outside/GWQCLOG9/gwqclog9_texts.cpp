// The texts of the host connection dialogs and messages (a line break is removed when the text is
// shown, so each one follows a blank): the fixed texts of the logon dialog (template 0x1000) and
// of the change-password dialog (template 5680), each under its control's id and the dialog's
// title under the template's, the title of their message boxes, the refused logon,
// transport failures (each "%s" stands for the host system name), the password-change question
// (the user id, then the system name) and its refusals. A refusal of a new password is the text
// 5888 plus the host's secondary code; 5888 itself is the refusal for codes without a text.

#include "platform/resource/resource_table.h"

namespace {

constexpr merl::ResourceText kTexts[] = {
    {1, "OK"},
    {2, "Cancel"},
    {0x1000, "Host Logon"},
    {0x1602, "Remote location:"},
    {0x1604, "User ID:"},
    {0x1610, "Password:"},
    {5653, "Host Connection"},
    {5654, "The host refused the user ID or password. Enter them again."},
    {5664, "The network is down. The host system %s cannot be reached."},
    {5665, "The network of the host system %s cannot be reached from this workstation."},
    {5666, "The network reset the connection to the host system %s."},
    {5667, "The host system %s closed the connection."},
    {5668, "The host system %s did not answer in time."},
    {5669, "The host system %s refused the connection. \nCheck that its host servers are started."},
    {5670, "The host system %s is down."},
    {5671, "There is no route to the host system %s."},
    {5672, "The host system name %s is not known. \nCheck the name and the hosts file."},
    {5673, "The connection to the host system %s failed."},
    {5680, "Change Password"},
    {5681, "System:"},
    {5683, "User ID:"},
    {5685, "New password:"},
    {5687, "New password again:"},
    {5696, "OK"},
    {5697, "Cancel"},
    {5699, "Save the new password"},
    {5700, "The two new passwords differ. Enter the same new password in both fields."},
    {5701, "The password of user %s on the host system %s has expired. \nChange it now?"},
    {5888, "The host refused the new password."},
    {5899, "The current password is not correct."},
    {5909, "The new password is not valid on the host."},
    {5910, "The new password must differ from the current password."},
};
static_assert(merl::resourceTableSorted(kTexts));

}  // namespace

extern "C" __attribute__((visibility("default"))) const char* merlResourceString(unsigned long id) {
  return merl::findResourceText(kTexts, id);
}
