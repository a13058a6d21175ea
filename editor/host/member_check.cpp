// The host's check of a member, and the load's use of it.

#include "editor/host/member_check.h"

#include <cstring>
#include <string>

#include "outside/KTXUTL32/ktxutl32.h"

namespace merl::extension {

namespace {

constexpr int kEnded = -6;
constexpr std::uint16_t kBadMemberName = 257;
constexpr std::uint16_t kOnlyReading[] = {288, 292};
constexpr std::uint16_t kMayBeCreated = 295;
constexpr std::uint16_t kReadOnlyMember = 298;
constexpr std::uint32_t kCheckFlags = 1;
constexpr std::uint32_t kSequenceNumbers = 1u << 30;
constexpr std::uint16_t kNamesValid = 0x0800;
constexpr std::uint16_t kOnlyRead = 0x4000;
constexpr std::size_t kNameRoom = 11;

std::string qualified(const std::string& library, const std::string& file,
                      const std::string& member) {
  return library + "/" + file + "(" + member + ")";
}

// A name field of the check's answer: the host's text, which need not be terminated.
std::string nameOf(const char* field) { return std::string(field, strnlen(field, kNameRoom)); }

}  // namespace

std::optional<MemberNameParts> splitMemberName(const std::string& system, const std::string& name) {
  char library[kNameRoom] = {}, file[kNameRoom] = {}, member[kNameRoom] = {};
  if (UtilVfyOS6NativeFileSpec(system.c_str(), name.c_str(), library, file, member, 1, 1) != 0)
    return std::nullopt;
  return MemberNameParts{nameOf(library), nameOf(file), nameOf(member)};
}

std::uint16_t checkMember(const std::string& system, const std::string& name, std::uint16_t kind,
                          std::uint16_t access, CHKOUT& answer) {
  const ObjectTypeKey key{kind, access, 3, 1};
  answer = CHKOUT{};
  return VDECheckObject(system.c_str(), name.c_str(), &key, &answer, kCheckFlags);
}

bool withoutSequenceNumbers(const CHKOUT& answer) {
  return (answer.checkFlags & kNamesValid) != 0 && (answer.attributes & kSequenceNumbers) == 0;
}

std::optional<std::string> checkMessageInsert(std::uint16_t answer, const CheckedNames& names) {
  switch (answer) {
    case 287:
    case 32751:
      return names.system;
    case 288:
      return names.library;
    case 291:
    case 292:
    case 295:
    case 298:
      return names.file;
    case 303:
      return names.member;
    default:
      return std::nullopt;
  }
}

std::optional<CheckedMember> checkedMember(const std::string& system, const std::string& text) {
  const auto parts = splitMemberName(system, text);
  if (!parts) return std::nullopt;
  CheckedMember name{parts->library, parts->file, parts->member, {}};
  name.checkName =
      qualified(name.library == "*LIBL" ? "*ALLLIBL" : name.library, name.file, name.member);
  return name;
}

std::optional<std::string> refusalInsert(std::uint16_t answer, const std::string& system,
                                         const CheckedMember& name) {
  // 298 (another job holds the member) does not refuse it.
  if (answer == kReadOnlyMember) return std::nullopt;
  return checkMessageInsert(answer, {system, name.library, name.file, name.checkName});
}

std::optional<std::string> foundName(const CHKOUT& result) {
  if ((result.checkFlags & kNamesValid) == 0) return std::nullopt;
  return qualified(nameOf(result.names[0]), nameOf(result.names[1]), nameOf(result.names[2]));
}

std::optional<int> checkHostMember(EditorHandle, LoadValues& values) {
  const auto name = checkedMember(values.system, values.workingName);
  if (!name) {
    AdePutMessage(0, values.workingName.c_str(), nullptr, kBadMemberName);
    return kEnded;
  }

  CHKOUT result{};
  std::uint16_t access = values.browse ? kBrowseAccess : kEditAccess;
  std::uint16_t answer =
      checkMember(values.system, name->checkName, kCheckMemberKind, access, result);
  if (!values.browse && (answer == kOnlyReading[0] || answer == kOnlyReading[1])) {
    // The user may not change the member: it may still be read.
    access = kBrowseAccess;
    answer = checkMember(values.system, name->checkName, kCheckMemberKind, access, result);
    if (answer == 0) values.browse = true;
  }
  if (answer == kMayBeCreated && !values.browse) {
    answer = checkMember(values.system, name->checkName, kCheckCreateKind, access, result);
    if (answer != kMayBeCreated) {
      AdePutMessage(0, name->library.c_str(), nullptr, answer);
      return kEnded;
    }
    values.downloadWanted = false;
  } else if (const auto insert = refusalInsert(answer, values.system, *name)) {
    // Browsing included: a member that does not exist (295) cannot be shown.
    AdePutMessage(0, insert->c_str(), nullptr, answer);
    return kEnded;
  } else if (answer == kReadOnlyMember) {
    // Another job holds the member: the user is told, and the load goes on.
    AdePutMessage(0, name->file.c_str(), nullptr, answer);
    values.heldElsewhere = true;
  }

  if (const auto found = foundName(result)) {
    values.workingName = *found;
    if ((result.checkFlags & kOnlyRead) != 0) values.browse = values.forcedBrowse = true;
    if (withoutSequenceNumbers(result)) values.seqNum = false;
  }
  return std::nullopt;
}

}  // namespace merl::extension
