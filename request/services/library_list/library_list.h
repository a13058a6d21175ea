#pragma once
// The wanted library list of each server, kept in the settings store, and its application to the
// library list of the server's host job. The exported calls are declared in request/ktxcreq.h.

#include <array>
#include <cstddef>
#include <string>

namespace merl::request {

// The store's applications of a server's lists ("Libarary" is the name stored settings carry):
// the wanted list, the list applied before the last save, and the marks of the processes that
// have applied the wanted list (keys: process ids).
std::string wantedListApplication(const std::string& server);
std::string appliedListApplication(const std::string& server);
std::string marksApplication(const std::string& server);

// One list in memory: 25 entries of 11 bytes, each a zero-terminated name of at most 10
// characters; an empty entry has no name. Entry 0 is the first library of the list.
struct LibraryListImage {
  static constexpr std::size_t kEntries = 25;
  static constexpr std::size_t kEntryLength = 11;
  std::array<std::array<char, kEntryLength>, kEntries> entries{};

  // Entry i's name (empty for an empty entry).
  std::string name(std::size_t i) const;
  // Sets entry i to `name` cut to 10 characters.
  void setName(std::size_t i, const std::string& name);
};
static_assert(sizeof(LibraryListImage) == 275);

// Fills `wanted` from the server's wanted list and, when `applied` is not null, `applied` from
// its applied list. Keys "0" to "24" are read in order and their values stored one after another
// from entry 0, so a missing key leaves no gap (entry i is the i-th stored name); a value over 10
// characters is cut to 10. Store failures leave the entries empty.
void loadLiblLists(const std::string& server, LibraryListImage& wanted, LibraryListImage* applied);

// Removes `library` from the library list of the server's host job (RMVLIBLE), after signing on.
// 1 when the name is empty or the host's first message is the library-list completion message
// CPC2196; 0 otherwise, also without a command for a server without an active entry or a name
// that is not a host name of 1 to 10 characters.
int removeLibrary(std::string library, std::string server);

// The text without white space at either end.
std::string stripped(const std::string& text);

// Whether `name` is a host object name: 1 to 10 characters, a letter or # $ @ first, then
// letters, digits, # $ @ and _.
bool isHostLibraryName(const std::string& name);

}  // namespace merl::request
