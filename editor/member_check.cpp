// The check of a host member before a command works on it.

#include "editor/member_check.h"

#include <cstring>
#include <string>

#include "platform/KTXUTL32/ktxutl32.h"
#include "request/ktxcreq.h"

namespace merl::extension {

namespace {

constexpr int kEnded = -6;
constexpr std::uint16_t kBadMemberName = 257;
constexpr std::uint16_t kMemberKind = 2;
constexpr std::uint16_t kCreateKind = 5;
constexpr std::uint16_t kEditAccess = 12;
constexpr std::uint16_t kBrowseAccess = 2;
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

std::optional<CheckedMember> checkedMember(const std::string& system, const std::string& text) {
  char library[kNameRoom] = {}, file[kNameRoom] = {}, member[kNameRoom] = {};
  if (UtilVfyOS6NativeFileSpec(system.c_str(), text.c_str(), library, file, member, 1, 1) != 0)
    return std::nullopt;
  CheckedMember name{nameOf(library), nameOf(file), nameOf(member), {}};
  name.checkName =
      qualified(name.library == "*LIBL" ? "*ALLLIBL" : name.library, name.file, name.member);
  return name;
}

std::optional<std::string> refusalInsert(std::uint16_t answer, const std::string& system,
                                         const CheckedMember& name) {
  switch (answer) {
    case 287:
    case 32751:
      return system;
    case 288:
      return name.library;
    case 291:
    case 292:
    case 295:
      return name.file;
    case 303:
      return name.checkName;
    default:
      return std::nullopt;
  }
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

  ObjectTypeKey key{kMemberKind, values.browse ? kBrowseAccess : kEditAccess, 3, 1};
  CHKOUT result{};
  auto check = [&] {
    return VDECheckObject(values.system.c_str(), name->checkName.c_str(), &key, &result,
                          kCheckFlags);
  };
  std::uint16_t answer = check();
  if (!values.browse &&
      (answer == kOnlyReading[0] || answer == kOnlyReading[1])) {
    // The user may not change the member: it may still be read.
    key.access = kBrowseAccess;
    answer = check();
    if (answer == 0) values.browse = true;
  }
  if (answer == kMayBeCreated && !values.browse) {
    key.checkKind = kCreateKind;
    answer = check();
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
    AdePutMessage(0, name->file.c_str(), nullptr, answer);
  }

  if (const auto found = foundName(result)) {
    values.workingName = *found;
    if ((result.checkFlags & kOnlyRead) != 0) values.browse = values.forcedBrowse = true;
    if ((result.attributes & kSequenceNumbers) == 0) values.seqNum = false;
  }
  return std::nullopt;
}

}  // namespace merl::extension
