#pragma once
// The lines EXEC prints for a message record of a command stream, as VDERead delivers it: the
// identifier, the severity when the stream asked for it, the text, each ended by a line feed,
// then the host's 6 bytes of the message type, then the further text and a zero byte.

#include <span>
#include <string>

namespace merl::console {

// The record's lines up to the text's and the further text: the 6 bytes behind the text's line
// end are no text and are passed over. A record that does not hold them (fewer line feeds before
// its zero byte, or too short) is printed up to its zero byte.
std::string messageLines(std::span<const char> record, bool withSeverity);

}  // namespace merl::console
