#include "hostsim/model/host_model.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>

#include "hostsim/base/data_files.h"
#include "hostsim/base/host_text.h"

namespace merl::hostsim {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> words(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(upperCase(w));
  return out;
}

}  // namespace

const std::vector<std::string>& HostModel::systemLibraries() {
  // QMERL holds the product's own programs.
  static const std::vector<std::string> kLibraries{"QSYS", "QSYS2", "QHLPSYS", "QUSRSYS",
                                                   "QGPL", "QTEMP", "QMERL"};
  return kLibraries;
}

HostModel::HostModel(fs::path dataDir)
    : dataDir_(std::move(dataDir)), locks_(dataDir_.empty() ? fs::path{} : dataDir_ / "locks") {
  for (const auto& lib : systemLibraries()) libraries_.insert(lib);
  if (!dataDir_.empty()) load();
  sources_.setCcsid(systemCcsid_);
}

void HostModel::load() {
  fs::create_directories(dataDir_ / "users");
  fs::create_directories(dataDir_ / "libraries");
  if (fs::exists(dataDir_ / "host.conf")) {
    const fs::path file = dataDir_ / "host.conf";
    for (const auto& [key, value] : readSettings(file)) {
      if (key == "ccsid") {
        systemCcsid_ = static_cast<std::uint16_t>(settingNumber(value, file, 65535));
        if (iconvNameOf(systemCcsid_) == nullptr) {
          throw std::runtime_error(file.string() + ": CCSID " + value + " not supported");
        }
      } else if (key == "version") {
        version_ = static_cast<std::uint32_t>(settingNumber(value, file, 0xFFFFFFFF));
      } else if (key == "dbcs") {
        if (value != "yes" && value != "no")
          throw std::runtime_error(file.string() + ": dbcs takes yes or no");
        doubleByte_ = value == "yes";
      } else if (key == "name" || key == "serial" || key == "model") {
        if (value.empty() || value.size() > 15)
          throw std::runtime_error(file.string() + ": " + key + " needs 1 to 15 characters");
        (key == "name"     ? identity_.name
         : key == "serial" ? identity_.serialNumber
                           : identity_.model) = upperCase(value);
      } else {
        throw std::runtime_error(file.string() + ": unknown setting '" + key + "'");
      }
    }
  }
  for (const auto& entry : fs::directory_iterator(dataDir_ / "users")) {
    if (!entry.is_regular_file() || entry.path().extension() == ".tmp") continue;
    UserProfile p;
    p.name = upperCase(entry.path().filename().string());
    if (!isValidHostName(p.name)) {
      throw std::runtime_error(entry.path().string() + ": not a valid user name");
    }
    for (const auto& [key, value] : readSettings(entry.path())) {
      if (key == "password") {
        p.password = upperCase(value);
      } else if (key == "expired") {
        p.expired = value == "yes" || value == "1" || value == "true";
      } else if (key == "ccsid") {
        p.ccsid = static_cast<std::uint16_t>(settingNumber(value, entry.path(), 65535));
        if (p.ccsid != kCcsidHex && iconvNameOf(p.ccsid) == nullptr) {
          throw std::runtime_error(entry.path().string() + ": CCSID " + value + " not supported");
        }
      } else if (key == "curlib") {
        p.currentLibrary = upperCase(value);
      } else if (key == "liblist") {
        p.libraryList = words(value);
      } else {
        throw std::runtime_error(entry.path().string() + ": unknown setting '" + key + "'");
      }
    }
    if (userFiles_.count(p.name) != 0) {
      throw std::runtime_error(entry.path().string() + ": user " + p.name + " defined twice");
    }
    userFiles_[p.name] = entry.path();
    users_[p.name] = std::move(p);
  }
  for (const auto& entry : fs::directory_iterator(dataDir_ / "libraries")) {
    if (!entry.is_directory()) continue;
    std::string name = upperCase(entry.path().filename().string());
    if (!isValidHostName(name)) continue;
    libraries_.insert(name);
    for (const auto& file : fs::directory_iterator(entry.path())) {
      std::string fileName = upperCase(file.path().filename().string());
      if (!file.is_directory() || !fs::exists(file.path() / "file.conf") ||
          !isValidHostName(fileName)) {
        continue;
      }
      recordFiles_[{name, fileName}] = RecordFile::load(name, fileName, file.path());
    }
  }
  sources_.load(dataDir_ / "libraries");
}

std::uint16_t HostModel::systemCcsid() const {
  std::lock_guard lock(mutex_);
  return systemCcsid_;
}

void HostModel::setSystemCcsid(std::uint16_t ccsid) {
  std::lock_guard lock(mutex_);
  systemCcsid_ = ccsid;
  sources_.setCcsid(ccsid);
}

std::uint32_t HostModel::version() const {
  std::lock_guard lock(mutex_);
  return version_;
}

void HostModel::setVersion(std::uint32_t version) {
  std::lock_guard lock(mutex_);
  version_ = version;
}

std::string HostModel::releaseText() const {
  const std::uint32_t v = version();
  return "V" + std::to_string((v >> 16) & 0xFF) + "R" + std::to_string((v >> 8) & 0xFF) + "M" +
         std::to_string(v & 0xFF);
}

SystemIdentity HostModel::identity() const {
  std::lock_guard lock(mutex_);
  return identity_;
}

void HostModel::setIdentity(SystemIdentity identity) {
  std::lock_guard lock(mutex_);
  identity_ = std::move(identity);
}

