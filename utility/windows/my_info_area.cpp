#include "utility/windows/my_info_area.h"

#include "platform/base/i_exception.h"
#include "platform/ui/user_resources.h"

namespace {

// The longest text the area shows: a longer one is cut.
constexpr std::size_t kTextLimit = 80;

// Where the area's own checks report from.
constexpr char kSourceFile[] = "myinfoa";
constexpr int kRecoverable = 1;
constexpr unsigned long kInvalidRequestError = 2;

template <class E>
E at(E exception, const char* function, unsigned long line) {
  exception.addLocation({kSourceFile, function, line});
  return exception;
}

}  // namespace

const char* const myInfoArea::inactiveTextId = "myInfoArea::inactiveText";
const char* const myInfoArea::disabledTextId = "myInfoArea::disabledText";
const char* const myInfoArea::missingTextId = "myInfoArea::missingText";
const char* const myInfoArea::resourceLibraryId = "myInfoArea::resourceLibrary";

myInfoArea::myInfoArea(merl::ui::FrameWindow* frame, const char* dllName, unsigned long id)
    : myInfoArea(frame, id, true, dllName, nullptr) {}

myInfoArea::myInfoArea(merl::ui::FrameWindow* frame, const merl::ModuleHandle& module,
                       unsigned long id)
    : myInfoArea(frame, id, true, nullptr, &module) {}

myInfoArea::myInfoArea(merl::ui::FrameWindow* frame, unsigned long id, const char* dllName)
    : myInfoArea(frame, id, true, dllName, nullptr) {}

myInfoArea::myInfoArea(merl::ui::FrameWindow* frame, unsigned long id)
    : myInfoArea(frame, id, false, nullptr, nullptr) {}

myInfoArea::myInfoArea(merl::ui::FrameWindow* frame, unsigned long id, bool ownLibrary,
                       const char* dllName, const merl::ModuleHandle* module)
    : frame_(frame), frameHandle_(frame ? frame->handle() : 0), id_(static_cast<unsigned>(id)) {
  if (!frame) throw located(IInvalidParameter("frame != 0"));
  merl::ui::Control line;
  line.kind = merl::ui::ControlKind::kStatusLine;
  line.id = id_;
  line.limit = kTextLimit;
  frame_->addControl(std::move(line));
  if (ownLibrary) module ? setResourceLibrary(*module) : setResourceLibrary(dllName);
  handleEventsFor(frame);
}

myInfoArea::~myInfoArea() {
  // The frame may have gone before its area.
  if (merl::ui::FrameWindow::fromHandle(frameHandle_) != frame_) return;
  frame_->removeControl(id_);
  frame_->removeHandler(this);
}

merl::ui::Size myInfoArea::minimumSize() const {
  const merl::ui::Size line = frame_->textSize(id_);
  const auto width = static_cast<unsigned long>(line.width);
  return {static_cast<long>(2 * width / (lineCount_ + 1)),
          line.height * static_cast<long>(lineCount_)};
}

std::shared_ptr<const merl::ResourceLibrary> myInfoArea::resourceLibrary() const {
  return library_ ? library_ : merl::ui::userResources();
}

myInfoArea& myInfoArea::setResourceLibrary(const merl::ModuleHandle& module) {
  library_ = module.native ? std::make_shared<const merl::ResourceLibrary>(module)
                           : merl::ui::userResources();
  notify(resourceLibraryId, library_ ? library_->name() : std::string());
  return *this;
}

myInfoArea& myInfoArea::setResourceLibrary(const char* dllName) {
  library_ = dllName ? std::make_shared<const merl::ResourceLibrary>(dllName)
                     : merl::ui::userResources();
  notify(resourceLibraryId, library_ ? library_->name() : std::string());
  return *this;
}

myInfoArea& myInfoArea::setTextIdBase(unsigned long base) {
  textIdBase_ = base;
  return *this;
}

std::string myInfoArea::libraryText(unsigned long stringId) const {
  const auto library = resourceLibrary();
  auto text = library ? library->string(stringId) : std::nullopt;
  if (!text)
    throw merl::ResourceError("no string " + std::to_string(stringId) + " in the resource library " +
                              (library ? library->name() : std::string("of the application")));
  return *text;
}

