// A load's wildcard file list.

#include "editor/load/file_list.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/text/wildcard_match.h"

namespace merl::extension {

namespace {

constexpr int kNothingFound = -6;

// The name as one word of a command: in double quotes (inner ones doubled) when it holds a
// blank.
std::string commandWord(const std::string& name) {
  if (name.find(' ') == std::string::npos) return name;
  std::string quoted = "\"";
  for (char c : name) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

}  // namespace

std::vector<std::string> wildcardEntries(const std::string& pattern) {
  const std::size_t slash = pattern.rfind('/');
  const std::string directory = slash == std::string::npos ? "" : pattern.substr(0, slash + 1);
  const std::string last = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
  std::vector<std::string> names;
  std::error_code error;
  std::filesystem::directory_iterator entries(directory.empty() ? "." : directory, error);
  for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
    const std::string name = entries->path().filename().string();
    std::error_code typeError;
    if (name.starts_with('.') || !entries->is_regular_file(typeError) ||
        !matchesWildcards(last, name))
      continue;
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  for (std::string& name : names) name = directory + name;
  return names;
}

std::string fileListOptions(const LoadValues& values) {
  const LoadOptions& o = values.options;
  std::string text;
  if (values.browse) text += " /V";
  if (o.sourceType) text += " /ST " + *o.sourceType;
  if (o.prompt) text += " /P " + *o.prompt;
  if (o.seqNum) text += " /N " + *o.seqNum;
  if (o.lineBreak) text += " /LB " + *o.lineBreak;
  if (o.noFileList) text += " /NFL ";
  return text;
}

int loadFileList(const LoadValues& values, const std::function<void(const std::string&)>& load) {
  const std::vector<std::string> entries = wildcardEntries(values.workingName);
  if (entries.empty()) return kNothingFound;
  const std::string options = fileListOptions(values);
  for (const std::string& entry : entries) load("L " + commandWord(entry) + options);
  return 0;
}

}  // namespace merl::extension
