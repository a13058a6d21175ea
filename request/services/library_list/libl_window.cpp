// LiblWindow, LiblHandler and VDELibl: the window that edits, saves and applies the wanted
// library list of a host server.

#include "request/services/library_list/libl_window.h"

#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <sstream>

#include "platform/base/byte_order.h"
#include "platform/base/i_exception.h"
#include "outside/gwqchapi/gwqchapi.h"
#include "platform/ui/back_end.h"
#include "request/export_frame.h"
#include "request/ktxcreq.h"
#include "request/services/signon/application_settings.h"
#include "request/services/signon/remote_program.h"
#include "request/streams/transport/internal_error.h"
#include "runtime/host/api/network_exports.h"

using merl::request::kExportFailed;
using merl::request::runExport;

namespace merl::request {

namespace {

using ui::Align;
using ui::Control;
using ui::ControlId;
using ui::ControlKind;
using ui::Track;

constexpr char kResources[] = "KTXCCRES";
constexpr unsigned long kTitle = 311;
constexpr unsigned long kHelpTitle = 1000;
constexpr unsigned long kReadingHostList = 318;
constexpr unsigned long kSaved = 319;
constexpr unsigned long kReadingWantedList = 320;
constexpr char kHelpFile[] = "KTXES600.HLP";

// The library names a field and an image entry hold.
constexpr std::size_t kNameLength = LibraryListImage::kEntryLength - 1;

// The receiver of RmtList: its size as given, and blanks after it that the host never writes.
constexpr std::size_t kListSize = 2000;
constexpr std::size_t kReceiverSize = 2032;
constexpr std::size_t kListTextOffset = 32;

// A control of the window's table: kind, id, text id (0: none), its grid (0: the main canvas),
// its cell (column and row as counted from 1, spans).
struct ControlPlace {
  ControlKind kind;
  ControlId id;
  unsigned long textId;
  ControlId parent;
  ui::Cell cell;
  ControlId row = 0;
};

using W = LiblWindow;
constexpr ControlPlace kControls[] = {
    {ControlKind::kStaticText, W::kServerLabel, 312, 0, {2, 3}},
    {ControlKind::kComboBox, W::kServerBox, 0, 0, {2, 5}},
    {ControlKind::kGroup, W::kHostGroup, 313, 0, {4, 2, 5}},
    {ControlKind::kListBox, W::kHostList, 0, W::kHostGroup, {1, 1, 2}},
    {ControlKind::kPushButton, W::kHostListButton, 316, W::kHostGroup, {3, 2}},
    {ControlKind::kGroup, W::kWantedGroup, 315, 0, {6, 2, 5}},
    {ControlKind::kListBox, W::kWantedList, 0, W::kWantedGroup, {1, 1, 3}},
    {ControlKind::kEntryField, W::kNameField, 0, W::kWantedGroup, {3, 1, 3}},
    {ControlKind::kPushButton, W::kAdd, 314, W::kWantedGroup, {5, 2}},
    {ControlKind::kPushButton, W::kRemove, 304, W::kWantedGroup, {5, 3}},
    {ControlKind::kButtonRow, W::kButtonBar, 0, 0, {9, 1, 7}},
    {ControlKind::kPushButton, W::kSaveAndClose, 306, 0, {}, W::kButtonBar},
    {ControlKind::kPushButton, W::kSave, 317, 0, {}, W::kButtonBar},
    {ControlKind::kPushButton, W::kClose, 308, 0, {}, W::kButtonBar},
};

std::string windowTitle() {
  return ResourceLibrary(kResources).string(kTitle).value_or("Library List");
}

// Whether a process with that id runs (one of another user's counts).
bool processExists(long pid) {
  if (pid <= 0) return false;
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

std::vector<std::string> words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> found;
  for (std::string word; in >> word;) found.push_back(word);
  return found;
}

}  // namespace

std::vector<std::string> hostLibraryNames(std::span<const std::uint8_t> receiver) {
  std::vector<std::string> names;
  if (receiver.size() <= kListTextOffset) return names;
  const auto* text = reinterpret_cast<const char*>(receiver.data() + kListTextOffset);
  // The text ends at its first zero byte or at the receiver's end, whichever comes first.
  const std::size_t length = ::strnlen(text, receiver.size() - kListTextOffset);
  for (std::size_t at = 0; at < length; at += kNameLength) {
    std::string name = stripped(std::string(text + at, std::min(kNameLength, length - at)));
    if (name.empty()) break;
    names.push_back(std::move(name));
  }
  return names;
}

void LiblHandler::controlChanged(ui::FrameWindow&, ControlId id) {
  if (id == LiblWindow::kNameField) window_->updateControls(false);
}

void LiblHandler::listOpened(ui::FrameWindow&, ControlId id) {
  if (id == LiblWindow::kServerBox) window_->fillServerList();
}

void LiblHandler::selectionChanged(ui::FrameWindow&, ControlId id) {
  if (id != LiblWindow::kServerBox) return;
  window_->saveLists(true);
  window_->apply();
  window_->loadLists();
}

bool LiblHandler::itemEntered(ui::FrameWindow&, ControlId id) {
  if (id != LiblWindow::kWantedList) return false;
  window_->updateControls(true);
  return true;
}

bool LiblHandler::command(ui::FrameWindow&, ControlId id) {
  switch (id) {
    case LiblWindow::kAdd:
      window_->addEntry();
      break;
    case LiblWindow::kRemove:
      window_->removeEntry();
      break;
    case LiblWindow::kHostListButton:
      window_->apply();
      break;
    case LiblWindow::kSave:
      window_->saveLists(false);
      break;
    case LiblWindow::kSaveAndClose:
      // Closes also when the question was cancelled.
      window_->saveLists(true);
      window_->dismiss(static_cast<int>(id));
      break;
    case LiblWindow::kClose:
      window_->dismiss(static_cast<int>(id));
      break;
    default:
      break;
  }
  return false;
}

LiblWindow::LiblWindow(ui::Window* owner)
    : FrameWindow(ui::WindowKind::kFrame, windowTitle(), owner),
      resources_(std::make_unique<ResourceLibrary>(kResources)) {
  setResourceId(kTitle);
  // The system's general font at its own size.
  setFont(ui::Font{});
  infoArea_ = std::make_unique<myInfoArea>(this, kInfoArea);
  for (const ControlPlace& place : kControls) {
    Control control;
    control.kind = place.kind;
    control.id = place.id;
    if (place.textId != 0) control.text = text(place.textId);
    control.parent = place.parent;
    control.cell = place.cell;
    control.row = place.row;
    if (place.id == kServerLabel) control.align = Align::kEnd;
    if (place.id == kButtonBar) control.align = Align::kCenter;
    if (place.id == kAdd || place.id == kRemove) control.enabled = false;
    addControl(std::move(control));
  }
  fillServerList();
  // Rows 3, 4 and 6 of the main canvas are 20 high, the two lists' rows growing; columns 1, 2,
  // 6 and 7 are 10 wide and grow, 4 and 5 are 5 wide.
  setRowSize(0, 3, {20, false});
  setRowSize(0, 4, {20, true});
  setRowSize(0, 6, {20, true});
  for (int column : {1, 2, 6, 7}) setColumnSize(0, column, {10, true});
  for (int column : {4, 5}) setColumnSize(0, column, {5, false});
  addHandler(&handler_);
  setHelp({kHelpFile, text(kHelpTitle), kHelpTable, kHelpId});
  fitToContent();
  updateControls(false);
}

LiblWindow::~LiblWindow() {
  pruneMarks();
  removeHandler(&handler_);
}

std::string LiblWindow::text(unsigned long id) const {
  return resources_->string(id).value_or(std::string());
}

void LiblWindow::showInfo(unsigned long textId, bool highlighted) {
  setHighlighted(kInfoArea, highlighted);
  infoArea_->setInactiveText(text(textId));
}

void LiblWindow::clearInfo() {
  setHighlighted(kInfoArea, false);
  infoArea_->setInactiveText(std::string());
}

int LiblWindow::findWanted(const std::string& name) const {
  const std::vector<std::string>& items = control(kWantedList)->items;
  const auto it = std::find(items.begin(), items.end(), name);
  return it == items.end() ? -1 : static_cast<int>(it - items.begin());
}

void LiblWindow::fillServerList() {
  setItems(kServerBox, words(WVCC_Get_TCP_Server_List() + " " + WVCR_getPluList()));
}

void LiblWindow::selectServer(const std::string& server) {
  if (server.empty()) return;
  currentServer_ = server;
  setText(kServerBox, server);
  apply();
  loadLists();
}

void LiblWindow::apply() {
  const std::string& boxText = control(kServerBox)->text;
  if (boxText.empty() && currentServer_.empty()) return;
  // With an empty box the current server stays current and is applied again.
  if (!boxText.empty()) currentServer_ = boxText;
  // One sign-on serves the refresh and the listing: a refused or cancelled one skips both, so
  // that the user is asked once.
  const bool signedOn = signon(currentServer_.c_str()) == 0;
  if (signedOn && needRefreshLIBL(currentServer_.c_str()) == 1) refreshLIBL(currentServer_.c_str());

  showInfo(kReadingHostList, true);
  setItems(kHostList, {});
  updateControls(false);
  std::vector<std::uint8_t> receiver(kReceiverSize, ' ');
  putU32LE(receiver.data(), kListSize);
  if (!signedOn) {
    clearInfo();
    return;
  }
  // A process signed on before has not chosen this server's host for this thread.
  if (const auto address = activeAddress(currentServer_.c_str(), nullptr))
    SetServer(address->c_str());
  if (RmtList("*LIBL", "QSYS", "*LIB", "*ALL", nullptr, receiver.data(), nullptr, nullptr, nullptr,
              nullptr, nullptr, nullptr, nullptr, nullptr) == 0)
    setItems(kHostList, hostLibraryNames(std::span(receiver).first(kListSize)));
  clearInfo();
  updateControls(false);
}

void LiblWindow::loadLists() {
  loadLiblLists(currentServer_, wanted_, nullptr);
  showInfo(kReadingWantedList, true);
  std::vector<std::string> items;
  for (std::size_t i = 0; i < LibraryListImage::kEntries; ++i)
    if (!wanted_.name(i).empty()) items.push_back(wanted_.name(i));
  setItems(kWantedList, std::move(items));
  clearInfo();
  setFocus(kNameField);
}

void LiblWindow::updateControls(bool fromList) {
  if (busy_) return;
  busy_ = true;
  setEnabled(kHostListButton, !control(kHostList)->items.empty());

  // One blank typed at the end is dropped; the field holds no more than a name.
  std::string name = control(kNameField)->text;
  const std::size_t typed = name.size();
  if (!name.empty() && name.back() == ' ') name.pop_back();
  if (name.size() > kNameLength) name.resize(kNameLength);
  if (name.size() != typed) setText(kNameField, name);
  setEnabled(kNameField, !control(kServerBox)->text.empty());

  int found = -1;
  if (fromList) {
    const Control* list = control(kWantedList);
    name.clear();
    if (list->selected >= 0) name = list->items[static_cast<std::size_t>(list->selected)];
    setText(kNameField, name);
    found = list->selected;
  } else if (!name.empty()) {
    found = findWanted(name);
  }

  if (!name.empty() && found >= 0) {
    setEnabled(kRemove, true);
    setEnabled(kAdd, false);
    setDefaultButton(kSaveAndClose);
    select(kWantedList, found);
  } else if (!name.empty()) {
    setEnabled(kRemove, false);
    setEnabled(kAdd, true);
    setDefaultButton(kAdd);
  } else {
    setEnabled(kRemove, false);
    setEnabled(kAdd, false);
    setDefaultButton(kSaveAndClose);
  }
  setFocus(kNameField);
  busy_ = false;
}

void LiblWindow::imageFromList() {
  const std::vector<std::string>& items = control(kWantedList)->items;
  for (std::size_t i = 0; i < LibraryListImage::kEntries; ++i)
    wanted_.setName(i, i < items.size() ? stripped(items[i].substr(0, kNameLength)) : "");
}

void LiblWindow::addEntry() {
  const std::string name = stripped(control(kNameField)->text.substr(0, kNameLength));
  if (name.empty()) return;
  insertItem(kWantedList, control(kWantedList)->items.size(), name);
  setText(kNameField, std::string());
  updateControls(false);
  imageFromList();
  clearInfo();
}

void LiblWindow::removeEntry() {
  const int found = findWanted(control(kNameField)->text);
  if (found < 0) return;
  setText(kNameField, std::string());
  removeItem(kWantedList, static_cast<std::size_t>(found));
  updateControls(false);
  // Entry i stays item i, also when an item beyond the 25th moves up.
  imageFromList();
  clearInfo();
}

int LiblWindow::listChanged() {
  if (currentServer_.empty()) return 1;
  LibraryListImage stored;
  loadLiblLists(currentServer_, stored, nullptr);
  for (std::size_t i = 0; i < LibraryListImage::kEntries; ++i)
    if (stripped(stored.name(i)) != stripped(wanted_.name(i))) return 1;
  return 0;
}

void LiblWindow::saveLists(bool ask) {
  // Without a server there is nowhere to store the list.
  if (currentServer_.empty() || listChanged() == 0) return;
  if (ask) {
    ui::MessageBox question;
    question.title = this->title();
    question.text = text(kQuestionSave);
    question.textId = kQuestionSave;
    question.buttons = ui::MessageBox::Buttons::kOkCancel;
    question.icon = ui::MessageBox::Icon::kQuestion;
    question.owner = this;
    if (ui::showMessageBox(question) == ui::BoxAnswer::kCancel) return;
  }
  const std::string wantedApplication = wantedListApplication(currentServer_);
  const std::string appliedApplication = appliedListApplication(currentServer_);
  const std::string marks = marksApplication(currentServer_);
  try {
    // All or nothing: the applied list is the wanted list as it stood before.
    const auto store = openApplicationSettings();
    store->writeAll([&] {
      for (std::size_t i = 0; i < LibraryListImage::kEntries; ++i) {
        const std::string key = std::to_string(i);
        const std::string old = store->containsKey(key.c_str(), wantedApplication.c_str())
                                    ? store->textWithKey(key.c_str(), wantedApplication.c_str())
                                    : std::string();
        store->setText(key.c_str(), old, appliedApplication.c_str());
        store->setText(key.c_str(), wanted_.name(i), wantedApplication.c_str());
      }
      if (store->containsApplication(marks.c_str())) store->removeApplication(marks.c_str());
    });
  } catch (const IException& e) {
    ui::MessageBox failure;
    failure.title = this->title();
    failure.text = e.text();
    failure.icon = ui::MessageBox::Icon::kError;
    failure.owner = this;
    ui::showMessageBox(failure);
    return;
  }
  showInfo(kSaved, false);
}

void LiblWindow::pruneMarks() {
  if (currentServer_.empty()) return;
  const std::string marks = marksApplication(currentServer_);
  try {
    const auto store = openApplicationSettings();
    if (!store->containsApplication(marks.c_str())) return;
    for (const std::string& key : store->keyNames(marks.c_str())) {
      long pid = 0;
      const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), pid);
      // A key that is no process id is no mark of ours and stays.
      if (error == std::errc() && end == key.data() + key.size() && !processExists(pid))
        store->removeKey(key.c_str(), marks.c_str());
    }
  } catch (const IException&) {
    // The marks stay; each process still applies the list only once.
  }
}

}  // namespace merl::request

extern "C" KTXCREQ_API int VDELibl(const char* server, merl::ui::Window* owner) {
  return runExport("VDELibl", kExportFailed, kExportFailed, [&]() -> int {
    try {
      merl::ui::showModal([&] {
        merl::request::LiblWindow window(owner);
        if (server != nullptr) window.selectServer(server);
        window.showModally();
      });
    } catch (const IException& e) {
      merl::request::adeInternalError("VDELibl:" + e.text());
    } catch (const std::exception& e) {
      merl::request::adeInternalError(std::string("VDELibl:") + e.what());
    }
    return 0;
  });
}
