// The load's check of a host member.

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
constexpr std::uint32_t kCheckFlags = 1;
constexpr std::uint32_t kSequenceNumbers = 1u << 30;
constexpr std::uint16_t kNamesValid = 0x0800;
constexpr std::uint16_t kOnlyRead = 0x4000;
constexpr std::size_t kNameRoom = 11;

// What an answer of the check shows, and whether it ends the load.
enum class Shown { kNothing, kSystem, kLibrary, kFile, kQualifiedName };
struct Outcome {
  Shown shown = Shown::kNothing;
  bool ends = false;
};

Outcome outcomeOf(std::uint16_t answer) {
  switch (answer) {
    case 287:
    case 32751:
      return {Shown::kSystem, true};
    case 288:
      return {Shown::kLibrary, true};
    case 291:
    case 292:
    case 295:  // browsing: a member that does not exist cannot be shown
      return {Shown::kFile, true};
    case 298:
      return {Shown::kFile, false};
    case 303:
      return {Shown::kQualifiedName, true};
    default:
      return {};
  }
}

std::string qualified(const std::string& library, const std::string& file,
                      const std::string& member) {
  return library + "/" + file + "(" + member + ")";
}

// A name field of the check's answer: the host's text, which need not be terminated.
std::string nameOf(const char* field) { return std::string(field, strnlen(field, kNameRoom)); }

}  // namespace

std::optional<int> checkHostMember(EditorHandle, LoadValues& values) {
  char library[kNameRoom] = {}, file[kNameRoom] = {}, member[kNameRoom] = {};
  if (UtilVfyOS6NativeFileSpec(values.system.c_str(), values.workingName.c_str(), library, file,
                               member, 1, 1) != 0) {
    AdePutMessage(0, values.workingName.c_str(), nullptr, kBadMemberName);
    return kEnded;
  }
  const std::string lib = nameOf(library);
  const std::string name = qualified(lib == "*LIBL" ? "*ALLLIBL" : lib, nameOf(file), nameOf(member));

  ObjectTypeKey key{kMemberKind, values.browse ? kBrowseAccess : kEditAccess, 3, 1};
  CHKOUT result{};
  auto check = [&] {
    return VDECheckObject(values.system.c_str(), name.c_str(), &key, &result, kCheckFlags);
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
      AdePutMessage(0, lib.c_str(), nullptr, answer);
      return kEnded;
    }
    values.downloadWanted = false;
  } else {
    const Outcome outcome = outcomeOf(answer);
    const std::string fileName = nameOf(file);
    const char* shown = nullptr;
    switch (outcome.shown) {
      case Shown::kSystem: shown = values.system.c_str(); break;
      case Shown::kLibrary: shown = lib.c_str(); break;
      case Shown::kFile: shown = fileName.c_str(); break;
      case Shown::kQualifiedName: shown = name.c_str(); break;
      case Shown::kNothing: break;
    }
    if (shown) AdePutMessage(0, shown, nullptr, answer);
    if (outcome.ends) return kEnded;
  }

  if ((result.checkFlags & kNamesValid) != 0) {
    values.workingName =
        qualified(nameOf(result.names[0]), nameOf(result.names[1]), nameOf(result.names[2]));
    if ((result.checkFlags & kOnlyRead) != 0) values.browse = values.forcedBrowse = true;
    if ((result.attributes & kSequenceNumbers) == 0) values.seqNum = false;
  }
  return std::nullopt;
}

}  // namespace merl::extension
