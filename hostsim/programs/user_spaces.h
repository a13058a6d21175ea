#pragma once
// User spaces of the simulated host: named byte objects in a library, kept in memory for the
// host's run. The host programs that work on them resolve "*CURLIB" and "*LIBL" against the
// calling job first. Thread safe.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "hostsim/model/host_job.h"

namespace merl::hostsim {

class UserSpaces {
 public:
  // Creates the space, or replaces the one of that name.
  void put(const std::string& library, const std::string& name, std::vector<std::uint8_t> bytes);
  // Creates the space; false, with nothing changed, when one of that name exists.
  bool add(const std::string& library, const std::string& name, std::vector<std::uint8_t> bytes);
  std::optional<std::vector<std::uint8_t>> get(std::string_view library,
                                               std::string_view name) const;
  // The space's bytes as they stand, shared rather than copied: a later change to the space
  // leaves them as they are. Null when there is no such space.
  std::shared_ptr<const std::vector<std::uint8_t>> share(std::string_view library,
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
  using Bytes = std::vector<std::uint8_t>;
  // The space's bytes to be changed: its own, copied first when they are shared. Caller holds
  // mutex_.
  Bytes* changeable(std::string_view library, std::string_view name);

  mutable std::mutex mutex_;  // guards spaces_
  // Each space's bytes, shared with the holders of share() until a change copies them.
  std::map<std::pair<std::string, std::string>, std::shared_ptr<Bytes>, std::less<>> spaces_;
};

// The job's current library, or QGPL when it has none (where the host puts "*CURLIB" objects).
std::string currentLibraryOf(const Job& job);

}  // namespace merl::hostsim
