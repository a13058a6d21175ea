// The parts of the host's project manager: their records split into fields (AdeLibGetPJMInfo),
// their information (AdeLibPartInfo), their resolution to the member that holds them with a
// check-out first (AdeLibGetPart), the record of a change (AdeLibChgPartInfo) and the two
// exports that only check their arguments; each with its daemon-path variant.

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/request_protocol.h"
#include "outside/ktxcvfyn/ktxcvfyn.h"
#include "platform/resource/resource_library.h"
#include "platform/ui/logon_prompt.h"
#include "platform/ui/message_box.h"
#include "platform/ui/window.h"
#include "registry/active_entry.h"
#include "request/export_frame.h"
#include "request/ktxcreq.h"
#include "request/services/daemon/daemon_path.h"
#include "request/services/host_commands/host_command.h"
#include "request/services/project/project_parts.h"
#include "request/streams/transport/adecb.h"

namespace merl::request {

namespace {

constexpr std::uint32_t kCheckOut = 0x80000000;
constexpr std::uint32_t kResolveOnly = 0x40000000;
constexpr std::uint32_t kSessionNoWait = 0x01;
constexpr std::uint32_t kPartInfoRequest = kPartInfoKind | 0x08;  // NUL separators
constexpr std::uint32_t kPartInfoMask = 0x44024000;  // group, access key, library, source file
constexpr std::uint32_t kAccessKeyBit = 0x04000000;
constexpr std::uint32_t kStreamOptions = 0x50000081;
constexpr std::uint32_t kPromptedOptions = 0x50001181;
constexpr std::uint32_t kLockOptions = 0x8001;
constexpr std::uint8_t kCommandOpcode = 16;
constexpr std::size_t kPartInfoRoom = 256;
constexpr std::uint16_t kRecordRoom = 512;
constexpr std::size_t kAccessKeyLength = 10;
constexpr std::size_t kGroupLength = 32;

constexpr std::uint16_t kNoFlag = 129;
constexpr std::uint16_t kUnknownServerType = 640;
constexpr std::uint16_t kPartNotListed = 651;
constexpr std::uint16_t kPartNotRead = 652;
constexpr std::uint16_t kCheckedOutElsewhere = 657;
constexpr std::uint16_t kCheckedOutHere = 658;
constexpr std::uint16_t kCheckOutCallFailed = 659;
constexpr std::uint16_t kCheckOutEndFailed = 660;
constexpr std::uint16_t kLockHeld = 286;
constexpr std::uint16_t kChangeFailedText = 1108;
constexpr unsigned long kChangeFailedHelp = 44108;
constexpr char kResourceLibrary[] = "KTXCCRES";
constexpr std::string_view kCheckedOut = "PJM1672";
constexpr std::string_view kCheckedOutAlready = "PJM1664";

// ---- Splitting a decoded record ----

struct Slot {
  std::uint32_t bit;
  int index;  // into PartInfoFields::field; kGroupCode for the group's 3-character field
};
constexpr int kGroupCode = -1;
struct ListKind {
  std::uint32_t flag;
  std::vector<Slot> slots;  // in record order
};

const std::vector<ListKind>& listKinds() {
  static const std::vector<ListKind> kinds = [] {
    auto numbered = [](std::initializer_list<std::uint32_t> bits) {
      std::vector<Slot> slots;
      for (std::uint32_t bit : bits) slots.push_back({bit, static_cast<int>(slots.size())});
      return slots;
    };
    return std::vector<ListKind>{
        {kProjectListKind, {{0x80000000, 0}, {0x00002000, 1}}},
        {kGroupListKind,
         {{0x80000000, 0},
          {0x40000000, 1},
          {0x02000000, 2},
          {0x01000000, 3},
          {0x00800000, kGroupCode},
          {0x00020000, 5},
          {0x00002000, 6}}},
        {kPartListKind,
         numbered({0x80000000, 0x40000000, 0x20000000, 0x10000000, 0x08000000, 0x04000000,
                   0x01000000, 0x00400000, 0x00200000, 0x00100000, 0x00080000, 0x00040000,
                   0x00020000, 0x00010000, 0x00008000, 0x00004000, 0x00002000})},
        {kPartInfoKind,
         numbered({0x80000000, 0x40000000, 0x20000000, 0x10000000, 0x08000000, 0x04000000,
                   0x00020000, 0x00004000})},
    };
  }();
  return kinds;
}

// ---- Part texts and names ----

struct PartNames {
  char project[33];
  char group[33];
  char type[11];
  char part[11];
};

std::uint16_t splitPartNames(const char* server, const char* text, PartNames* names) {
  switch (ParseOS6PartSpec(server, text, names->project, names->group, names->type, names->part)) {
    case 0:
      return kAdeOk;
    case 1:
      return kNoFlag;
    case 2:
      return 642;
    case 3:
      return 646;
    case 4:
      return 648;
    case 5:
      return 649;
    default:
      return kAdeTransportFailed;
  }
}

// A text without its blanks at both ends; at most `limit` characters of it are looked at.
std::string stripped(const char* text, std::size_t limit = std::string::npos) {
  std::string value(text, ::strnlen(text, limit));
  StripBlanks(value.data());
  return value.c_str();
}

// Whether `text` may stand in a host command: 1 to 10 name characters.
bool isHostName(const std::string& text) {
  return VfyOS6Name(nullptr, text.c_str(), 2, nullptr) == 0;
}

// ---- The variants ----

struct PartVariant {
  bool daemon;
  decltype(&AdeOpenList2) openList;
  decltype(&AdeOpen) open;
  decltype(&AdeRead) read;
  decltype(&AdeClose) close;
  decltype(&AdeExecute) execute;
  decltype(&AdeLock) lock;
};
const PartVariant kAdeParts{false, AdeOpenList2, AdeOpen, AdeRead, AdeClose, AdeExecute, AdeLock};
const PartVariant kVdeParts{true, VDEOpenList2, VDEOpen, VDERead, VDEClose, VDEExecute, VDELock};

// The host user of the server's connection record, as the variant compares it: the classic variant
// takes it as stored; the daemon path removes its blanks in the shared table first.
struct HostUser {
  bool active = false;
  std::string serial;
};
HostUser hostUserOf(const PartVariant& variant, const char* server) {
  HostUser user;
  if (!variant.daemon) {
    if (const auto entry = registry::activeEntryCopy(server)) {
      user.active = true;
      user.serial.assign(entry->xcb.hostSerial,
                         ::strnlen(entry->xcb.hostSerial, sizeof entry->xcb.hostSerial));
    }
    return user;
  }
  user.active = registry::withActiveEntry(server, [&](ActTabEntry& entry) {
    char* serial = entry.xcb.hostSerial;
    serial[sizeof entry.xcb.hostSerial - 1] = '\0';
    StripBlanks(serial);
    user.serial = serial;
  });
  return user;
}

// Runs `command` as a command stream; while the open gives 0 or 576 its records are read (room
// 512) and handed to `record`, until a read ends (260 counts as 0) or `record` returns false.
struct StreamResult {
  std::uint16_t open;
  std::uint16_t read = kAdeOk;
};
StreamResult runCommandStream(const PartVariant& variant, const char* server,
                              const std::string& command,
                              const std::function<bool(const char* record)>& record) {
  // The open writes the host's echo of the command over it.
  std::vector<char> text(command.begin(), command.end());
  text.push_back('\0');
  ADECB* stream = nullptr;
  StreamResult result{variant.open(server, kCommandOpcode, kStreamOptions, text.data(), &stream)};
  if (result.open == kAdeOk || result.open == kAdeCommandMessages) {
    for (;;) {
      char buffer[kRecordRoom + 1] = {};
      std::uint16_t n = 0;
      const std::uint16_t rc = variant.read(stream, buffer, kRecordRoom, &n);
      if (rc != kAdeOk) {
        result.read = rc == kAdeEndOfData ? std::uint16_t{kAdeOk} : rc;
        break;
      }
      if (!record(buffer)) break;
    }
  }
  if (stream != nullptr) variant.close(stream);
  return result;
}

// ---- Part information ----

std::uint16_t partInfo(const PartVariant& variant, const char* server, const ADELIBIN* in,
                       PartInfoBuffer* out, std::uint32_t checkOut) {
  if (server == nullptr || in == nullptr || in->serverType == nullptr ||
      in->listSpec == nullptr || out == nullptr || out->buffer == nullptr ||
      out->length == nullptr)
    return kAdeTransportFailed;
  PartNames names{};
  if (const std::uint16_t rc = splitPartNames(server, in->listSpec, &names); rc != kAdeOk) return rc;
  if (!(in->flags & (kPartInfoKind | kPartListKind))) return kNoFlag;

  ADECB* stream = nullptr;
  std::uint16_t rc = variant.openList(server, in, &stream);
  std::uint16_t decoded = 0;
  const std::uint32_t hostMask = stream != nullptr ? stream->partSelector : 0;
  if (rc == kAdeOk) {
    out->truncated = 0;
    rc = variant.read(stream, out->buffer, static_cast<std::uint16_t>(*out->length), &decoded);
    if (rc == kAdeOk) {
      *out->length = decoded;
    } else if (rc == kAdeRecordCut) {
      out->truncated = 1;
    } else {
      rc = kPartNotRead;
    }
  }
  if (stream != nullptr) variant.close(stream);
  if (rc == kAdeListOpened) return kPartNotListed;
  if (rc != kAdeOk || !checkOut || !(hostMask & kAccessKeyBit)) return rc;

  PartInfoFields fields{};
  splitPartFields(in->flags, hostMask, out->buffer, decoded, &fields);
  const char* group = fields.field[1];
  const char* key = fields.field[5];
  // An absent, empty or blank access key: the part is not checked out.
  if (key == nullptr || key[0] == '\0' || key[0] == ' ') return kAdeOk;
  const HostUser user = hostUserOf(variant, server);
  if (!user.active) return variant.daemon ? kAdeOk : kAdeNotActive;
  if (variant.daemon && user.serial.empty()) return kAdeNotActive;
  if (stripped(key, kAccessKeyLength) != user.serial) return kCheckedOutElsewhere;
  const std::string recordGroup = group != nullptr ? stripped(group, kGroupLength) : std::string();
  return ::strcasecmp(recordGroup.c_str(), names.group) == 0 ? kCheckedOutHere
                                                             : kCheckedOutElsewhere;
}

// ---- Check-out and resolution ----

// The checks that every part service makes first: 133, 640, 7, or 0.
std::uint16_t checkServerType(const char* server, const char* serverType) {
  if (::strcasecmp(serverType, "PJM") != 0) return kUnknownServerType;
  return server[0] == '\0' ? kAdeNotAvailable : kAdeOk;
}

// "PARM( 'a' 'b' ...)" of the values.
std::string quotedParameters(const std::vector<std::string>& values) {
  std::string text = "PARM(";
  for (const std::string& value : values) text += " '" + value + "'";
  return text + ")";
}

std::uint16_t checkOutPart(const PartVariant& variant, const char* server, const PartNames& names,
                           const PartInfoFields& info) {
  const HostUser user = hostUserOf(variant, server);
  if (!user.active || (variant.daemon && user.serial.empty())) return kAdeNotActive;
  // Every name pasted between quotes must be a name: the part's own came from the part text.
  const std::string key = info.field[5] != nullptr ? stripped(info.field[5]) : std::string();
  const std::string library = info.field[6] != nullptr ? stripped(info.field[6]) : std::string();
  if (!isHostName(user.serial) || !(key.empty() || isHostName(key)) || !isHostName(library))
    return kAdeTransportFailed;
  const std::vector<std::string> part{names.project, names.group, names.type, names.part,
                                      user.serial};
  auto passOver = [](const char*) { return true; };

  StreamResult run =
      runCommandStream(variant, server, "CALL KTXCCOEN " + quotedParameters(part), passOver);
  if (run.open != kAdeOk) return kCheckOutCallFailed;
  if (run.read != kAdeOk) return run.read;

  bool checkedOut = false;
  bool furtherMessages = false;
  run = runCommandStream(variant, server,
                         std::string("CHKOUTPART PRJ(") + names.project + ") GRP(" + names.group +
                             ") TYPE(" + names.type + ") PART(" + names.part + ") PRMCODE(*GRP)",
                         [&](const char* record) {
                           const char* lineFeed = std::strchr(record, '\n');
                           if (lineFeed == nullptr) return true;
                           const std::string_view id(record, lineFeed - record);
                           if (id == kCheckedOut || id == kCheckedOutAlready) {
                             checkedOut = true;
                             return false;
                           }
                           furtherMessages = true;
                           return true;
                         });
  if (!checkedOut) {
    if (run.read != kAdeOk) return run.read;
    if (run.open != kAdeOk) return furtherMessages ? kPartNotRead : run.open;
  }

  std::vector<std::string> end = part;
  end.push_back(key);
  end.push_back(library);
  run = runCommandStream(variant, server, "CALL KTXCCOEX " + quotedParameters(end), passOver);
  if (run.open != kAdeOk) return kCheckOutEndFailed;
  return run.read;
}

std::uint16_t getPart(const PartVariant& variant, const char* server, std::uint32_t flags,
                      const char* serverType, const char* partText, char* out) {
  if (server == nullptr || serverType == nullptr || partText == nullptr || out == nullptr)
    return kAdeTransportFailed;
  if (const std::uint16_t rc = checkServerType(server, serverType); rc != kAdeOk) return rc;
  if (!(flags & (kCheckOut | kResolveOnly))) return kNoFlag;
  PartNames names{};
  if (const std::uint16_t rc = splitPartNames(server, partText, &names); rc != kAdeOk) return rc;

  char record[kPartInfoRoom];
  std::uint32_t length = 0;
  PartInfoBuffer info{0, record, &length, 0};
  const ADELIBIN request{kPartInfoRequest | (flags & kSessionNoWait), kPartInfoMask, 0,
                         serverType, partText};
  auto readInfo = [&](std::uint32_t checkOut) {
    length = sizeof record;
    return partInfo(variant, server, &request, &info, checkOut);
  };
  const bool checkOut = (flags & kCheckOut) != 0;
  std::uint16_t rc = readInfo(checkOut ? 1 : 0);
  const bool here = rc == kCheckedOutHere;
  if (here) rc = kAdeOk;
  if (rc != kAdeOk) return rc;
  PartInfoFields fields{};
  splitPartFields(request.flags, kPartInfoMask, record, length, &fields);
  if (checkOut && !here) {
    if (rc = checkOutPart(variant, server, names, fields); rc != kAdeOk) return rc;
    if (rc = readInfo(0); rc != kAdeOk) return rc;
    fields = {};
    splitPartFields(request.flags, kPartInfoMask, record, length, &fields);
  }

  // Each name at most 10 characters: "LIBRARY/SOURCEFILE(PART)" takes at most 34 bytes.
  const std::string library = fields.field[6] != nullptr ? stripped(fields.field[6]) : "";
  const std::string sourceFile = fields.field[7] != nullptr ? stripped(fields.field[7]) : "";
  if (!isHostName(library) || !isHostName(sourceFile)) return kAdeTransportFailed;
  const std::string member = library + "/" + sourceFile + "(" + names.part + ")";
  std::memcpy(out, member.c_str(), member.size() + 1);
  return kAdeOk;
}

// ---- Recording a change ----

// Tells the user that the change of the part was not recorded (text 1108 over the desktop).
void showChangeFailed(const char* partText) {
  static ui::DesktopWindow desktop;
  ui::MessageBox box;
  box.textId = kChangeFailedText;
  box.text = loadResourceString(kResourceLibrary, kChangeFailedText).value_or("");
  if (const std::size_t at = box.text.find("%1"); at != std::string::npos)
    box.text.replace(at, 2, partText);
  box.icon = ui::MessageBox::Icon::kError;
  box.owner = &desktop;
  box.helpId = kChangeFailedHelp;
  try {
    ui::logonPrompt()->message(box);
  } catch (...) {
    // A box that could not be shown changes nothing: the prompted command follows.
  }
}

std::uint16_t changePartInfo(const PartVariant& variant, const char* server, const char* serverType,
                             const char* partText, const char* member, MemberStamp* lockArea) {
  if (server == nullptr || serverType == nullptr || partText == nullptr || member == nullptr ||
      lockArea == nullptr)
    return kAdeTransportFailed;
  if (const std::uint16_t rc = checkServerType(server, serverType); rc != kAdeOk) return rc;
  PartNames names{};
  if (const std::uint16_t rc = splitPartNames(server, partText, &names); rc != kAdeOk) return rc;

  const std::string command = std::string("CHGPARTINF PRJ(") + names.project + ") GRP(" +
                              names.group + ") TYPE(" + names.type + ") PART(" + names.part + ") ";
  bool messages = false;
  const StreamResult run = runCommandStream(variant, server, command, [&](const char* record) {
    if (std::strchr(record, '\n') != nullptr) messages = true;
    return true;
  });
  std::uint16_t rc = run.open == kAdeOk && run.read != kAdeOk ? run.read : run.open;
  if (rc != kAdeOk && messages) {
    showChangeFailed(partText);
    int logged = 0;
    rc = variant.execute(server, ("?" + command).c_str(), nullptr, kPromptedOptions, nullptr,
                         nullptr, &logged);
  }
  if (rc != kAdeOk) return rc;
  const std::uint8_t kept = lockArea->bytes[1];
  rc = variant.lock(server, member, kLockOptions, lockArea);
  lockArea->bytes[1] = kept;
  return rc == kLockHeld ? std::uint16_t{kAdeOk} : rc;
}

}  // namespace

std::size_t splitPartFields(std::uint32_t listFlags, std::uint32_t mask, char* record,
                            std::size_t size, PartInfoFields* out) {
  const ListKind* kind = nullptr;
  for (const ListKind& k : listKinds()) {
    if (listFlags & k.flag) {
      kind = &k;
      break;
    }
  }
  if (kind == nullptr) return 0;
  std::size_t at = 0;
  for (const Slot& slot : kind->slots) {
    if (!(mask & slot.bit)) continue;
    const std::size_t n = ::strnlen(record + at, size - at);
    if (n == size - at) break;  // no NUL: the record holds no more fields
    if (slot.index == kGroupCode) {
      std::memcpy(out->groupCode, record + at, std::min<std::size_t>(n, 3));
      out->groupCode[std::min<std::size_t>(n, 3)] = '\0';
    } else {
      out->field[slot.index] = record + at;
    }
    at += n + 1;
  }
  return at;
}

}  // namespace merl::request

