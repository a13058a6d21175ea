#pragma once
// The dialog texts 1000 to 1008 of the resource library KTXCCRES, kept in the shared data for
// every process of the workstation.

#include <optional>
#include <string>

namespace merl::registry {

inline constexpr unsigned long kFirstSharedText = 1000;
inline constexpr unsigned long kTextConfigured = 1001;
inline constexpr unsigned long kTextConfiguredHostType = 1002;
inline constexpr unsigned long kTextActive = 1003;

// Makes sure the settings path and the shared texts are there: texts another process loaded are
// kept, missing ones are loaded from KTXCCRES. 1 done; 0 when a text could not be loaded or does
// not fit the shared area (the texts before it stay). Throws nothing.
int smsLoadStrings();

// A copy of shared text `id` (1000 to 1008); nullopt while it is not loaded.
std::optional<std::string> sharedText(unsigned long id);

}  // namespace merl::registry
