#pragma once
// User spaces of the simulated host: named byte objects in a library, kept in memory for the
// host's run. The host programs that work on them resolve "*CURLIB" and "*LIBL" against the
// calling job first. Thread safe.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "hostsim/host_job.h"

namespace merl::hostsim {

class UserSpaces {
 public:
  // Creates the space, or replaces the one of that name.
  void put(const std::string& library, const std::string& name, std::vector<std::uint8_t> bytes);
  // Creates the space; false, with nothing changed, when one of that name exists.
  bool add(const std::string& library, const std::string& name, std::vector<std::uint8_t> bytes);
  std::optional<std::vector<std::uint8_t>> get(std::string_view library,
                                               std::string_view name) const;

  enum class Change { kChanged, kNotFound, kOutOfRange };
  // Writes `bytes` at the 0-based offset `start`; a space never grows.
  Change change(std::string_view library, std::string_view name, std::size_t start,
                std::span<const std::uint8_t> bytes);

  // Sets the space's size: bytes beyond it are dropped, new bytes are zero. False when there is
  // no such space.
  bool resize(std::string_view library, std::string_view name, std::size_t size);

  // False when there is no such space.
  bool remove(std::string_view library, std::string_view name);

  // The library that holds `name` for the job: "*CURLIB" is the job's current library (QGPL
  // when it has none), "*LIBL" the first library of its list that holds the space; nullopt when
  // the space is not found there.
  std::optional<std::string> locate(const Job& job, const std::string& library,
                                    const std::string& name) const;

 private:
  mutable std::mutex mutex_;  // guards spaces_
  std::map<std::pair<std::string, std::string>, std::vector<std::uint8_t>, std::less<>> spaces_;
};

// The job's current library, or QGPL when it has none (where the host puts "*CURLIB" objects).
std::string currentLibraryOf(const Job& job);

}  // namespace merl::hostsim
