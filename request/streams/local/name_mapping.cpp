// AdeMapRemoteName and AdeMapLocalName: the workstation file name of a host source member and
// the host member of a workstation file, by the source-file table.

#include <cstring>
#include <string>
#include <string_view>

#include "common/request_protocol.h"
#include "request/export_frame.h"
#include "request/ktxcreq.h"

using merl::request::runExport;

namespace {

using merl::request::kAdeOk;

constexpr std::uint16_t kNameNotMapped = 385;
constexpr std::size_t kMemberChars = 8;     // of a workstation name's stem
constexpr std::size_t kExtensionChars = 3;  // of a workstation name's extension
constexpr std::size_t kHostNameChars = 10;  // of a host file or member name
constexpr std::size_t kLocalNameRoom = 13;  // MEMBER.EXT and its NUL
constexpr std::size_t kHostNameRoom = 32;   // *CURLIB/FILE(MEMBER) and its NUL
constexpr char kCurrentLibrary[] = "*CURLIB/";

struct SourceFileRow {
  std::string_view hostFile;
  std::string_view extension;
  bool toHost;  // whether the workstation-to-host direction has the row
};

// Searched from the first row in both directions; the first match wins.
constexpr SourceFileRow kSourceFiles[] = {
    {"QCLSRC", "CL", true},   {"QCSRC", "C", false},    {"QCMDSRC", "QCM", true},
    {"QDDSSRC", "DDS", true}, {"QRPGSRC", "RPG", true}, {"QLBLSRC", "CBL", true},
    {"QPLISRC", "PLI", true},
};

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

void deliver(const std::string& text, char* out, std::size_t room) {
  const std::size_t n = std::min(text.size(), room - 1);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

}  // namespace

std::uint16_t AdeMapRemoteName(const char*, const char* hostName, char* localName) {
  return runExport("AdeMapRemoteName", 385, 385, [&]() -> std::uint16_t {
    if (hostName == nullptr || localName == nullptr) return kNameNotMapped;
    const std::string_view name(hostName);
    const std::size_t slash = name.find('/');
    std::size_t fileStart = slash == std::string_view::npos ? 0 : slash + 1;
    while (fileStart < name.size() && name[fileStart] == ' ') ++fileStart;
    const std::size_t fileEnd = std::min(name.find_first_of(" (", fileStart), name.size());
    const std::string_view file = name.substr(fileStart, fileEnd - fileStart);

    const std::size_t open = name.find('(', fileEnd);
    if (open == std::string_view::npos) {
      deliver(std::string(file.substr(0, kMemberChars)), localName, kLocalNameRoom);
      return kAdeOk;
    }
    std::size_t memberStart = open + 1;
    while (memberStart < name.size() && name[memberStart] == ' ') ++memberStart;
    const std::size_t close = name.find(')', memberStart);
    if (memberStart == name.size() || close == std::string_view::npos || close == memberStart)
      return kNameNotMapped;
    std::string result(name.substr(memberStart, std::min(close - memberStart, kMemberChars)));

    std::string_view extension = file.substr(0, kExtensionChars);
    for (const SourceFileRow& row : kSourceFiles) {
      if (startsWith(file, row.hostFile)) {
        extension = row.extension;
        break;
      }
    }
    result += '.';
    result += extension;
    deliver(result, localName, kLocalNameRoom);
    return kAdeOk;
  });
}

std::uint16_t AdeMapLocalName(const char*, const char* path, char* hostName) {
  return runExport("AdeMapLocalName", 385, 385, [&]() -> std::uint16_t {
    if (path == nullptr || hostName == nullptr) return kNameNotMapped;
    std::string_view base(path);
    if (const std::size_t last = base.find_last_of("/\\:"); last != std::string_view::npos)
      base.remove_prefix(last + 1);
    const std::size_t dot = base.find('.');
    const std::string_view member = base.substr(0, dot);
    if (member.size() > kHostNameChars) return kNameNotMapped;
    std::string result = kCurrentLibrary;
    if (dot == std::string_view::npos) {
      result += member;
    } else {
      std::string_view file = base.substr(dot + 1);
      if (file.size() > kHostNameChars) return kNameNotMapped;
      for (const SourceFileRow& row : kSourceFiles) {
        if (row.toHost && startsWith(file, row.extension)) {
          file = row.hostFile;
          break;
        }
      }
      result += std::string(file) + "(" + std::string(member) + ")";
    }
    deliver(result, hostName, kHostNameRoom);
    return kAdeOk;
  });
}
