#include "runtime/host/security/security_manager.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <new>
#include <string_view>

#include "platform/text/ascii_case.h"
#include "platform/base/file_lock.h"
#include "platform/base/merl_home.h"
#include "platform/resource/resource_library.h"
#include "platform/ui/logon_prompt.h"
#include "platform/ui/user_resources.h"
#include "runtime/datastream/hostserver/secure_wipe.h"
#include "runtime/host/definitions/definition_file_save.h"
#include "runtime/host/definitions/keyword_file_writer.h"
#include "runtime/host/frame/message_text.h"
#include "runtime/host/frame/wvcc_exceptions.h"
#include "runtime/host/hostserver/connection_texts.h"

namespace {

constexpr const char* kLogonFileName = "GWQCSEC.TXT";
constexpr const char* kEntryKeyword = "DEFINE_USER";
constexpr mode_t kLogonFileMode = 0600;
constexpr unsigned long kSaveFailedMessage = 230;
// Another thread or process holds the logon file's lock only while it rewrites the file.
constexpr std::chrono::seconds kLogonFileLockWait{30};

enum class LogonField { kUserName, kPassword, kLocation, kText };

struct FieldKeyword {
  LogonField field;
  std::string_view keyword;
};

// A field is the first of these that it contains anywhere, in this order.
constexpr std::array<FieldKeyword, 4> kLogonFields = {{
    {LogonField::kUserName, "REMOTE_USER_NAME"},
    {LogonField::kPassword, "REMOTE_LOGON_PASSWORD"},
    {LogonField::kLocation, "REMOTE_LOCATION_NAME"},
    {LogonField::kText, "TEXT"},
}};

const FieldKeyword* recognize(std::string_view field) {
  for (const FieldKeyword& entry : kLogonFields)
    if (field.find(entry.keyword) != std::string_view::npos) return &entry;
  return nullptr;
}

std::string_view recognizedKeyword(std::string_view field) {
  const FieldKeyword* entry = recognize(field);
  return entry ? entry->keyword : std::string_view();
}

std::string_view keywordOf(LogonField field) {
  for (const FieldKeyword& entry : kLogonFields)
    if (entry.field == field) return entry.keyword;
  return {};
}

// The texts of the message box shown before a logon is asked for again: the connection texts'
// title and the refusal.
constexpr unsigned kRefusedTitleId = 0x1615;
constexpr unsigned kRefusedTextId = 0x1616;

// The last credentials supplied, shared by all instances of the process.
struct LastLogon {
  std::mutex lock;
  std::string userId;
  std::string password;
  std::string location;
};

LastLogon& lastLogon() {
  static auto* last = new LastLogon;  // never destroyed: used while the process exits
  return *last;
}

void setLastLogon(const std::string& userId, const std::string& password,
                  const std::string& location) {
  LastLogon& last = lastLogon();
  std::lock_guard guard(last.lock);
  last.userId = userId;
  last.password = password;
  last.location = location;
}

// Held while a prompt is up: one prompt at a time in the process.
std::mutex& logonLock() {
  static auto* lock = new std::mutex;
  return *lock;
}

// The resource library of the logon dialog and of the box shown before it: the application's
// user resource library, which becomes GWQCLOG9 unless it is GWQERC (and stays so).
std::string promptResources() {
  if (merl::upperCased(merl::ui::userResourceLibrary()).find("GWQERC.DLL") == std::string::npos)
    merl::ui::setUserResourceLibrary(wvcc::kConnectionTextLibrary);
  return merl::ui::userResourceLibrary();
}

// Shows the logon dialog; a cancel logs message 129 and throws.
void askUser(merl::ui::LogonBox& box) {
  if (merl::ui::logonPrompt()->logon(box) != merl::ui::BoxAnswer::kOk) {
    std::string text = wvcc::logMessageText(129);
    throw located(DdmSmgrLogonCancel(text, 129, 0));
  }
}

}  // namespace

