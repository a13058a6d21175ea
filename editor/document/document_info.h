#pragma once
// DocumentInfo: the extension's record of one open document (where its text came from, which
// local file the editor shows, how it was opened, what the host handed back when it was
// fetched), attached to the editor document through the editor's file data pointer. The same
// record is the request of a synchronous download that a command hands to the transfer callback
// V through ExtensionState::pendingTransfer.
//
// Texts are std::string. The identity names (localPath, system, member, part) are never cut: a
// name too long for its field is refused where it enters a record (identityRefusal). The source
// type and the description are cut to their field's width less one when set.

#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "request/ktxcreq.h"

namespace merl::extension {

struct DocumentInfo {
  // Widths of the character fields, their terminating zero included.
  static constexpr std::size_t kLocalPathField = PATH_MAX;
  static constexpr std::size_t kSystemField = 9;
  static constexpr std::size_t kMemberField = 34;
  static constexpr std::size_t kPartField = 132;
  static constexpr std::size_t kSourceTypeField = 11;
  static constexpr std::size_t kDescriptionField = 54;

  // Bits of `flags`; all others stay 0.
  static constexpr std::uint32_t kHost = 1u << 0;    // the system is not "LOCAL"
  static constexpr std::uint32_t kPart = 1u << 1;    // a project-manager part
  static constexpr std::uint32_t kSeqNum = 1u << 2;  // the text carries the 12-column prefix
  static constexpr std::uint32_t kBrowse = 1u << 3;  // opened read-only

  // Bits of `transferFlags`, the options of the download that the record requests.
  static constexpr std::uint32_t kTransferAlways = 0x0001;
  static constexpr std::uint32_t kTransferDoubleByte = 0x0040;  // on a double-byte system
  static constexpr std::uint32_t kTransferDataOnly = 0x0400;    // without the sequence prefix
  static constexpr std::uint32_t kTransferForEditing = 0xC000;  // the download locks the member

  // The record length of the host member or local file; 92 for a new local document given
  // sequence numbers; 0 unknown.
  std::int32_t recordLength = 0;
  std::uint32_t flags = 0;
  std::uint32_t transferFlags = 0;
  // The 16-bit code of the last download of the transfer callback (0 success).
  std::int32_t transferRc = 0;
  // The stamp a locking download returned (u16 big-endian length, at most 14 bytes); all zero
  // when none was.
  MemberStamp transferStamp{};
  std::string localPath;    // the local file the editor shows
  std::string system;       // the server alias, or "LOCAL"
  std::string member;       // LIB/FILE(MBR); a local file's ".WHEREFROM", or empty
  std::string part;         // the text that names the project-manager part; empty for others
  std::string sourceType;   // upper case; "*NONE" for a host document of unknown type
  std::string description;  // the text description
  // The last save put nothing on the host: the local copy holds text that the host lacks.
  bool hostBehind = false;
  // The host member did not exist when the document took it, and no save has made it since.
  bool newMember = false;

  bool host() const { return (flags & kHost) != 0; }
  bool isPart() const { return (flags & kPart) != 0; }
  bool seqNum() const { return (flags & kSeqNum) != 0; }
  bool browse() const { return (flags & kBrowse) != 0; }
  void setFlag(std::uint32_t bit, bool on) { flags = on ? flags | bit : flags & ~bit; }

  // Set the text, cut to its field's width less one.
  void setSourceType(std::string_view type);
  void setDescription(std::string_view text);
};

// True when the stamp is all zero: none was handed out.
inline bool isEmptyStamp(const MemberStamp& stamp) {
  for (const std::uint8_t byte : stamp.bytes)
    if (byte != 0) return false;
  return true;
}

// Why the record's identity names cannot be taken: 0 when each fits its field; else the code of
// the message of a bad name for the first that does not (system 32751, local path 385, host
// member or part 257), and `name` (may be null) receives that name for the message's insert.
std::uint16_t identityRefusal(const DocumentInfo& info, std::string* name = nullptr);

// The editor document's name: "<" + system + ">" + member for a host member, "<" + system +
// "/PJM>" + part for a project-manager part, the local path for a local file.
std::string documentName(const DocumentInfo& info);

}  // namespace merl::extension
