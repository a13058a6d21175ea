// HSRVServers: the active servers' names from AdeAlias, as a blank-separated list.

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ui/models/list_box.h"
#include "request/ktxcreq.h"

namespace {

constexpr std::size_t kEntry = 9;      // an alias blank-padded to 8 and a NUL
constexpr std::size_t kAnswer = 190;   // the workstation's line, 20 servers' lines, the last NUL

std::vector<std::string> words(const std::string& list) {
  std::vector<std::string> out;
  std::istringstream in(list);
  for (std::string word; in >> word;) out.push_back(word);
  return out;
}

}  // namespace

HSRVServers::HSRVServers(const int includeLocal, const int dropDownMarkers, const int pjmEntries,
                         const int pjmOnly)
    : includeLocal(includeLocal), dropDownMarkers(dropDownMarkers), pjmEntries(pjmEntries),
      pjmOnly(pjmOnly) {
  refresh();
}

int HSRVServers::refresh() {
  list.clear();
  char answer[kAnswer] = {};
  const int entries = AdeAlias("", 0, answer);
  for (int i = 0; i < entries && static_cast<std::size_t>(i + 1) * kEntry < kAnswer; ++i) {
    const char* entry = answer + static_cast<std::size_t>(i) * kEntry;
    const std::string name(entry, strnlen(entry, 8));
    const std::string word = name.substr(0, name.find(' '));
    if (i == 1) first = word;
    if (i == 0 && !includeLocal) continue;
    if (!pjmOnly) list += word + " ";
    if (pjmEntries) list += word + "/PJM ";
  }
  return entries;
}

std::string HSRVServers::getAll(const int marked) {
  if (!marked) return list;
  std::string out;
  for (const std::string& word : words(list)) out += "<" + word + "> ";
  return out;
}

std::string HSRVServers::getFirst() { return first; }

int HSRVServers::isActive(const std::string& name) {
  if (name == "LOCAL") return 1;
  for (const std::string& word : words(list))
    if (word == name) return 1;
  return 0;
}

int HSRVServers::loadDropDown(merl::ui::ComboBox* box) {
  const std::vector<std::string> all = words(list);
  if (box == nullptr) return static_cast<int>(all.size());
  if (dropDownMarkers && !pjmOnly) box->addAsLast("<>");
  if (dropDownMarkers && pjmEntries) box->addAsLast("</PJM>");
  for (const std::string& word : all) box->addAsLast("<" + word + ">");
  return static_cast<int>(all.size());
}

int HSRVServers::count() { return static_cast<int>(words(list).size()); }
