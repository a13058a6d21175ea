#pragma once
// One entry of the logon file.

#include <cstdint>
#include <string>

struct SMelement {
  std::string location;  // remote location name
  std::string userId;
  std::string password;  // in clear
  std::string text;
  // 1 when the entry was read without a non-empty password, 0 otherwise.
  std::int32_t passwordAbsent = 1;

  // Valid: both the remote location name and the user id are set.
  bool isValid() const { return !location.empty() && !userId.empty(); }
  bool operator==(const SMelement&) const = default;
};
