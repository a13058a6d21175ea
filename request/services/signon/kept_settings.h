#pragma once
// The settings store "Application settings" (file name KTXCMERL.INI) of the sign-on records and
// the library lists, kept open per thread: opening it (a database, its statements and the
// association tables it keeps up to date) costs far more than a look-up, and the daemon's request
// workers ask it for every request.

#include <cstdint>
#include <filesystem>
#include <memory>

#include "utility/settings/merl_profile.h"

namespace merl::request {

struct KeptSettings {
  std::filesystem::path file;  // the store's database file when it was opened
  std::unique_ptr<MERLProfile> store;
  // Counts the thread's openings of the store: what a caller kept of an earlier opening is
  // stale once it has changed.
  std::uint64_t opening = 0;
};

// The calling thread's store, opened anew when the settings directory has changed. Throws
// IException when it cannot be opened.
KeptSettings& keptApplicationSettings();

}  // namespace merl::request
