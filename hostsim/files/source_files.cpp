#include "hostsim/files/source_files.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

#include "hostsim/base/data_files.h"
#include "hostsim/base/host_names.h"
#include "hostsim/files/record_file.h"

namespace merl::hostsim {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFileSettings = "source.conf";
constexpr const char* kDatabaseFileSettings = "file.conf";
// A record holds at least its sequence number, its date and one byte of data.
constexpr unsigned long kMinRecordLength = 13;

// The upper-cased host name of a directory entry, or empty when it is not one.
std::string hostName(const std::string& text) {
  std::string name = upperCase(text);
  return isValidHostName(name) ? name : std::string{};
}

std::string readWhole(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string memberFileName(const MemberInfo& info) {
  return info.type.empty() ? info.name : info.name + "." + info.type;
}

// Rewrites the file's settings with the description of member `name` replaced (none when empty).
void writeMemberText(const fs::path& dir, const std::string& name, const std::string& text) {
  const fs::path conf = dir / kFileSettings;
  std::string kept;
  if (fs::exists(conf)) {
    std::istringstream in(readWhole(conf));
    for (std::string line; std::getline(in, line);) {
      std::istringstream words(line);
      std::string key, member;
      words >> key >> member;
      if (key == "member" && upperCase(member) == name) continue;
      kept += line + "\n";
    }
  }
  if (!text.empty()) kept += "member " + name + " " + text + "\n";
  writeAtomically(conf, kept);
}

}  // namespace

void SourceFiles::load(const fs::path& librariesDir) {
  std::lock_guard lock(mutex_);
  for (const auto& lib : fs::directory_iterator(librariesDir)) {
    const std::string library = hostName(lib.path().filename().string());
    if (!lib.is_directory() || library.empty()) continue;
    for (const auto& dir : fs::directory_iterator(lib.path())) {
      const std::string name = hostName(dir.path().filename().string());
      if (!dir.is_directory() || name.empty() || fs::exists(dir.path() / kDatabaseFileSettings)) {
        continue;
      }
      FileSlot slot;
      slot.file.library = library;
      slot.file.name = name;
      slot.file.created = modifiedSeconds(dir.path());
      slot.dir = dir.path();
      std::map<std::string, std::string, std::less<>> texts;
      std::set<std::string, std::less<>> readOnly;
      if (const fs::path conf = dir.path() / kFileSettings; fs::exists(conf)) {
        for (const auto& [key, value] : readSettings(conf)) {
          if (key == "rcdlen") {
            slot.file.recordLength =
                static_cast<std::uint32_t>(settingNumber(value, conf, kMaxRecordLength));
            if (slot.file.recordLength < kMinRecordLength) {
              throw std::runtime_error(conf.string() + ": record length " + value + " too small");
            }
          } else if (key == "text") {
            slot.file.text = value;
          } else if (key == "member") {
            const std::size_t blank = value.find_first_of(" \t");
            std::string text;
            if (blank != std::string::npos)
              text = value.substr(value.find_first_not_of(" \t", blank));
            texts[upperCase(value.substr(0, blank))] = std::move(text);
          } else if (key == "readonly") {
            readOnly.insert(upperCase(value));
          } else if (key == "readers") {
            std::istringstream users(value);
            for (std::string user; users >> user;) slot.file.readers.push_back(upperCase(user));
          } else if (key == "noseq") {
            slot.file.sequenceNumbers = false;
          } else {
            throw std::runtime_error(conf.string() + ": unknown setting '" + key + "'");
          }
        }
      }
      for (const auto& entry : fs::directory_iterator(dir.path())) {
        const fs::path& path = entry.path();
        if (!entry.is_regular_file() || path.filename() == kFileSettings ||
            path.extension() == ".tmp") {
          continue;
        }
        MemberSlot member;
        member.info.name = hostName(path.stem().string());
        const std::string extension = path.extension().string();
        if (!extension.empty()) member.info.type = hostName(extension.substr(1));
        if (member.info.name.empty() || (!extension.empty() && member.info.type.empty())) continue;
        if (auto t = texts.find(member.info.name); t != texts.end()) member.info.text = t->second;
        member.info.readOnly = readOnly.contains(member.info.name);
        member.info.changed = modifiedSeconds(path);
        member.path = path;
        const std::string key = member.info.name;
        if (!slot.members.emplace(key, std::move(member)).second) {
          throw std::runtime_error(path.string() + ": member " + key + " is there twice");
        }
      }
      files_[{library, name}] = std::move(slot);
    }
  }
}

void SourceFiles::setCcsid(std::uint32_t ccsid) {
  std::lock_guard lock(mutex_);
  ccsid_ = ccsid;
}

SourceFiles::FileSlot* SourceFiles::find(std::string_view library, std::string_view file) const {
  auto it = files_.find({std::string(library), std::string(file)});
  return it == files_.end() ? nullptr : &it->second;
}

std::optional<SourceFile> SourceFiles::file(std::string_view library, std::string_view name) const {
  std::lock_guard lock(mutex_);
  const FileSlot* slot = find(library, name);
  if (slot == nullptr) return std::nullopt;
  return slot->file;
}

bool SourceFiles::addFile(SourceFile file) {
  std::lock_guard lock(mutex_);
  std::pair key{file.library, file.name};
  if (files_.count(key) != 0) return false;
  FileSlot slot;
  slot.file = std::move(file);
  files_.emplace(std::move(key), std::move(slot));
  return true;
}

std::vector<SourceFile> SourceFiles::files(std::string_view library) const {
  std::lock_guard lock(mutex_);
  std::vector<SourceFile> out;
  for (const auto& [key, slot] : files_) {
    if (key.first == library) out.push_back(slot.file);
  }
  return out;
}

std::vector<MemberInfo> SourceFiles::members(std::string_view library,
                                             std::string_view file) const {
  std::lock_guard lock(mutex_);
  std::vector<MemberInfo> out;
  if (const FileSlot* slot = find(library, file)) {
    for (const auto& [name, member] : slot->members) out.push_back(member.info);
  }
  return out;
}

std::optional<MemberInfo> SourceFiles::memberInfo(std::string_view library, std::string_view file,
                                                  std::string_view name) const {
  std::lock_guard lock(mutex_);
  const FileSlot* slot = find(library, file);
  if (slot == nullptr) return std::nullopt;
  auto it = slot->members.find(name);
  if (it == slot->members.end()) return std::nullopt;
  return it->second.info;
}

void SourceFiles::readRecords(MemberSlot& slot) const {
  if (slot.records) return;
  slot.records = std::make_shared<const SourceRecords>(
      slot.path.empty() ? SourceRecords{} : readMemberFile(slot.path, ccsid_));
}

std::optional<SourceMember> SourceFiles::member(std::string_view library, std::string_view file,
                                                std::string_view name) const {
  std::lock_guard lock(mutex_);
  FileSlot* slot = find(library, file);
  if (slot == nullptr) return std::nullopt;
  auto it = slot->members.find(name);
  if (it == slot->members.end()) return std::nullopt;
  readRecords(it->second);
  return SourceMember{it->second.info, it->second.records};
}

MemberPut SourceFiles::putMember(std::string_view library, std::string_view file,
                                 std::string_view name, SourceRecords records,
                                 std::string_view expectedStamp, std::int64_t now) {
  std::lock_guard lock(mutex_);
  FileSlot* slot = find(library, file);
  if (slot == nullptr) return {PutResult::kNoFile, 0};
  auto it = slot->members.find(name);
  if (!expectedStamp.empty() &&
      (it == slot->members.end() || memberStamp(it->second.info.changed) != expectedStamp)) {
    return {PutResult::kStale, 0};
  }
  MemberSlot updated;
  if (it != slot->members.end()) {
    updated.info = it->second.info;
    updated.path = it->second.path;
    updated.info.changed = std::max(now, it->second.info.changed + 1);
  } else {
    updated.info.name = std::string(name);
    updated.info.changed = now;
    if (!slot->dir.empty()) updated.path = slot->dir / memberFileName(updated.info);
  }
  if (!updated.path.empty()) {
    writeMemberFile(updated.path, records, ccsid_, updated.info.changed);
  }
  updated.records = std::make_shared<const SourceRecords>(std::move(records));
  const std::int64_t changed = updated.info.changed;
  slot->members[std::string(name)] = std::move(updated);
  return {PutResult::kStored, changed};
}

template <typename Change>
MemberChange SourceFiles::changeMember(std::string_view library, std::string_view file,
                                       std::string_view name, Change change) {
  std::lock_guard lock(mutex_);
  FileSlot* slot = find(library, file);
  if (slot == nullptr) return MemberChange::kNoFile;
  auto it = slot->members.find(name);
  if (it == slot->members.end()) return MemberChange::kNoMember;
  return change(*slot, it);
}

MemberChange SourceFiles::describeMember(std::string_view library, std::string_view file,
                                         std::string_view name,
                                         const std::optional<std::string>& type,
                                         const std::optional<std::string>& text) {
  return changeMember(library, file, name, [&](FileSlot& slot, auto it) {
    MemberSlot& member = it->second;
    MemberInfo info = member.info;
    if (type) info.type = *type;
    if (text) info.text = *text;
    fs::path path = member.path;
    if (!path.empty()) {
      if (text && *text != member.info.text) writeMemberText(slot.dir, info.name, info.text);
      if (type && *type != member.info.type) {
        path = slot.dir / memberFileName(info);
        fs::rename(member.path, path);
      }
    }
    member.info = std::move(info);
    member.path = std::move(path);
    return MemberChange::kDone;
  });
}

MemberChange SourceFiles::setMemberChanged(std::string_view library, std::string_view file,
                                           std::string_view name, std::int64_t changed) {
  return changeMember(library, file, name, [&](FileSlot&, auto it) {
    if (!it->second.path.empty()) setModifiedSeconds(it->second.path, changed);
    it->second.info.changed = changed;
    return MemberChange::kDone;
  });
}

MemberChange SourceFiles::deleteMember(std::string_view library, std::string_view file,
                                       std::string_view name, std::string_view expectedStamp) {
  return changeMember(library, file, name, [&](FileSlot& slot, auto it) {
    const MemberSlot& member = it->second;
    if (!expectedStamp.empty() && memberStamp(member.info.changed) != expectedStamp)
      return MemberChange::kStale;
    if (!member.path.empty()) {
      fs::remove(member.path);
      if (!member.info.text.empty()) writeMemberText(slot.dir, member.info.name, "");
    }
    slot.members.erase(it);
    return MemberChange::kDone;
  });
}

}  // namespace merl::hostsim
