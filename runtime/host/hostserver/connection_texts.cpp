#include "runtime/host/hostserver/connection_texts.h"

#include <algorithm>
#include <array>
#include <utility>

#include "platform/resource/resource_library.h"
#include "runtime/host/frame/message_text.h"

namespace wvcc {

namespace {

struct FailureText {
  int code;
  unsigned long textId;
};

// The conversation codes with a text of their own, in ascending order.
constexpr std::array<FailureText, 9> kFailureTexts = {{
    {1050, 5664},
    {1051, 5665},
    {1052, 5666},
    {1054, 5667},
    {1060, 5668},
    {1061, 5669},
    {1064, 5670},
    {1065, 5671},
    {2001, 5672},
}};
static_assert(std::is_sorted(kFailureTexts.begin(), kFailureTexts.end(),
                             [](const FailureText& a, const FailureText& b) {
                               return a.code < b.code;
                             }));
constexpr unsigned long kOtherFailureText = 5673;

}  // namespace

std::string connectionText(unsigned long id) {
  return merl::loadResourceString(kConnectionTextLibrary, id).value_or(std::string());
}

std::string fillPlaceholders(std::string_view text,
                             std::initializer_list<std::string_view> values) {
  constexpr std::string_view kPlaceholder = "%s";
  std::string filled;
  std::size_t next = 0;
  for (std::size_t at = 0;;) {
    const std::size_t found = text.find(kPlaceholder, at);
    filled.append(text.substr(at, found - at));
    if (found == std::string_view::npos) return filled;
    if (values.size() > 0) filled.append(*(values.begin() + std::min(next++, values.size() - 1)));
    at = found + kPlaceholder.size();
  }
}

unsigned long transportFailureTextId(int code) {
  auto it = std::lower_bound(kFailureTexts.begin(), kFailureTexts.end(), code,
                             [](const FailureText& entry, int key) { return entry.code < key; });
  return it != kFailureTexts.end() && it->code == code ? it->textId : kOtherFailureText;
}

std::string transportFailureText(int code, const std::string& systemName) {
  std::string text = connectionText(transportFailureTextId(code));
  // Without the resource library, the run-time's own message for the code still says what failed.
  if (text.empty()) text = messageText(static_cast<unsigned long>(code));
  std::erase_if(text, [](char c) { return c == '\n' || c == '\r'; });
  return fillPlaceholders(text, {systemName});
}

merl::ui::MessageBox connectionBox(unsigned long textId, std::string text,
                                   merl::ui::MessageBox::Icon icon) {
  using merl::ui::MessageBox;
  MessageBox box;
  box.titleId = kConnectionBoxTitle;
  box.textId = textId;
  box.title = connectionText(kConnectionBoxTitle);
  box.text = std::move(text);
  box.icon = icon;
  const bool question = icon == MessageBox::Icon::kQuestion;
  box.buttons = question ? MessageBox::Buttons::kYesNo : MessageBox::Buttons::kOk;
  box.defaultAnswer = question ? merl::ui::BoxAnswer::kYes : merl::ui::BoxAnswer::kOk;
  return box;
}

}  // namespace wvcc