SecurityManager::SecurityManager() {
  const int loaded = loadInputFile();
  // A file that is there but could not be opened gives no entries: it must not be saved over.
  readIncomplete_ = lastLoadIncomplete();
  if (loaded == 0) {
    wvcc::logMessageText(105);
    wvcc::logMessageText(104);
    status_ = 1;
    return;
  }
  try {
    for (std::string entryKeyword = getNextEntryKeyword(); entryKeyword != kEndMarker;
         entryKeyword = getNextEntryKeyword()) {
      SMelement entry;
      for (std::string field = getNextValueField(); field != kEndMarker;
           field = getNextValueField()) {
        const FieldKeyword* kind = recognize(field);
        if (!kind) continue;
        std::string value = getNextValue(field);
        switch (kind->field) {
          case LogonField::kUserName:
            entry.userId = std::move(value);
            break;
          case LogonField::kPassword:
            // An empty value stands for a password of one blank, which is not asked for.
            entry.password = value.empty() ? " " : VDEDescramble(value.c_str());
            entry.passwordAbsent = value.empty() ? 1 : 0;
            break;
          case LogonField::kLocation:
            entry.location = std::move(value);
            break;
          case LogonField::kText:
            entry.text = std::move(value);
            break;
        }
      }
      if (!entry.isValid()) {
        wvcc::logMessageText(107);
      } else if (findWorking(entry.location) != working_.end()) {
        wvcc::logMessageText(194, entry.location.c_str());
      } else {
        working_.push_back(std::move(entry));
      }
    }
  } catch (const std::bad_alloc&) {
    wvcc::logMessageText(111);
    status_ = 1;
    readIncomplete_ = true;
    return;
  }
  saved_ = working_;
}

SecurityManager::~SecurityManager() = default;

std::string SecurityManager::locateInputFile() { return wvcc::logonFilePath(); }

std::vector<SMelement>::iterator SecurityManager::findWorking(const std::string& location) {
  return std::find_if(working_.begin(), working_.end(),
                      [&](const SMelement& entry) { return entry.location == location; });
}

void SecurityManager::storeWorking(const SMelement& entry) {
  std::lock_guard guard(lock_);
  try {
    if (auto it = findWorking(entry.location); it != working_.end())
      *it = entry;
    else
      working_.push_back(entry);
  } catch (const std::bad_alloc&) {
    wvcc::logMessageText(111);
    wvcc::logMessageText(112);
  }
}

std::string SecurityManager::getUsrId(std::string location) {
  std::lock_guard guard(lock_);
  auto it = findWorking(location);
  return it == working_.end() ? std::string(kEndMarker) : it->userId;
}

bool SecurityManager::answerWithoutPrompt(const std::string& location, std::string& userId,
                                          std::string& password, std::optional<SMelement>& entry) {
  {
    LastLogon& last = lastLogon();
    std::lock_guard guard(last.lock);
    if (!last.userId.empty() || !last.password.empty()) {
      if (last.location == location) {
        userId = last.userId;
        password = last.password;
        return true;
      }
      last.userId.clear();
      last.password.clear();
      last.location.clear();
    }
  }
  {
    std::lock_guard guard(lock_);
    auto it = findWorking(location);
    entry = it == working_.end() ? std::nullopt : std::optional<SMelement>(*it);
  }
  // An entry without a password is asked for; a password of one blank is not.
  if (!entry || (entry->password.empty() && entry->passwordAbsent == 1)) return false;
  userId = entry->userId;
  password = entry->password;
  setLastLogon(userId, password, location);
  return true;
}

void SecurityManager::RequestUidPwd(std::string location, std::string& userId,
                                    std::string& password) {
  std::optional<SMelement> entry;
  if (answerWithoutPrompt(location, userId, password, entry)) return;
  // Only requests that must prompt wait for one another, so that a location is asked for once;
  // what the prompt before this one obtained may answer this request too.
  std::lock_guard logon(logonLock());
  if (answerWithoutPrompt(location, userId, password, entry)) return;

  // A location without an entry is asked for its user id; one whose entry lacks the password is
  // asked for that, with the entry's user id filled in.
  const std::string text = entry ? entry->text : std::string();
  merl::ui::LogonBox box{location,      entry ? entry->userId : std::string(), {}, text, !entry,
                         promptResources()};
  askUser(box);
  storeWorking({location, box.userId, box.password, text, 0});
  userId = box.userId;
  password = box.password;
  // Recorded only once credentials are in hand: after a cancelled prompt the next request asks
  // again instead of answering with a user id and no password.
  setLastLogon(userId, password, location);
}

void SecurityManager::retryRequestUidPwd(std::string location, std::string& userId,
                                         std::string& password) {
  std::lock_guard logon(logonLock());
  std::string keptText;
  {
    std::lock_guard guard(lock_);
    if (auto it = findWorking(location); it != working_.end()) {
      keptText = it->text;
      working_.erase(it);
    } else {
      wvcc::logMessageText(182);
    }
  }
  // The refused credentials must not answer a later request.
  setLastLogon({}, {}, {});

  merl::ui::LogonBox box{location, userId, {}, keptText, false, promptResources()};
  merl::ui::MessageBox refused;
  refused.titleId = kRefusedTitleId;
  refused.textId = kRefusedTextId;
  refused.title = merl::loadResourceString(box.resources, kRefusedTitleId).value_or("");
  refused.text = merl::loadResourceString(box.resources, kRefusedTextId).value_or("");
  refused.icon = merl::ui::MessageBox::Icon::kWarning;
  merl::ui::logonPrompt()->message(refused);
  askUser(box);
  storeWorking({location, box.userId, box.password, keptText, 0});
  userId = box.userId;
  password = box.password;
  setLastLogon(userId, password, location);
}

