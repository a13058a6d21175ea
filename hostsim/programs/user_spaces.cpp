#include "hostsim/programs/user_spaces.h"

#include <algorithm>

namespace merl::hostsim {

void UserSpaces::put(const std::string& library, const std::string& name,
                     std::vector<std::uint8_t> bytes) {
  std::lock_guard lock(mutex_);
  spaces_[{library, name}] = std::make_shared<Bytes>(std::move(bytes));
}

bool UserSpaces::add(const std::string& library, const std::string& name,
                     std::vector<std::uint8_t> bytes) {
  std::lock_guard lock(mutex_);
  if (spaces_.count(std::pair{library, name}) != 0) return false;
  spaces_.emplace(std::pair{library, name}, std::make_shared<Bytes>(std::move(bytes)));
  return true;
}

std::optional<std::vector<std::uint8_t>> UserSpaces::get(std::string_view library,
                                                         std::string_view name) const {
  std::lock_guard lock(mutex_);
  auto it = spaces_.find(std::pair{std::string(library), std::string(name)});
  if (it == spaces_.end()) return std::nullopt;
  return *it->second;
}

std::shared_ptr<const std::vector<std::uint8_t>> UserSpaces::share(std::string_view library,
                                                                   std::string_view name) const {
  std::lock_guard lock(mutex_);
  auto it = spaces_.find(std::pair{std::string(library), std::string(name)});
  return it == spaces_.end() ? nullptr : it->second;
}

UserSpaces::Bytes* UserSpaces::changeable(std::string_view library, std::string_view name) {
  auto it = spaces_.find(std::pair{std::string(library), std::string(name)});
  if (it == spaces_.end()) return nullptr;
  if (it->second.use_count() > 1) it->second = std::make_shared<Bytes>(*it->second);
  return it->second.get();
}

UserSpaces::Change UserSpaces::change(std::string_view library, std::string_view name,
                                      std::size_t start, std::span<const std::uint8_t> bytes) {
  std::lock_guard lock(mutex_);
  Bytes* found = changeable(library, name);
  if (found == nullptr) return Change::kNotFound;
  auto& space = *found;
  if (start > space.size() || bytes.size() > space.size() - start) return Change::kOutOfRange;
  std::copy(bytes.begin(), bytes.end(), space.begin() + static_cast<std::ptrdiff_t>(start));
  return Change::kChanged;
}

bool UserSpaces::resize(std::string_view library, std::string_view name, std::size_t size) {
  std::lock_guard lock(mutex_);
  Bytes* space = changeable(library, name);
  if (space == nullptr) return false;
  space->resize(size, 0);
  return true;
}

bool UserSpaces::remove(std::string_view library, std::string_view name) {
  std::lock_guard lock(mutex_);
  return spaces_.erase(std::pair{std::string(library), std::string(name)}) != 0;
}

std::optional<std::string> UserSpaces::locate(const Job& job, const std::string& library,
                                              const std::string& name) const {
  std::vector<std::string> candidates;
  if (library == "*LIBL") {
    candidates = job.libraryList();
  } else {
    candidates.push_back(library == "*CURLIB" ? currentLibraryOf(job) : library);
  }
  std::lock_guard lock(mutex_);
  for (const auto& lib : candidates) {
    if (spaces_.count(std::pair{lib, name}) != 0) return lib;
  }
  return std::nullopt;
}

std::string currentLibraryOf(const Job& job) {
  return job.currentLibrary.empty() ? "QGPL" : job.currentLibrary;
}

}  // namespace merl::hostsim
