#pragma once
// The source files of the simulated host and their members. In the data directory a source file
// is a directory in its library's directory, and each member one file in it:
//
//   DIR/libraries/LIB/FILE/NAME.TYPE    a member NAME of type TYPE (NAME alone: no type), its
//                                       records in the text form of source_member.h; its last
//                                       change is the file's modification time
//   DIR/libraries/LIB/FILE/source.conf  optional: "rcdlen 92" (the record length: 12 bytes of
//                                       sequence number and date, then the data), "text ..."
//                                       (the file's description), "member NAME ..." (a member's),
//                                       "readonly NAME" (the member can only be read),
//                                       "readers USER ..." (users who may only read its members),
//                                       "noseq" (its members carry no sequence numbers)
//
// A directory holding file.conf is a database file (record_file.h), not a source file.
// Names of libraries, files, members and types are host names, upper-cased; entries with other
// names are passed over. A member's records are read when it is first used, in the host's CCSID
// of that moment. A member that a client changes is written back at once. Thread safe: every
// member takes the object's lock.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "hostsim/files/source_member.h"

namespace merl::hostsim {

struct SourceFile {
  std::string library;
  std::string name;
  std::string text;
  std::uint32_t recordLength = 92;
  std::int64_t created = 0;  // seconds since the epoch
  std::vector<std::string> readers;  // users who may read its members but not change them
  bool sequenceNumbers = true;       // false: "noseq"
};

enum class PutResult { kStored, kNoFile, kStale };

// The outcome of a change to a member's description, date or existence.
enum class MemberChange { kDone, kNoFile, kNoMember, kStale };

struct MemberPut {
  PutResult result = PutResult::kNoFile;
  std::int64_t changed = 0;  // the member's new change time, when stored
};

class SourceFiles {
 public:
  // Finds the source files under DIR/libraries and reads their source.conf. Throws
  // std::runtime_error for a file that cannot be read, a setting that makes no sense or a
  // member that is there twice.
  void load(const std::filesystem::path& librariesDir);
  // The CCSID in which member files are read and written.
  void setCcsid(std::uint32_t ccsid);

  std::optional<SourceFile> file(std::string_view library, std::string_view name) const;
  // Adds an empty source file that lives in memory only (a job's outfile, say); false when a file
  // of that name is there already.
  bool addFile(SourceFile file);
  // The library's source files, by name.
  std::vector<SourceFile> files(std::string_view library) const;
  // The file's members, by name; none for a file that does not exist.
  std::vector<MemberInfo> members(std::string_view library, std::string_view file) const;
  std::optional<MemberInfo> memberInfo(std::string_view library, std::string_view file,
                                       std::string_view name) const;
  // Throws std::runtime_error when the member's file cannot be read.
  std::optional<SourceMember> member(std::string_view library, std::string_view file,
                                     std::string_view name) const;

  // Replaces the member's records, creating the member (without type or text) when it is
  // missing. With a non-empty `expectedStamp` nothing is stored unless that is the member's
  // stamp (memberStamp); a missing member has no stamp. The change time becomes `now`, or one
  // second past the previous change when that is not earlier. Throws std::runtime_error or
  // std::filesystem::filesystem_error when the member cannot be written back; the member is then
  // unchanged.
  MemberPut putMember(std::string_view library, std::string_view file, std::string_view name,
                      SourceRecords records, std::string_view expectedStamp, std::int64_t now);

  // Sets the member's type (a host name, or empty for none; the member's file is renamed) and
  // its description (kept in source.conf), each only when given. Throws like putMember when the
  // change cannot be written; the member is then unchanged.
  MemberChange describeMember(std::string_view library, std::string_view file,
                              std::string_view name, const std::optional<std::string>& type,
                              const std::optional<std::string>& text);
  // Sets the member's last change (its file's modification time).
  MemberChange setMemberChanged(std::string_view library, std::string_view file,
                                std::string_view name, std::int64_t changed);
  // Removes the member; with a non-empty `expectedStamp` only when that is its stamp.
  MemberChange deleteMember(std::string_view library, std::string_view file, std::string_view name,
                            std::string_view expectedStamp);

 private:
  struct MemberSlot {
    MemberInfo info;
    std::filesystem::path path;                        // empty: in memory only
    std::shared_ptr<const SourceRecords> records;      // read when first used
  };
  struct FileSlot {
    SourceFile file;
    std::filesystem::path dir;
    std::map<std::string, MemberSlot, std::less<>> members;
  };
  FileSlot* find(std::string_view library, std::string_view file) const;  // holds mutex_
  void readRecords(MemberSlot& slot) const;                               // caller holds mutex_
  // Runs `change` (FileSlot&, the member's iterator) under mutex_ when the member exists; its
  // result, or why there is no member.
  template <typename Change>
  MemberChange changeMember(std::string_view library, std::string_view file, std::string_view name,
                            Change change);

  mutable std::mutex mutex_;  // guards everything below
  std::uint32_t ccsid_ = 37;
  // By library and file; mutable because members are read from disk when first used.
  mutable std::map<std::pair<std::string, std::string>, FileSlot> files_;
};

}  // namespace merl::hostsim
