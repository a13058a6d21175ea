// The stand-in editor: its handle, documents, parameters, posted commands and current view.

#include "outside/KTXWMN40/editor.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <random>

#include "outside/KTXWMN40/transcript.h"
#include "platform/text/ascii_case.h"
#include "platform/base/merl_home.h"
#include "platform/ui/back_end.h"
#include "platform/ui/frame_window.h"

namespace merl::editor {

namespace {

// Commands that run commands (MERL, SUBMIT, MULT) nest at most this deep.
constexpr int kMostNesting = 64;

// Room for the editor's data at an address that fits in 32 bits, so that the 32-bit handle the
// extension receives, widened, addresses it.
std::uint8_t* lowData() {
  void* data = mmap(nullptr, kDocumentBlockSize, PROT_READ | PROT_WRITE,
                    MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
  if (data == MAP_FAILED) throw std::bad_alloc();
  return static_cast<std::uint8_t*>(data);
}

// What this process's auto-save file names begin with: its process id and a random word, so
// that no other editor process, running or ended, has the same ones.
const std::string& autosavePrefix() {
  static const std::string prefix = [] {
    std::random_device random;
    const std::uint64_t word = (std::uint64_t{random()} << 32) | random();
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(word));
    return std::to_string(::getpid()) + "-" + text;
  }();
  return prefix;
}

bool startsWithIgnoringCase(std::string_view text, std::string_view start) {
  return text.size() >= start.size() &&
         equalsIgnoringAsciiCase(text.substr(0, start.size()), start);
}

}  // namespace

Editor::Editor() : data_(lowData()) { writeDocumentToken(data_, 0); }

Editor& Editor::instance() {
  static Editor* editor = new Editor;  // lives until the process ends
  return *editor;
}

std::uint32_t Editor::handle() const {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(data_));
}

int Editor::callExtension(std::uint16_t reason) {
  if (!extension_) return kUnknownCommand;
  const int result = extension_(handle(), reason, 0, "");
  if (transcript_) transcript_->extensionCall(reason, "", result, extensionDepth_);
  return result;
}

void Editor::answerNext(std::string words, int result) {
  scriptedResults_.emplace_back(std::move(words), result);
}

int Editor::invoke(void* handle, long element, const std::string& command,
                   const std::string& parameter) {
  return execute(handle, element, command, parameter, command + " " + parameter);
}

int Editor::execute(void* handle, long element, const std::string& command,
                    const std::string& parameter, const std::string& text) {
  if (handle == nullptr || nesting_ >= kMostNesting) return kFailed;
  std::uint8_t* block = handle == data_ ? nullptr : static_cast<std::uint8_t*>(handle);
  const auto scripted =
      std::find_if(scriptedResults_.begin(), scriptedResults_.end(),
                   [&](const auto& answer) { return startsWithIgnoringCase(text, answer.first); });
  const bool answered = scripted != scriptedResults_.end();
  int result = 0;
  if (answered) {
    result = scripted->second;
    scriptedResults_.erase(scripted);
  } else {
    ++nesting_;
    result = dispatch(element, text, block);
    --nesting_;
  }
  if (transcript_) transcript_->command(command, parameter, element, result, nesting_, answered);
  if (nesting_ == 0) runPosted();
  return result;
}

int Editor::run(const std::string& text) { return execute(data_, 0, text, "", text); }

void Editor::post(long element, std::string command) {
  posted_.emplace_back(element, std::move(command));
}

void Editor::runPosted() {
  if (extensionDepth_ > 0) return;
  while (!posted_.empty()) {
    auto [element, command] = std::move(posted_.front());
    posted_.pop_front();
    execute(data_, element, command, "", command);
  }
}

int Editor::callMerl(const std::string& text) {
  if (!extension_) return kUnknownCommand;
  ++extensionDepth_;
  const int result = extension_(handle(), 2, 0, text.c_str());
  --extensionDepth_;
  if (transcript_) transcript_->extensionCall(2, text, result, extensionDepth_);
  return result;
}

Document* Editor::documentOf(void* handle) {
  if (handle == nullptr) return nullptr;
  if (handle == data_) return current_;
  const std::uint32_t token = documentToken(static_cast<const std::uint8_t*>(handle));
  if (token == 0) return current_;
  for (const auto& document : documents_)
    if (document->number == token) return document.get();
  return nullptr;
}

bool Editor::lock(void* block, bool locked) {
  if (block == nullptr || block == data_) return false;
  const std::uint32_t token = documentToken(static_cast<const std::uint8_t*>(block));
  for (const auto& document : documents_) {
    if (token != 0 && document->number == token) {
      document->locked = locked;
      return true;
    }
  }
  return false;
}