using namespace merl::request;

uint32_t AdeLibGetPJMInfo(uint32_t listFlags, uint32_t mask, char* record, PartInfoFields* out) {
  return runExport("AdeLibGetPJMInfo", 0, 0, [&]() -> uint32_t {
    if (record == nullptr || out == nullptr) return 0;
    // The caller's record holds a field for each bit: it is walked as far as they go.
    return static_cast<uint32_t>(
        splitPartFields(listFlags, mask, record, static_cast<std::size_t>(-1), out));
  });
}

uint16_t AdeLibPartInfo(const char* server, const ADELIBIN* in, PartInfoBuffer* out,
                        uint32_t checkOut) {
  return runExport("AdeLibPartInfo", kExportFailed, kExportNoMemory, [&]() -> std::uint16_t {
    return partInfo(kAdeParts, server, in, out, checkOut);
  });
}

uint16_t VDELibPartInfo(const char* server, const ADELIBIN* in, PartInfoBuffer* out,
                        uint32_t checkOut) {
  return runPairExport(
      "VDELibPartInfo", kExportFailed, kExportNoMemory, server,
      [&]() -> std::uint16_t { return AdeLibPartInfo(server, in, out, checkOut); },
      [&]() -> std::uint16_t { return partInfo(kVdeParts, server, in, out, checkOut); });
}