myInfoArea& myInfoArea::setText(std::string& stored, const std::string& text, ShownKind kind,
                                const char* notificationId) {
  if (text == stored) return *this;
  stored = text;
  shownKind_ = kind;
  frame_->setText(id_, kind == kInactive   ? inactiveText()
                       : kind == kDisabled ? disabledText()
                                           : missingText());
  notify(notificationId, text);
  return *this;
}

myInfoArea& myInfoArea::setInactiveText(unsigned long stringId) {
  return setInactiveText(libraryText(stringId));
}
myInfoArea& myInfoArea::setInactiveText(const std::string& text) {
  return setText(inactiveText_, text, kInactive, inactiveTextId);
}
myInfoArea& myInfoArea::setDisabledText(unsigned long stringId) {
  return setDisabledText(libraryText(stringId));
}
myInfoArea& myInfoArea::setDisabledText(const std::string& text) {
  return setText(disabledText_, text, kDisabled, disabledTextId);
}
myInfoArea& myInfoArea::setMissingText(unsigned long stringId) {
  return setMissingText(libraryText(stringId));
}
myInfoArea& myInfoArea::setMissingText(const std::string& text) {
  return setText(missingText_, text, kMissing, missingTextId);
}

myInfoArea& myInfoArea::setLineCount(unsigned long lines) {
  if (lines == 0)
    throw at(IInvalidParameter("lines != 0"), "myInfoArea::setLineCount(unsigned long)", 496);
  if (lines == lineCount_) return *this;
  lineCount_ = lines;
  // Several lines break the text at words; back to one line, it runs on again.
  frame_->setWrap(id_, lines > 1);
  // The frame lays its status lines out again for the new height.
  frame_->setLines(id_, static_cast<int>(lines));
  return *this;
}

myInfoArea& myInfoArea::handleEventsFor(merl::ui::FrameWindow* frame) {
  if (!frame)
    throw at(IInvalidParameter("frame != 0"), "myInfoArea::handleEventsFor(IFrameWindow*)", 531);
  frame->addHandler(this);
  return *this;
}

myInfoArea& myInfoArea::stopHandlingEventsFor(merl::ui::FrameWindow* frame) {
  if (!frame)
    throw at(IInvalidParameter("frame != 0"), "myInfoArea::stopHandlingEventsFor(IFrameWindow*)",
             541);
  frame->removeHandler(this);
  return *this;
}

myInfoArea& myInfoArea::handleEventsFor(merl::ui::Window*) {
  throw at(IInvalidRequest("the information area attaches only to frame windows",
                           kInvalidRequestError, kRecoverable),
           "myInfoArea::handleEventsFor(IWindow*)", 661);
}

myInfoArea& myInfoArea::stopHandlingEventsFor(merl::ui::Window*) {
  throw at(IInvalidRequest("the information area attaches only to frame windows",
                           kInvalidRequestError, kRecoverable),
           "myInfoArea::stopHandlingEventsFor(IWindow*)", 672);
}

std::string myInfoArea::itemText(unsigned long itemId) const {
  const auto library = resourceLibrary();
  if (!library) return {};
  return library->string(itemId + textIdBase_).value_or(std::string());
}

void myInfoArea::addObserver(Observer observer) { observers_.push_back(std::move(observer)); }

void myInfoArea::notify(const char* notificationId, const std::string& value) {
  for (const Observer& observer : observers_) observer(notificationId, value);
}

void myInfoArea::show(const std::string& text, ShownKind kind) {
  shownKind_ = kind;
  menuActive_ = kind != kInactive;
  frame_->setText(id_, text);
}

void myInfoArea::menuItemSelected(merl::ui::FrameWindow& frame, unsigned long itemId) {
  if (!disabledText_.empty()) {
    const merl::ui::Menu::Item* item = frame.menuBar().findItem(itemId);
    // An item whose state cannot be read leaves the area as it is.
    if (!item) return;
    if (!item->enabled) {
      show(disabledText_, kDisabled);
      return;
    }
  }
  const std::string text = itemText(itemId);
  if (text.empty())
    show(missingText_, kMissing);
  else
    show(text, kItemText);
}

void myInfoArea::menuClosed(merl::ui::FrameWindow&) { show(inactiveText(), kInactive); }