long Editor::element(std::uint32_t document, long line) const {
  for (const auto& open : documents_)
    if (open->number == document && line >= 1 &&
        static_cast<std::size_t>(line) <= open->lines.size())
      return open->lines[static_cast<std::size_t>(line - 1)].element;
  return 0;
}

Line* Editor::lineOf(long element, Document** document) {
  for (const auto& open : documents_) {
    if (element == 0 && open.get() != current_) continue;
    const std::size_t at = element == 0 ? open->current : open->indexOf(element);
    if (at == open->lines.size()) continue;
    if (document) *document = open.get();
    return &open->lines[at];
  }
  return nullptr;
}

Document& Editor::open(std::string name) {
  auto document = std::make_unique<Document>();
  document->number = nextDocument_++;
  document->name = std::move(name);
  documents_.push_back(std::move(document));
  makeCurrent(documents_.back().get());
  return *current_;
}

void Editor::close(Document& document) {
  const auto found = std::find_if(documents_.begin(), documents_.end(),
                                  [&](const auto& open) { return open.get() == &document; });
  if (found == documents_.end()) return;
  const bool wasCurrent = current_ == &document;
  documents_.erase(found);
  if (wasCurrent) makeCurrent(documents_.empty() ? nullptr : documents_.back().get());
}

void Editor::makeCurrent(Document* document) {
  current_ = document;
  writeDocumentToken(data_, document ? document->number : 0);
  if (view_ && document) {
    ui::callOnGuiThread(viewLease_->backend(), [&] { view_->setTitle(document->name); });
  }
}

std::optional<std::string> Editor::parameter(long element, const std::string& name) const {
  const std::string key = upperCased(name);
  if (const auto menu = menus_.query(name)) return menu;
  if (key == "DOCUMENTS") return std::to_string(documents_.size());
  auto* self = const_cast<Editor*>(this);
  Document* document = nullptr;
  const Line* line = self->lineOf(element, &document);
  if (line) {
    if (key == "CONTENT") return line->text;
    if (key == "CLASS") return line->lineClass;
    if (key == "FONTS") return line->fonts;
    if (key == "LINENUMBER") return std::to_string(document->indexOf(line->element) + 1);
  }
  if (current_) {
    if (key == "DOCNUM") return std::to_string(current_->number);
    if (key == "NAME") return current_->name;
    if (key == "CHANGES") return std::to_string(current_->changes);
    if (key == "AUTONAME")
      return (merlHome() / "autosave" /
              (autosavePrefix() + "-" + std::to_string(current_->number) + ".ASV"))
          .string();
    if (const auto own = current_->settings.find(key); own != current_->settings.end())
      return own->second;
  }
  if (const auto global = settings_.find(key); global != settings_.end()) return global->second;
  return {};
}

bool Editor::setCurrentLine(long line) {
  if (!current_ || line < 1 || static_cast<std::size_t>(line) > current_->lines.size())
    return false;
  current_->current = static_cast<std::size_t>(line - 1);
  return true;
}

bool Editor::writeAutosave() {
  const auto name = parameter(0, "AUTONAME");
  if (!name) return false;
  std::error_code error;
  std::filesystem::create_directories(std::filesystem::path(*name).parent_path(), error);
  return writeFile(*name, current_->lines, current_->finalLineEnd);
}

void Editor::closeAll() {
  while (current_) {
    const std::size_t before = documents_.size();
    run("QUIT");
    if (documents_.size() == before) close(*current_);  // never loop on a refusal
  }
}

std::uint32_t Editor::currentView() {
  if (!view_) {
    auto lease = std::make_unique<ui::GuiLease>(ui::currentBackend());
    if (!*lease) lease = std::make_unique<ui::GuiLease>(ui::headlessBackend());
    const std::string title = current_ ? current_->name : "MERLEDIT";
    const auto made = ui::callOnGuiThread(
        lease->backend(), [&] { return new ui::FrameWindow(ui::WindowKind::kFrame, title); });
    if (!made) return 0;
    view_ = *made;
    viewLease_ = std::move(lease);
  }
  return view_->handle();
}

void Editor::closeView() {
  if (!view_) return;
  ui::callOnGuiThread(viewLease_->backend(), [this] { delete view_; });
  view_ = nullptr;
  viewLease_.reset();
}

void Editor::reset() {
  closeView();
  extension_ = nullptr;
  transcript_ = nullptr;
  scriptedResults_.clear();
  documents_.clear();
  makeCurrent(nullptr);
  settings_.clear();
  menus_ = Menus();
  posted_.clear();
  nesting_ = 0;
  extensionDepth_ = 0;
}

}  // namespace merl::editor
