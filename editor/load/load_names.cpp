// The forms of a load's file argument.

#include "editor/load/load_names.h"

#include <algorithm>
#include <array>

#include "platform/text/ascii_case.h"
#include "platform/text/blank_words.h"
#include "platform/text/wildcard_match.h"
#include "utility/settings/merl_profile.h"

namespace merl::extension {

namespace {

constexpr std::string_view kPjm = "/PJM";

// The network path's member words, tested in this order.
enum Word : std::size_t { kLibrary, kFile, kMember, kWordCount };
constexpr std::array<std::string_view, kWordCount> kSuffixes = {".LIB", ".FILE", ".MBR"};

std::string withoutBlanks(std::string text) {
  std::erase(text, ' ');
  return text;
}

}  // namespace

std::optional<std::string> networkPathMember(const std::string& argument,
                                             const std::vector<std::string>& aliases) {
  std::string upper = upperCased(argument);
  if (upper.find("\\\\") == std::string::npos ||
      !matchesWildcards("*.LIB\\*.FILE\\*.MBR", upper))
    return std::nullopt;
  std::replace(upper.begin(), upper.end(), '\\', ' ');
  const std::vector<std::string> words = blankSeparatedWords(upper);
  if (words.empty()) return std::nullopt;
  std::array<std::string, kWordCount> names;
  for (std::size_t i = 1; i < words.size(); ++i) {
    for (std::size_t kind = 0; kind < kWordCount; ++kind) {
      if (!words[i].ends_with(kSuffixes[kind])) continue;
      names[kind] = words[i].substr(0, words[i].size() - kSuffixes[kind].size());
      break;
    }
  }
  const std::string& system = words[0];
  if (std::any_of(names.begin(), names.end(), [](const auto& name) { return name.empty(); }))
    return std::nullopt;
  for (std::size_t i = 1; i < aliases.size(); ++i) {
    if (withoutBlanks(aliases[i]) != system) continue;
    return "<" + system + ">" + names[kLibrary] + "/" + names[kFile] + "(" + names[kMember] + ")";
  }
  return std::nullopt;
}

std::optional<BracketName> bracketName(const std::string& argument) {
  const std::size_t close = argument.find('>');
  if (!argument.starts_with('<') || close == std::string::npos) return std::nullopt;
  BracketName name{upperCased(argument.substr(1, close - 1)), argument.substr(close + 1), false};
  if (name.system == kLocalSystem) return name;
  name.rest = upperCaseFileName(name.rest);
  if (name.system.size() >= kPjm.size() &&
      name.system.find(kPjm) == name.system.size() - kPjm.size()) {
    name.part = true;
    name.system.resize(name.system.size() - kPjm.size());
  }
  return name;
}

std::optional<std::string> activeHostServer(const std::string& system,
                                            const std::vector<std::string>& aliases) {
  if (aliases.size() < 2) return std::nullopt;
  if (system.empty()) return withoutBlanks(aliases[1]);
  for (std::size_t i = 1; i < aliases.size(); ++i)
    if (withoutBlanks(aliases[i]) == system) return system;
  return std::nullopt;
}

}  // namespace merl::extension
