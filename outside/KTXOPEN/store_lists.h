#pragma once
// The lists the dialogs offer from the settings store's association tables, as the utility
// library's profile fills list boxes.

#include <string>
#include <vector>

class MERLProfile;

namespace merl::ktxopen {

// The profile and file of the association tables.
inline constexpr char kSettingsProfile[] = "Application settings";
inline constexpr char kSettingsFile[] = "KTXCMERL.INI";

// The source types, in store order; empty when the store cannot be read (the fields that offer
// them still take typed ones).
std::vector<std::string> sourceTypeList();
// The host, part and workstation file patterns, in that order (workstation ones with '\');
// empty when the store cannot be read.
std::vector<std::string> filePatternList();

}  // namespace merl::ktxopen