bool HostModel::doubleByte() const {
  std::lock_guard lock(mutex_);
  return doubleByte_;
}

void HostModel::setDoubleByte(bool doubleByte) {
  std::lock_guard lock(mutex_);
  doubleByte_ = doubleByte;
}

void HostModel::setUser(UserProfile profile) {
  profile.name = upperCase(profile.name);
  profile.password = upperCase(profile.password);
  std::lock_guard lock(mutex_);
  users_[profile.name] = std::move(profile);
}

std::optional<UserProfile> HostModel::user(std::string_view name) const {
  std::lock_guard lock(mutex_);
  auto it = users_.find(upperCase(name));
  if (it == users_.end()) return std::nullopt;
  return it->second;
}

void HostModel::setExpired(std::string_view name, bool expired) {
  std::lock_guard lock(mutex_);
  auto it = users_.find(upperCase(name));
  if (it == users_.end()) return;
  it->second.expired = expired;
  saveUser(it->second);
}

PasswordChange HostModel::changePassword(std::string_view name, std::string_view oldPassword,
                                         std::string_view newPassword) {
  std::lock_guard lock(mutex_);
  auto it = users_.find(upperCase(name));
  if (it == users_.end()) return PasswordChange::kUnknownUser;
  UserProfile& p = it->second;
  if (upperCase(oldPassword) != p.password) return PasswordChange::kWrongPassword;
  std::string fresh = upperCase(newPassword);
  // Passwords use the characters of names (a digit may come first), so that their host form
  // is the same in every EBCDIC CCSID the clients may use.
  bool valid = !fresh.empty() && fresh.size() <= 10 &&
               std::all_of(fresh.begin(), fresh.end(), isHostNameCharacter);
  if (!valid) return PasswordChange::kNewPasswordNotValid;
  if (fresh == p.password) return PasswordChange::kSameAsOld;
  p.password = fresh;
  p.expired = false;
  saveUser(p);
  return PasswordChange::kChanged;
}

void HostModel::saveUser(const UserProfile& p) const {
  if (dataDir_.empty()) return;
  std::ostringstream out;
  out << "password " << p.password << "\n";
  out << "expired " << (p.expired ? "yes" : "no") << "\n";
  if (p.ccsid != 0) out << "ccsid " << p.ccsid << "\n";
  if (!p.currentLibrary.empty()) out << "curlib " << p.currentLibrary << "\n";
  out << "liblist";
  for (const auto& lib : p.libraryList) out << ' ' << lib;
  out << "\n";
  auto known = userFiles_.find(p.name);
  writeAtomically(known != userFiles_.end() ? known->second : dataDir_ / "users" / p.name,
                  out.str());
}

bool HostModel::libraryExists(std::string_view name) const {
  std::lock_guard lock(mutex_);
  return libraries_.find(name) != libraries_.end();
}

bool HostModel::createLibrary(std::string_view name) {
  std::lock_guard lock(mutex_);
  if (!libraries_.insert(std::string(name)).second) return false;
  if (!dataDir_.empty()) fs::create_directories(dataDir_ / "libraries" / std::string(name));
  return true;
}

std::shared_ptr<RecordFile> HostModel::createRecordFile(std::string_view library,
                                                        std::string_view name,
                                                        const RecordFormat& format) {
  const std::string lib = upperCase(library);
  const std::string file = upperCase(name);
  if (!isValidHostName(lib) || !isValidHostName(file)) {
    throw std::invalid_argument("'" + lib + "/" + file + "' is not a valid file name");
  }
  checkRecordFormat(format);
  std::lock_guard lock(mutex_);
  if (libraries_.find(lib) == libraries_.end()) {
    throw std::invalid_argument("library " + lib + " does not exist");
  }
  if (recordFiles_.count({lib, file}) != 0 || sources_.file(lib, file)) {
    throw std::invalid_argument("file " + lib + "/" + file + " exists already");
  }
  auto created = std::make_shared<RecordFile>(
      lib, file, format, dataDir_.empty() ? fs::path() : dataDir_ / "libraries" / lib / file);
  recordFiles_[{lib, file}] = created;
  return created;
}

std::shared_ptr<RecordFile> HostModel::recordFile(std::string_view library,
                                                  std::string_view name) const {
  std::lock_guard lock(mutex_);
  auto it = recordFiles_.find({std::string(library), std::string(name)});
  return it == recordFiles_.end() ? nullptr : it->second;
}

std::uint32_t HostModel::nextJobNumber() {
  std::lock_guard lock(mutex_);
  return ++jobNumber_;
}

void HostModel::publishJob(const Job& job) {
  std::lock_guard lock(mutex_);
  activeJobs_[job.number] = job;
}

void HostModel::endJob(std::uint32_t number) {
  {
    std::lock_guard lock(mutex_);
    activeJobs_.erase(number);
  }
  locks_.releaseJob(number);
}

std::optional<Job> HostModel::activeJob(std::string_view name, std::string_view user,
                                        std::string_view number) const {
  std::lock_guard lock(mutex_);
  for (const auto& [n, job] : activeJobs_) {
    if (job.name == name && job.user == user && job.numberText() == number) return job;
  }
  return std::nullopt;
}

std::vector<Job> HostModel::activeJobs() const {
  std::lock_guard lock(mutex_);
  std::vector<Job> jobs;
  for (const auto& [number, job] : activeJobs_) jobs.push_back(job);
  return jobs;
}

}  // namespace merl::hostsim
