// Editor scripts.

#include "outside/KTXWMN40/script.h"

#include <charconv>

#include "outside/KTXWMN40/editor.h"
#include "outside/KTXWMN40/transcript.h"
#include "platform/text/ascii_case.h"
#include "platform/text/blank_words.h"
#include "platform/ui/back_end.h"
#include "platform/ui/frame_window.h"

namespace merl::editor {

namespace {

// The result of a dialog or box for an answer word; 0 for an unknown word.
int answerValue(const std::string& word) {
  const std::string answer = upperCased(word);
  if (answer == "OK") return static_cast<int>(ui::BoxAnswer::kOk);
  if (answer == "CANCEL") return static_cast<int>(ui::BoxAnswer::kCancel);
  if (answer == "YES") return static_cast<int>(ui::BoxAnswer::kYes);
  if (answer == "NO") return static_cast<int>(ui::BoxAnswer::kNo);
  return 0;
}

std::optional<long> number(const std::string& text) {
  long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return {};
  return value;
}

}  // namespace

ScriptRunner::ScriptRunner(Editor& editor, Transcript* transcript)
    : editor_(editor), transcript_(transcript) {
  ui::setModalUser([this](ui::FrameWindow& window) { answer(window); });
}

ScriptRunner::~ScriptRunner() { ui::setModalUser(nullptr); }

void ScriptRunner::answer(ui::FrameWindow& window) {
  std::string given;
  {
    std::lock_guard guard(lock_);
    if (!answers_.empty()) {
      given = std::move(answers_.front());
      answers_.pop_front();
    }
  }
  const std::vector<std::string> words = blankSeparatedWords(given);
  const ui::MessageBox* box = window.messageBox();
  if (transcript_)
    transcript_->window(box ? "box" : "dialog", window.title(), box ? box->text : "",
                        window.resourceId(), words.empty() ? "" : words.front());
  if (words.empty()) {
    // Nobody answers: a box takes its default answer, a dialog is closed.
    if (box) window.dismiss(static_cast<int>(box->defaultAnswer));
    return;
  }
  for (std::size_t at = 1; at < words.size(); ++at) {
    const std::size_t equals = words[at].find('=');
    const auto id = number(words[at].substr(0, equals));
    if (equals == std::string::npos || !id) continue;
    const std::string value = words[at].substr(equals + 1);
    const auto control = static_cast<ui::ControlId>(*id);
    if (equalsIgnoringAsciiCase(value, "on") || equalsIgnoringAsciiCase(value, "off"))
      window.setChecked(control, equalsIgnoringAsciiCase(value, "on"));
    else
      window.setText(control, value);
  }
  window.dismiss(answerValue(words.front()));
}

bool ScriptRunner::run(std::istream& script) {
  for (std::string text; std::getline(script, text);) {
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (!line(text)) return false;
  }
  return true;
}

bool ScriptRunner::line(const std::string& text) {
  if (text.find_first_not_of(' ') == std::string::npos) return true;
  if (!text.starts_with('@')) {
    editor_.run(text);
    return true;
  }
  const std::vector<std::string> words = blankSeparatedWords(text);
  const std::string directive = upperCased(words.front());
  auto runSetting = [&](const char* name) {
    if (const auto command = editor_.parameter(0, name)) editor_.run(*command);
  };
  if (directive == "@CRASH") return false;
  if (directive == "@ANSWER") {
    std::lock_guard guard(lock_);
    answers_.push_back(text.substr(words.front().size()));
  } else if (directive == "@RESULT" && words.size() > 2 && number(words[1])) {
    const std::size_t at = text.find(words[2], text.find(words[1]) + words[1].size());
    editor_.answerNext(text.substr(at), static_cast<int>(*number(words[1])));
  } else if (directive == "@POPUP") {
    runSetting("POPUPINIT");
  } else if (directive == "@SUBMENU") {
    runSetting("SUBMENUINIT.");
  } else if (directive == "@KEY" && words.size() > 1) {
    runSetting(("ACTION." + upperCased(words[1])).c_str());
  } else if (directive == "@LINE" && words.size() > 1 && number(words[1])) {
    editor_.setCurrentLine(*number(words[1]));
  } else if (directive == "@AUTOSAVE") {
    editor_.writeAutosave();
  } else if (directive == "@DUMP" && transcript_) {
    for (const auto& document : editor_.documents())
      transcript_->document(*document, document.get() == editor_.current());
    transcript_->menus(editor_.menus());
  } else if (transcript_) {
    transcript_->note("error", "unknown directive: " + text);
  }
  return true;
}

}  // namespace merl::editor
