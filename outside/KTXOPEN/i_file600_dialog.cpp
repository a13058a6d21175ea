// The file dialog's window: its controls by kind, the list of a folder's files, and the answers.

#include "outside/KTXOPEN/i_file600_dialog.h"

#include <fnmatch.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>
#include <vector>

#include "outside/KTXOPEN/store_lists.h"

namespace {

using merl::ui::Align;
using merl::ui::ControlId;
using merl::ui::DialogItem;
using merl::ui::FrameWindow;
using D = IFile600Dialog;
using K = merl::ui::ControlKind;
using Kind = IFile600Dialog::Settings::Kind;

constexpr std::array<DialogItem, 6> kNameItems = {{
    {K::kStaticText, 120, "File name:", {0, 0}},
    {K::kEntryField, D::kFileName, nullptr, {0, 1, 2}},
    {K::kStaticText, 121, "File pattern:", {1, 0}},
    {K::kEntryField, D::kFilePattern, nullptr, {1, 1, 2}},
    {K::kStaticText, 122, "Files:", {2, 0}},
    {K::kListBox, D::kFiles, nullptr, {2, 1, 2}},
}};
constexpr std::array<DialogItem, 4> kOpenItems = {{
    {K::kStaticText, 123, "Source type:", {3, 0}},
    {K::kComboBox, D::kSourceType, nullptr, {3, 1}},
    {K::kCheckBox, D::kSequenceNumbers, "Sequence numbers and dates", {4, 1, 2}},
    {K::kCheckBox, D::kBrowse, "Open for browsing only", {5, 1, 2}},
}};
constexpr std::array<DialogItem, 1> kGetItems = {{
    {K::kCheckBox, D::kPrefix, "Insert with sequence numbers and dates", {3, 1, 2}},
}};
constexpr std::array<DialogItem, 2> kSaveAsItems = {{
    {K::kStaticText, 124, "Description:", {3, 0}},
    {K::kEntryField, D::kDescription, nullptr, {3, 1, 2}},
}};
constexpr DialogItem kButtonRowItem = {K::kButtonRow, D::kButtons, nullptr,
                                       {6, 0, 3},     0,           Align::kEnd};
constexpr DialogItem kOkItem = {K::kPushButton, D::kOk,        "OK",  {},
                                D::kButtons,    Align::kStart, false, true};
constexpr DialogItem kOpenItem = {K::kPushButton, D::kOpenButton, "Open", {}, D::kButtons};
constexpr DialogItem kCancelItem = {K::kPushButton, D::kCancel, "Cancel", {}, D::kButtons};

bool isOpen(Kind kind) { return kind == Kind::kOpen || kind == Kind::kOpenBrowse; }

std::string kindTitle(const IFile600Dialog::Settings& settings, bool browse) {
  if (!settings.title().empty()) return settings.title();
  switch (settings.kind()) {
    case Kind::kGet:
      return "Get File";
    case Kind::kSaveAs:
      return "Save File As";
    default:
      return browse ? "Open File for Browsing" : "Open File for Editing";
  }
}

unsigned long resourceOf(Kind kind) {
  if (kind == Kind::kGet) return D::kGetDialogId;
  if (kind == Kind::kSaveAs) return D::kSaveAsDialogId;
  return D::kOpenDialogId;
}

// The folder a file name lies in, when it names one that exists; else the working directory.
std::string folderOf(const std::string& name) {
  std::error_code error;
  const std::filesystem::path parent = std::filesystem::path(name).parent_path();
  if (!parent.empty() && std::filesystem::is_directory(parent, error)) return parent.string();
  const std::filesystem::path here = std::filesystem::current_path(error);
  return error ? std::string(".") : here.string();
}

// The item of the list that is selected, or empty.
std::string selectedItem(const FrameWindow& window) {
  const merl::ui::Control* files = window.control(D::kFiles);
  if (!files || files->selected < 0) return {};
  return files->items[static_cast<std::size_t>(files->selected)];
}

}  // namespace

IFile600Dialog::Settings& IFile600Dialog::Settings::choose(Kind kind, const std::string& title) {
  kind_ = kind;
  title_ = title;
  return *this;
}

IFile600Dialog::Settings& IFile600Dialog::Settings::setOpenDialog(const std::string& title,
                                                                  unsigned long) {
  return choose(Kind::kOpen, title);
}

IFile600Dialog::Settings& IFile600Dialog::Settings::setOpenBrowseDialog(const std::string& title,
                                                                        unsigned long) {
  return choose(Kind::kOpenBrowse, title);
}

IFile600Dialog::Settings& IFile600Dialog::Settings::setGetDialog(const std::string& title,
                                                                 unsigned long) {
  return choose(Kind::kGet, title);
}

IFile600Dialog::Settings& IFile600Dialog::Settings::setSaveAsDialog(const std::string& title,
                                                                    unsigned long) {
  return choose(Kind::kSaveAs, title);
}

IFile600Dialog::Settings& IFile600Dialog::Settings::keepDefaults() { return *this; }

IFile600Dialog::Settings& IFile600Dialog::Settings::setFileName(std::string name) {
  fileName_ = std::move(name);
  return *this;
}

IFile600Dialog::Settings& IFile600Dialog::Settings::setFilePattern(std::string pattern) {
  filePattern_ = std::move(pattern);
  return *this;
}

IFile600Dialog::Style IFile600Dialog::defaultStyle() { return 0; }

