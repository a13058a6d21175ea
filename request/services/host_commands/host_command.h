#pragma once
// What the immediate host commands (AdeExecute, VDEExecute) and the command streams
// (AdeOpenCommandStream, VDEOpenCommandStream) share: the request {2,2} or {2,3}, the send with
// the emulator focus switch, the echo of the reply and the command window's lines of a failure.
// The exported functions are declared in request/ktxcreq.h.

#include <cstdint>
#include <span>
#include <string>

#include "platform/ktxcglob/ipc_channel.h"
#include "request/streams/transport/request_framing.h"

class CmdWindowServer;
struct ADECB;
struct XCB;

namespace merl::request {

struct OpenVariant;

// The request and reply buffer of a host command.
inline constexpr std::size_t kCommandBufferSize = 12368;
// The longest command a command stream sends.
inline constexpr std::size_t kCommandStreamMax = 12288;
// The longest echo taken; a longer one is cut to it (388).
inline constexpr std::size_t kEchoMax = 12287;
// A command's answer that is still success: the command ran with messages.
inline constexpr std::uint16_t kAdeCommandMessages = 576;
// No session could be had for the command.
inline constexpr std::uint16_t kAdeNoSession = 32668;

// Flags of host commands.
inline constexpr std::uint32_t kCommandFocusSwitch = 0x1000;
inline constexpr std::uint32_t kCommandNoWindow = 0x2000;
inline constexpr std::uint32_t kCommandTwoTexts = 0x10000000;

// Writes the request: {2,3} with a second text, else {2,2}; the flags word; the command; the
// second text. 0; 130 when the texts do not fit the buffer; a translation failure's code.
std::uint16_t writeCommandRequest(RequestWriter& w, std::uint32_t hostFlags, const char* command,
                                  const char* second);

// Sends a built request on the variant of `adecb` and reads the reply into `buffer` (room
// kCommandBufferSize): with `focus` on the classic variant through the emulator focus switch. 0 or
// the reply's code; 133 when the request could not be sent (*sent false). *received the bytes of
// the reply.
std::uint16_t exchangeCommand(const OpenVariant& variant, ADECB& adecb, bool focus,
                              std::span<std::uint8_t> buffer, std::size_t length, int* received,
                              bool* sent);

// AdeSendWithFocus with the reply's length in *received.
std::uint16_t sendWithFocus(const char* server, IpcChannel* channel, void* buffer, int length,
                            int capacity, int* received);

// The LL echo at `at` of the reply (the bytes received) translated from the host: 0; 388 when
// it was cut to kEchoMax bytes; 133 when the reply does not hold it.
std::uint16_t readEcho(const VariantPolicy& policy, std::span<const std::uint8_t> reply,
                       std::size_t at, XCB* xcb, std::string* echo);

// One message record of a command's answer as a window line: its text translated from the host,
// or with kCommandTwoTexts its two texts joined by a blank; bytes after them are ignored. False
// for a record that does not hold them (or a text that cannot be translated).
bool commandMessageLine(const VariantPolicy& policy, std::uint32_t flags,
                        std::span<const std::uint8_t> record, XCB* xcb, std::string* line);

// Whether a code of 32668 comes from a server whose host type holds "600" (on the daemon variant
// its variant asks): such a failure shows the text of 20 (busy) and still returns 32668.
bool noSessionOn600(bool daemon, const char* server, std::uint16_t rc);

// Logs a failed command into the window: the command as `shown`, then the code's text.
void logFailure(CmdWindowServer& window, const std::string& shown, std::uint16_t textCode);

}  // namespace merl::request
