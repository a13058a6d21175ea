#include "platform/ktxcglob/ipc_dispatch.h"

#include <algorithm>
#include <array>

namespace merl::ipc {

namespace {

enum class Length { kNone, kSend, kReceive };

// How the serve loop answers one request code.
struct RequestRule {
  std::uint32_t request;
  bool callsHandler;
  std::uint32_t defaultReply;  // before the handler, and for a handler code not kept
  bool clearsSend;             // defaults before the handler
  bool clearsReceive;
  Length handlerGets;                 // the length the handler is called with
  Length answerSets;                  // the length the handler's answer replaces
  std::array<std::uint32_t, 4> kept;  // handler codes that become the reply as they are (0: none)
};

// Write and Write-Done are answered alike.
constexpr RequestRule writeRule(std::uint32_t request) {
  return {
      request, true,          kIpcReplyDone, false,
      true,    Length::kSend, Length::kSend, {kIpcReplyDone, kIpcReplyError, kIpcReplyShutdown}};
}

// clang-format off
constexpr RequestRule kRules[] = {
    // request           handler default reply      clears send/receive  handler gets     answer sets
    {kIpcRequestNone,     true,  kIpcReplyNone,     false, true,  Length::kSend,    Length::kReceive,
     {kIpcReplyNone, kIpcReplyError, kIpcReplyShutdown}},
    {kIpcRequestPing,     false, kIpcReplyPing,     true,  true,  Length::kNone,    Length::kNone, {}},
    {kIpcRequestShutdown, true,  kIpcReplyShutdown, true,  true,  Length::kNone,    Length::kNone,
     {kIpcReplyError}},
    writeRule(kIpcRequestWrite),
    writeRule(kIpcRequestWriteDone),
    {kIpcRequestRead,     true,  kIpcReplyDone,     false, false, Length::kReceive, Length::kReceive,
     {kIpcReplyMore, kIpcReplyDone, kIpcReplyError, kIpcReplyShutdown}},
};
// clang-format on
constexpr bool sortedByRequest() {
  for (std::size_t i = 1; i < std::size(kRules); ++i)
    if (kRules[i - 1].request >= kRules[i].request) return false;
  return true;
}
static_assert(sortedByRequest());

const RequestRule* ruleFor(std::uint32_t request) {
  auto it =
      std::lower_bound(std::begin(kRules), std::end(kRules), request,
                       [](const RequestRule& rule, std::uint32_t r) { return rule.request < r; });
  return it != std::end(kRules) && it->request == request ? it : nullptr;
}

std::uint32_t* field(IpcHeader& header, Length length) {
  switch (length) {
    case Length::kSend:
      return &header.sendLength;
    case Length::kReceive:
      return &header.receiveLength;
    case Length::kNone:
      break;
  }
  return nullptr;
}

// A request the loop cannot serve: Error with detail 2, nothing handed to the handler.
void refuse(IpcHeader& header) {
  header.reply = kIpcReplyError;
  header.detail = 2;
  header.sendLength = 0;
  header.receiveLength = 0;
}

}  // namespace

bool dispatchRequest(IpcHeader& header, unsigned char* data, IpcChannel* channel,
                     IpcRequestHandler handler) {
  const RequestRule* rule = ruleFor(header.request);
  // The client wrote the send length: more than the data area holds is not handed on.
  if (rule == nullptr || header.sendLength > kDataSize) {
    refuse(header);
    return false;
  }
  header.reply = rule->defaultReply;
  header.detail = 0;
  if (rule->clearsSend) header.sendLength = 0;
  if (rule->clearsReceive) header.receiveLength = 0;
  if (rule->callsHandler) {
    // A Read may offer more room than there is; the handler gets what the data area holds.
    std::uint32_t* given = field(header, rule->handlerGets);
    if (given != nullptr) *given = std::min<std::uint32_t>(*given, kDataSize);
    int length = given == nullptr ? 0 : static_cast<int>(*given);
    int code = static_cast<int>(header.request);
    if (handler(channel, data, &length, &code) != 0) {
      auto answer = static_cast<std::uint32_t>(code);
      if (answer != 0 &&
          std::find(rule->kept.begin(), rule->kept.end(), answer) != rule->kept.end())
        header.reply = answer;
      if (std::uint32_t* answered = field(header, rule->answerSets))
        *answered = static_cast<std::uint32_t>(std::clamp(length, 0, kIpcDataSize));
    } else {
      header.receiveLength = 0;  // no reply data, whatever room the client offered
    }
  }
  return header.reply == kIpcReplyShutdown;
}

}  // namespace merl::ipc
