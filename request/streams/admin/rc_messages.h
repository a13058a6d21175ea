#pragma once
// The messages of the request library's return codes: each code has a message id
// (common/return_code_messages.h), which is the number of its text in the resource library
// KTXCCRES and the number shown in a message box's title. A text begins with the message's
// severity letter and a blank; "%1" and "%2" stand for the names it is about. The exported
// functions (AdeRcText, AdePutMessage, VDEPutMessage, AdeLog) are declared in request/ktxcreq.h.

#include <cstdint>
#include <string>

namespace merl::request {

// The text of the code's message as AdeRcText gives it; empty when it cannot be loaded.
std::string rcText(std::uint16_t rc);

// The text of the code's message without its severity letter and blank, as the command window
// shows it (empty when the text is shorter).
std::string rcWindowText(std::uint16_t rc);

}  // namespace merl::request
