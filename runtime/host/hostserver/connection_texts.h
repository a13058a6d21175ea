#pragma once
// The texts that host-server connections show the user, from the resource library GWQCLOG9: the
// title of their message boxes, the text of each transport failure, and the texts of the
// password change. Never throws: a text the library lacks is empty (transport failures fall back
// to the run-time's own message for the code).

#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/ui/logon_prompt.h"

namespace wvcc {

inline constexpr const char* kConnectionTextLibrary = "GWQCLOG9";
inline constexpr unsigned long kConnectionBoxTitle = 5653;

// A text of GWQCLOG9; empty when it has none.
std::string connectionText(unsigned long id);

// Every "%s" of `text` in turn replaced by the next of `values`; once the values run out, by the
// last one.
std::string fillPlaceholders(std::string_view text, std::initializer_list<std::string_view> values);

// The id of the text that explains a transport failure with conversation code `code`.
unsigned long transportFailureTextId(int code);

// That text with its new-lines removed and every "%s" replaced by the host system name.
std::string transportFailureText(int code, const std::string& systemName);

// A message box with the connections' title and the given text: with an OK button, or with Yes
// and No (Yes the default) for a question.
merl::ui::MessageBox connectionBox(unsigned long textId, std::string text,
                                   merl::ui::MessageBox::Icon icon);

}  // namespace wvcc