void SecurityManager::setUserPwd(std::string location, std::string userId, std::string password) {
  std::lock_guard guard(lock_);
  if (auto it = findWorking(location); it != working_.end()) {
    it->userId = std::move(userId);
    it->password = std::move(password);
    it->passwordAbsent = 0;
  } else {
    working_.push_back({std::move(location), std::move(userId), std::move(password), {}, 0});
  }
}

std::vector<SMelement> SecurityManager::requestSetofEntries() {
  std::lock_guard guard(lock_);
  return saved_;
}

void SecurityManager::resetSetofEntries(std::vector<SMelement>& entries) {
  std::lock_guard guard(lock_);
  saved_ = entries;
}

void SecurityManager::save() {
  const std::string path = locateInputFile();
  if (readIncomplete_) {
    // Writing now would drop the entries that could not be read.
    wvcc::logMessageText(233, path.c_str());
    return;
  }
  const std::vector<SMelement> entries = requestSetofEntries();

  wvcc::KeywordFileWriter writer(recognizedKeyword);
  const std::string_view passwordKeyword = keywordOf(LogonField::kPassword);
  for (const SMelement& entry : entries) {
    writer.beginEntry(kEntryKeyword);
    writer.field(keywordOf(LogonField::kUserName), entry.userId);
    if (entry.passwordAbsent == 0) {
      const std::string scrambled = VDEScramble(entry.password.c_str());
      if (writer.readBack(passwordKeyword, scrambled) == scrambled)
        writer.field(passwordKeyword, scrambled);
      else
        wvcc::logMessageText(232, entry.location.c_str());
    }
    writer.field(keywordOf(LogonField::kLocation), entry.location);
    writer.field(keywordOf(LogonField::kText), entry.text);
    writer.endEntry();
  }

  std::error_code ec;
  std::filesystem::create_directories(merl::nvkcomDir(), ec);
  const std::string error = wvcc::replaceFileAtomically(path, writer.text(), kLogonFileMode);
  if (!error.empty()) wvcc::logMessageText(kSaveFailedMessage, path.c_str(), error.c_str());
}

void SecurityManager::saveLogonFile() { save(); }

std::string SecurityManager::tempUid() {
  std::lock_guard guard(lastLogon().lock);
  return lastLogon().userId;
}

std::string SecurityManager::tempPwd() {
  std::lock_guard guard(lastLogon().lock);
  return lastLogon().password;
}

std::string SecurityManager::rmtLoc() {
  std::lock_guard guard(lastLogon().lock);
  return lastLogon().location;
}

void SecurityManager::setTempUid(const std::string& userId) {
  std::lock_guard guard(lastLogon().lock);
  lastLogon().userId = userId;
}

void SecurityManager::setTempPwd(const std::string& password) {
  std::lock_guard guard(lastLogon().lock);
  lastLogon().password = password;
}

void SecurityManager::setTempLogon(const std::string& userId, const std::string& password,
                                   const std::string& location) {
  setLastLogon(userId, password, location);
}

std::optional<SecurityManager::TempLogon> SecurityManager::tempLogonFor(
    const std::string& location) {
  LastLogon& last = lastLogon();
  std::lock_guard guard(last.lock);
  if (last.location != location) return std::nullopt;
  return TempLogon{last.userId, last.password};
}

namespace wvcc {

std::string logonFilePath() { return (merl::nvkcomDir() / kLogonFileName).string(); }

void saveLogonEntry(const std::string& location, const std::string& userId,
                    const std::string& password) {
  const std::string path = logonFilePath();
  std::error_code ec;
  std::filesystem::create_directories(merl::nvkcomDir(), ec);
  const merl::FileLock lock(path + ".lock", kLogonFileLockWait);
  if (!lock.locked()) {
    const std::string reason = "cannot lock it: " + lock.error().message();
    wvcc::logMessageText(kSaveFailedMessage, path.c_str(), reason.c_str());
    return;
  }
  // Read under the lock, so that what another process saved a moment ago is in it.
  SecurityManager manager;
  std::vector<SMelement> entries = manager.requestSetofEntries();
  auto it = std::find_if(entries.begin(), entries.end(),
                         [&](const SMelement& entry) { return entry.location == location; });
  if (it != entries.end()) {
    *it = {location, userId, password, it->text, 0};
  } else {
    entries.push_back({location, userId, password, " ", 0});
  }
  manager.resetSetofEntries(entries);
  manager.saveLogonFile();
  for (SMelement& entry : entries) secureWipe(entry.password);
}

}  // namespace wvcc
