#pragma once
// The entry kinds and field keywords of RST alias files, shared by their reader and writer.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "runtime/host/definitions/am_elements.h"

namespace wvcc::rst {

enum class Field : std::size_t {
  kServerAlias,
  kRemoteLocation,
  kText,
  kFileAlias,
  kRemoteFile,
  kDataAreaAlias,
  kRemoteDataArea,
  kProgramAlias,
  kRemoteProgram,
  kUserSpaceAlias,
  kRemoteUserSpace,
  kLockLevel,
  kProtocol,
};
inline constexpr std::size_t kFieldCount = 13;

// The keyword of each field, in the order of Field. A field is the protocol field when it
// contains "NETWORK_PROTOCOL" anywhere; otherwise it is the first of the others, in this order,
// that it begins with.
inline constexpr std::array<std::string_view, kFieldCount> kFieldKeywords = {
    "SERVER_ALIAS_NAME",    "REMOTE_LOCATION_NAME",  "TEXT",
    "FILE_ALIAS_NAME",      "REMOTE_FILE_NAME",      "DATAAREA_ALIAS_NAME",
    "REMOTE_DATAAREA_NAME", "PROGRAM_ALIAS_NAME",    "REMOTE_PROGRAM_NAME",
    "USERSPACE_ALIAS_NAME", "REMOTE_USERSPACE_NAME", "LOCK_LEVEL",
    "NETWORK_PROTOCOL"};
static_assert(kFieldKeywords[static_cast<std::size_t>(Field::kProtocol)] == "NETWORK_PROTOCOL");

inline constexpr std::string_view keywordOf(Field field) {
  return kFieldKeywords[static_cast<std::size_t>(field)];
}

// The field that the reader takes a value field for; false when it takes it for none.
inline bool recognize(std::string_view field, Field& which) {
  if (field.find(keywordOf(Field::kProtocol)) != std::string_view::npos) {
    which = Field::kProtocol;
    return true;
  }
  for (std::size_t i = 0; i < kFieldCount - 1; ++i)
    if (field.substr(0, kFieldKeywords[i].size()) == kFieldKeywords[i]) {
      which = static_cast<Field>(i);
      return true;
    }
  return false;
}

enum class Kind { kServer, kFile, kDataArea, kProgram, kUserSpace, kCommitmentControl, kNlssTable };

// An entry kind: its entry keyword and the fields it takes, in the order they are written.
struct EntryFormat {
  Kind kind;
  std::string_view keyword;
  std::array<Field, 4> fields;
  std::size_t fieldCount;
};

// Entry keywords are recognised by containment, in this order.
inline constexpr std::array<EntryFormat, 7> kEntryFormats = {{
    {Kind::kServer,
     "DEFINE_SERVER",
     {Field::kServerAlias, Field::kRemoteLocation, Field::kProtocol, Field::kText},
     4},
    {Kind::kFile,
     "DEFINE_FILE",
     {Field::kFileAlias, Field::kRemoteFile, Field::kServerAlias, Field::kText},
     4},
    {Kind::kDataArea,
     "DEFINE_DATAAREA",
     {Field::kDataAreaAlias, Field::kRemoteDataArea, Field::kServerAlias, Field::kText},
     4},
    {Kind::kProgram,
     "DEFINE_PROGRAM",
     {Field::kProgramAlias, Field::kRemoteProgram, Field::kServerAlias, Field::kText},
     4},
    {Kind::kUserSpace,
     "DEFINE_USERSPACE",
     {Field::kUserSpaceAlias, Field::kRemoteUserSpace, Field::kServerAlias, Field::kText},
     4},
    {Kind::kCommitmentControl,
     "DEFINE_COMMITMENT_CONTROL",
     {Field::kServerAlias, Field::kLockLevel, Field::kText},
     3},
    {Kind::kNlssTable, "DEFINE_NLSS_TABLE", {Field::kServerAlias, Field::kText}, 2},
}};

constexpr bool formatsInKindOrder() {
  for (std::size_t i = 0; i < kEntryFormats.size(); ++i)
    if (static_cast<std::size_t>(kEntryFormats[i].kind) != i) return false;
  return true;
}
static_assert(formatsInKindOrder());

inline constexpr const EntryFormat& formatOf(Kind kind) {
  return kEntryFormats[static_cast<std::size_t>(kind)];
}

// The values of one entry, in the order its format writes them.
using EntryValues = std::array<std::string, 4>;

inline EntryValues valuesOf(const AmServElem& e) {
  return {e.serverAlias, e.remoteLocation, e.networkProtocol, e.text};
}
template <class K>
EntryValues valuesOf(const AmObjectElem<K>& e) {
  return {e.alias, e.remoteName, e.serverAlias, e.text};
}
inline EntryValues valuesOf(const AmCCtlElem& e) { return {e.serverAlias, e.lockLevel, e.text}; }
inline EntryValues valuesOf(const AmNlssElem& e) { return {e.serverAlias, e.text}; }

// Fills an element from the values of its entry, given in the order its format writes them.
inline void fill(AmServElem& e, EntryValues&& v) {
  e = {std::move(v[2]), std::move(v[0]), std::move(v[1]), std::move(v[3])};
}
template <class K>
void fill(AmObjectElem<K>& e, EntryValues&& v) {
  e = {std::move(v[0]), std::move(v[1]), std::move(v[2]), std::move(v[3])};
}
inline void fill(AmCCtlElem& e, EntryValues&& v) {
  e = {std::move(v[0]), std::move(v[1]), std::move(v[2])};
}
inline void fill(AmNlssElem& e, EntryValues&& v) { e = {std::move(v[0]), std::move(v[1])}; }

}  // namespace wvcc::rst
