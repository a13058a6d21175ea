// AdeRcText, AdePutMessage and VDEPutMessage: return codes as message texts and message boxes;
// AdeLog: a line in a server's command window.

#include "request/streams/admin/rc_messages.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "common/request_protocol.h"
#include "common/return_code_messages.h"
#include "platform/resource/resource_library.h"
#include "platform/ui/frame_window.h"
#include "platform/ui/logon_prompt.h"
#include "request/export_frame.h"
#include "request/ktxcreq.h"
#include "request/services/host_commands/cmd_window_server.h"
#include "request/streams/transport/internal_error.h"

namespace merl::request {

namespace {

constexpr char kResourceLibrary[] = "KTXCCRES";
constexpr std::size_t kSeverityPrefix = 2;  // the severity letter and its blank
// The codes whose message asks a yes-or-no question.
constexpr std::array<std::uint16_t, 3> kQuestionCodes{652, 659, 660};
constexpr std::uint32_t kLogNoWindow = 0x2000;
constexpr std::uint32_t kLogHidden = 0x80;

// Replaces "%1" and "%2" in one pass, so that an insert holding "%2" stays as it is.
std::string substitute(const std::string& text, const std::string& insert1,
                       const std::string& insert2) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size() && (text[i + 1] == '1' || text[i + 1] == '2')) {
      out += text[i + 1] == '1' ? insert1 : insert2;
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

std::string rcText(std::uint16_t rc) {
  return loadResourceString(kResourceLibrary, returnCodeMessageId(rc)).value_or(std::string());
}

std::string rcWindowText(std::uint16_t rc) {
  const std::string text = rcText(rc);
  return text.size() > kSeverityPrefix ? text.substr(kSeverityPrefix) : std::string();
}

}  // namespace merl::request

using namespace merl::request;

std::uint16_t AdeRcText(std::uint16_t rc, char* buffer, std::uint16_t size) {
  return runExport("AdeRcText", 2, 2, [&]() -> std::uint16_t {
    // Without room for a NUL nothing can be delivered.
    if (buffer == nullptr || size == 0) return 2;
    const std::optional<std::string> text =
        merl::loadResourceString(kResourceLibrary, merl::returnCodeMessageId(rc));
    if (!text) return 2;
    const std::size_t n = std::min<std::size_t>(text->size(), size - 1U);
    std::memcpy(buffer, text->data(), n);
    buffer[n] = '\0';
    return kAdeOk;
  });
}

std::uint16_t AdePutMessage(std::uint32_t owner, const char* insert1, const char* insert2,
                            std::uint16_t rc) {
  return runExport("AdePutMessage", 65236, 65236, [&]() -> std::uint16_t {
    const std::uint16_t id = merl::returnCodeMessageId(rc);
    const bool question =
        std::find(kQuestionCodes.begin(), kQuestionCodes.end(), rc) != kQuestionCodes.end();
    merl::ui::MessageBox box;
    box.textId = id;
    box.title = "KTX" + std::to_string(id) + "  RC = " + std::to_string(rc);
    box.text = substitute(rcText(rc), insert1 ? insert1 : "", insert2 ? insert2 : "");
    box.buttons =
        question ? merl::ui::MessageBox::Buttons::kYesNo : merl::ui::MessageBox::Buttons::kOk;
    box.defaultAnswer = question ? merl::ui::BoxAnswer::kYes : merl::ui::BoxAnswer::kOk;
    box.icon = question       ? merl::ui::MessageBox::Icon::kQuestion
               : rc == kAdeOk ? merl::ui::MessageBox::Icon::kInformation
                              : merl::ui::MessageBox::Icon::kError;
    box.owner = owner != 0 ? merl::ui::FrameWindow::fromHandle(owner) : nullptr;
    merl::ui::BoxAnswer answer = merl::ui::BoxAnswer::kCancel;
    try {
      answer = merl::ui::logonPrompt()->message(box);
    } catch (...) {
      // A box that could not be shown gave no answer.
    }
    switch (answer) {
      case merl::ui::BoxAnswer::kOk:
        return kAdeOk;
      case merl::ui::BoxAnswer::kYes:
        return 3;
      case merl::ui::BoxAnswer::kNo:
        return 5;
      default:
        adeInternalError("AdePutMessage: MSGPutMessage");
        return kAdeSessionFailed;
    }
  });
}

std::uint16_t VDEPutMessage(std::uint32_t owner, const char* insert1, const char* insert2,
                            std::uint16_t rc) {
  return runExport("VDEPutMessage", 65236, 65236,
                   [&]() -> std::uint16_t { return AdePutMessage(owner, insert1, insert2, rc); });
}

std::uint16_t AdeLog(const char* server, std::uint32_t flags, const char* text) {
  return runExport("AdeLog", kExportFailed, kExportFailed, [&]() -> std::uint16_t {
    if (flags & kLogNoWindow) return kAdeOk;
    CmdWindowServer window(server, "");
    window.logCmdWindow(text, 0, 0);
    if (!(flags & kLogHidden)) window.showCmdWindow();
    return kAdeOk;
  });
}