uint16_t AdeLibGetPart(const char* server, uint32_t flags, const char* serverType,
                       const char* partText, char* out) {
  return runExport("AdeLibGetPart", kExportFailed, kExportNoMemory, [&]() -> std::uint16_t {
    return getPart(kAdeParts, server, flags, serverType, partText, out);
  });
}

uint16_t VDELibGetPart(const char* server, uint32_t flags, const char* serverType,
                       const char* partText, char* out) {
  return runPairExport(
      "VDELibGetPart", kExportFailed, kExportNoMemory, server,
      [&]() -> std::uint16_t { return AdeLibGetPart(server, flags, serverType, partText, out); },
      [&]() -> std::uint16_t {
        return getPart(kVdeParts, server, flags, serverType, partText, out);
      });
}

uint16_t AdeLibChgPartInfo(const char* server, const char* serverType, const char* partText,
                           const char* member, MemberStamp* lockArea) {
  return runExport("AdeLibChgPartInfo", kExportFailed, kExportNoMemory, [&]() -> std::uint16_t {
    return changePartInfo(kAdeParts, server, serverType, partText, member, lockArea);
  });
}

uint16_t VDELibChgPartInfo(const char* server, const char* serverType, const char* partText,
                           const char* member, MemberStamp* lockArea) {
  return runPairExport(
      "VDELibChgPartInfo", kExportFailed, kExportNoMemory, server,
      [&]() -> std::uint16_t {
        return AdeLibChgPartInfo(server, serverType, partText, member, lockArea);
      },
      [&]() -> std::uint16_t {
        VDEInit(server, 0);
        return changePartInfo(kVdeParts, server, serverType, partText, member, lockArea);
      });
}

uint16_t AdeLibCheckInPart(const char* a, const char* b, const char* c, const char* d) {
  return runExport("AdeLibCheckInPart", kExportFailed, kExportNoMemory, [&]() -> std::uint16_t {
    return a == nullptr || b == nullptr || c == nullptr || d == nullptr ? kAdeTransportFailed
                                                                         : kAdeNotAvailable;
  });
}

uint16_t AdeLibDelExptdPart(const char* a, const char* b, const char* c) {
  return runExport("AdeLibDelExptdPart", kExportFailed, kExportNoMemory, [&]() -> std::uint16_t {
    return a == nullptr || b == nullptr || c == nullptr ? kAdeTransportFailed : kAdeOk;
  });
}
