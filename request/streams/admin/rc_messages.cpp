// AdeRcText, AdePutMessage and VDEPutMessage: return codes as message texts and message boxes;
// AdeLog: a line in a server's command window.

#include "request/streams/admin/rc_messages.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "common/request_protocol.h"
#include "platform/resource/resource_library.h"
#include "platform/ui/frame_window.h"
#include "platform/ui/logon_prompt.h"
#include "request/export_frame.h"
#include "request/ktxcreq.h"
#include "request/services/host_commands/cmd_window_server.h"
#include "request/streams/transport/internal_error.h"

namespace merl::request {

namespace {

struct RcMessage {
  std::uint16_t rc;
  std::uint16_t messageId;
};

// Return code to message id, sorted by the 16-bit code (-300 and -200 are 65236 and 65336).
constexpr RcMessage kRcMessageTable[] = {
    {0, 2009},     {1, 2010},     {2, 2011},     {5, 2014},     {7, 2093},     {8, 2094},
    {9, 2095},     {10, 2096},    {11, 2097},    {12, 2098},    {13, 2099},    {14, 2111},
    {20, 2020},    {21, 2049},    {128, 2023},   {129, 2048},   {130, 2046},   {131, 2047},
    {132, 2045},   {133, 2040},   {134, 2043},   {135, 2044},   {136, 2041},   {257, 2028},
    {258, 2029},   {259, 2030},   {260, 2013},   {261, 2042},   {262, 2104},   {286, 2057},
    {287, 2058},   {288, 2059},   {289, 2060},   {290, 2061},   {291, 2062},   {292, 2063},
    {293, 2064},   {294, 2065},   {295, 2066},   {298, 2067},   {299, 2068},   {300, 2069},
    {301, 2072},   {302, 2073},   {303, 2074},   {304, 2075},   {305, 2076},   {306, 2077},
    {307, 2078},   {308, 2079},   {309, 2080},   {310, 2070},   {311, 2071},   {312, 2085},
    {313, 2086},   {314, 2087},   {315, 2088},   {316, 2089},   {317, 2090},   {318, 2107},
    {319, 2082},   {320, 2103},   {321, 2091},   {322, 2092},   {323, 2126},   {327, 2129},
    {328, 2136},   {331, 2128},   {332, 2133},   {333, 2134},   {334, 2132},   {384, 2031},
    {385, 2032},   {386, 2033},   {387, 2034},   {388, 2012},   {389, 2039},   {390, 2131},
    {391, 2035},   {392, 2036},   {393, 2037},   {394, 2038},   {395, 2130},   {396, 2049},
    {397, 2159},   {454, 2054},   {457, 2056},   {473, 2055},   {474, 2101},   {497, 2050},
    {498, 2051},   {499, 2052},   {500, 2053},   {576, 2083},   {577, 2084},   {578, 2100},
    {640, 2138},   {641, 2139},   {642, 2140},   {643, 2141},   {644, 2142},   {645, 2143},
    {646, 2144},   {647, 2145},   {648, 2146},   {649, 2147},   {650, 2157},   {651, 2149},
    {652, 2148},   {657, 2137},   {659, 2148},   {660, 2148},   {704, 2160},   {705, 2161},
    {706, 2162},   {707, 2163},   {708, 2164},   {720, 2006},   {32668, 2021}, {32749, 2026},
    {32750, 2025}, {32751, 2102}, {32754, 2021}, {32755, 2019}, {32756, 2022}, {32757, 2017},
    {32758, 2016}, {32759, 2018}, {65236, 2015}, {65336, 2027},
};
static_assert(std::is_sorted(std::begin(kRcMessageTable), std::end(kRcMessageTable),
                             [](const RcMessage& a, const RcMessage& b) { return a.rc < b.rc; }) &&
              std::adjacent_find(std::begin(kRcMessageTable), std::end(kRcMessageTable),
                                 [](const RcMessage& a, const RcMessage& b) {
                                   return a.rc == b.rc;
                                 }) == std::end(kRcMessageTable));

constexpr std::uint16_t kUnknownCodeMessage = 2008;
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

std::uint16_t rcMessageId(std::uint16_t rc) {
  const auto* found =
      std::lower_bound(std::begin(kRcMessageTable), std::end(kRcMessageTable), rc,
                       [](const RcMessage& row, std::uint16_t code) { return row.rc < code; });
  return found != std::end(kRcMessageTable) && found->rc == rc ? found->messageId
                                                               : kUnknownCodeMessage;
}

std::string rcText(std::uint16_t rc) {
  return loadResourceString(kResourceLibrary, rcMessageId(rc)).value_or(std::string());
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
        merl::loadResourceString(kResourceLibrary, rcMessageId(rc));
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
    const std::uint16_t id = rcMessageId(rc);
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