IFile600Dialog::IFile600Dialog(merl::ui::Handle owner, IFile600DialogHandler* handler,
                               const Settings& settings, Style, const merl::ktxopen::DialogParms&)
    : ModalDialog(owner, kindTitle(settings, settings.kind() == Kind::kOpenBrowse),
                  resourceOf(settings.kind())),
      handler_(handler),
      settings_(settings),
      folder_(folderOf(settings.fileName())),
      browse_(settings.kind() == Kind::kOpenBrowse) {
  const std::vector<std::string> sourceTypes =
      isOpen(settings_.kind()) ? merl::ktxopen::sourceTypeList() : std::vector<std::string>();
  onWindow([&](FrameWindow& window) { build(window, sourceTypes); });
}

IFile600Dialog::IFile600Dialog(merl::ui::Handle owner, const Settings& settings, Style style,
                               const merl::ktxopen::DialogParms& parms)
    : IFile600Dialog(owner, nullptr, settings, style, parms) {}

IFile600Dialog::~IFile600Dialog() = default;

void IFile600Dialog::build(FrameWindow& window, const std::vector<std::string>& sourceTypes) {
  merl::ui::addDialogItems(window, kNameItems, nullptr);
  switch (settings_.kind()) {
    case Kind::kGet:
      merl::ui::addDialogItems(window, kGetItems, nullptr);
      break;
    case Kind::kSaveAs:
      merl::ui::addDialogItems(window, kSaveAsItems, nullptr);
      break;
    default:
      merl::ui::addDialogItems(window, kOpenItems, nullptr);
      window.setItems(kSourceType, sourceTypes);
      window.setChecked(kBrowse, browse_);
      break;
  }
  std::vector<DialogItem> buttons{kButtonRowItem, kOkItem};
  if (handler_ && isOpen(settings_.kind())) buttons.push_back(kOpenItem);
  buttons.push_back(kCancelItem);
  merl::ui::addDialogItems(window, buttons, nullptr);
  window.setText(kFileName, settings_.fileName());
  window.setText(kFilePattern, settings_.filePattern());
  listFolder(window);
  window.setFocus(kFileName);
}

void IFile600Dialog::listFolder(FrameWindow& window) {
  std::string pattern = merl::ktxopen::controlText(window, kFilePattern);
  if (pattern.empty()) pattern = "*";
  std::vector<std::string> folders{"../"};
  std::vector<std::string> files;
  std::error_code error;
  std::filesystem::directory_iterator entries(folder_, error);
  for (; !error && entries != std::filesystem::directory_iterator() &&
         folders.size() + files.size() < kMostFiles;
       entries.increment(error)) {
    const std::string name = entries->path().filename().string();
    std::error_code kindError;
    if (entries->is_directory(kindError))
      folders.push_back(name + "/");
    else if (::fnmatch(pattern.c_str(), name.c_str(), 0) == 0)
      files.push_back(name);
  }
  std::sort(folders.begin() + 1, folders.end());
  std::sort(files.begin(), files.end());
  folders.insert(folders.end(), files.begin(), files.end());
  window.setItems(kFiles, std::move(folders));
}

void IFile600Dialog::setMode(bool browse) {
  browse_ = browse;
  setTitleText(kindTitle(settings_, browse));
  onWindow([&](FrameWindow& window) { window.setChecked(kBrowse, browse); });
}

void IFile600Dialog::setBrowseMode() { setMode(true); }

void IFile600Dialog::setEditMode() { setMode(false); }

void IFile600Dialog::setFileName(const std::string& name) {
  onWindow([&](FrameWindow& window) { window.setText(kFileName, name); });
}

void IFile600Dialog::setDescription(const std::string& description) {
  onWindow([&](FrameWindow& window) { window.setText(kDescription, description); });
}

bool IFile600Dialog::command(FrameWindow& window, ControlId id) {
  if (id != kOpenButton) return false;
  window.dismiss(static_cast<int>(kOpenButton));  // showAgain() confirms and shows it again
  return true;
}

void IFile600Dialog::controlChanged(FrameWindow& window, ControlId id) {
  if (id == kFilePattern) listFolder(window);
}

void IFile600Dialog::selectionChanged(FrameWindow& window, ControlId id) {
  const std::string item = selectedItem(window);
  if (id != kFiles || item.empty() || item.ends_with('/')) return;
  window.setText(kFileName, (std::filesystem::path(folder_) / item).string());
}

bool IFile600Dialog::itemEntered(FrameWindow& window, ControlId id) {
  const std::string item = selectedItem(window);
  if (id != kFiles || item.empty()) return false;
  if (!item.ends_with('/')) {
    window.setText(kFileName, (std::filesystem::path(folder_) / item).string());
    window.dismiss(static_cast<int>(kOk));
    return true;
  }
  folder_ = (std::filesystem::path(folder_) / item).lexically_normal().string();
  listFolder(window);
  return true;
}

void IFile600Dialog::takeAnswers(const FrameWindow& window, int) {
  using merl::ktxopen::controlChecked;
  using merl::ktxopen::controlText;
  fileName_ = controlText(window, kFileName);
  description_ = controlText(window, kDescription);
  sourceType_ = controlText(window, kSourceType);
  prefix_ = controlChecked(window, kPrefix);
  sequenceNumbers_ = controlChecked(window, kSequenceNumbers);
  if (isOpen(settings_.kind())) browse_ = controlChecked(window, kBrowse);
}

bool IFile600Dialog::showAgain(int windowResult) {
  if (windowResult != static_cast<int>(kOpenButton) || !handler_) return false;
  handler_->confirm(*this);
  return true;
}
