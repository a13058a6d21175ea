// Small services several commands share.

#include "editor/document/document_helpers.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "editor/command_text.h"
#include "editor/document/document_info.h"
#include "editor/messages/settings_messages.h"
#include "platform/profile/named_profile.h"
#include "request/ktxcreq.h"
#include "utility/environment/util_env.h"

namespace merl::extension {

namespace {

constexpr char kTwoQuotes[] = "\"\"";
constexpr char kLastCounter[] = "Q9999999.";

// Creates the file exclusively; the descriptor, or -1 with errno.
int createExclusive(const std::string& name) {
  return ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

}  // namespace

std::uint16_t getPjmPart(const std::string& system, const std::string& part, char* member,
                         char* partInfo, int* readOnly) {
  const ADELIBIN request{265, 0xFC024000u, 0, "PJM", part.c_str()};
  std::uint32_t length = kPartInfoSize;
  PartInfoBuffer answer{0, partInfo, &length, 0};
  const std::uint16_t rc = VDELibPartInfo(system.c_str(), &request, &answer, 1) & 0xFFFF;
  if (rc != 0 && rc != 657 && rc != 658) return rc;
  if (rc == 657) *readOnly = 1;
  return VDELibGetPart(system.c_str(), *readOnly ? 0x40000000u : 0x80000000u, "PJM", part.c_str(),
                       member);
}

std::string tmpFilename(const char* extension, const char* directory) {
  std::string dir;
  if (directory) {
    dir = directory;
  } else {
    char buffer[PATH_MAX] = {};
    UtilGetTmpDir(buffer, sizeof buffer);
    dir = buffer;
  }
  if (!dir.empty() && dir.back() != '/' && dir.back() != '\\') dir += '/';
  std::string ext = extension ? extension : "";
  if (ext.empty() || ext.size() > 3) ext = "TMP";
  std::string counter = "Q0000000." + ext;
  for (;;) {
    if (counter == kLastCounter + ext) throw IException("tmpFilename: no more files");
    // Raise the seven-digit number by one, carrying leftwards.
    std::size_t digit = 7;
    for (; digit >= 1; --digit) {
      if (counter[digit] != '9') {
        ++counter[digit];
        break;
      }
      counter[digit] = '0';
    }
    if (digit == 0) throw IException("tmpFilename: unknown error");
    const std::string name = dir + counter;
    if (name.size() >= PATH_MAX) throw IException("tmpFilename: open failed");
    const int fd = createExclusive(name);
    if (fd >= 0) {
      ::close(fd);
      return name;
    }
    // Only a name that is taken leads to the next number; any other failure would repeat.
    if (errno != EEXIST) throw IException("tmpFilename: open failed");
  }
}

int checkLocalFileName(const std::string& name, int write, bool literal) {
  if (name == kTwoQuotes) return 0;
  if (name.empty() || name.size() >= PATH_MAX ||
      (!literal && name.find_first_of("*?") != std::string::npos))
    return -1;
  const int probe = createExclusive(name);
  if (probe >= 0) {
    ::close(probe);
    ::unlink(name.c_str());
    return 0;
  }
  const int fd = ::open(name.c_str(), (write ? O_WRONLY : O_RDONLY) | O_CLOEXEC);
  if (fd < 0) return -1;
  ::close(fd);
  return 1;
}

std::string fileDateText(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return "Not found";
  std::tm local{};
  ::localtime_r(&info.st_mtime, &local);
  char text[96];
  std::snprintf(text, sizeof text, " = %02d/%02d/%04d %02d:%02d:%02d %lld", local.tm_mon + 1,
                local.tm_mday, local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec,
                static_cast<long long>(info.st_size));
  return text;
}

int reloadLocalDocument(EditorHandle editor, const char* text) {
  const DocumentInfo* info = currentDocumentInfo(editor);
  if (info == nullptr || info->host()) return 0;
  return editorCommand(editor, "LXKDIT LOAD", std::string(afterFirstWord(text ? text : "")));
}

void saveEditorSetting(EditorHandle editor, NamedProfile& store, const std::string& name) {
  const auto value = editorParameter(editor, name);
  if (value && !value->empty()) {
    store.setText(name.c_str(), *value, kEditorSettings);
  } else if (store.containsKey(name.c_str(), kEditorSettings)) {
    store.removeKey(name.c_str(), kEditorSettings);
  }
}

std::string documentDisplayName(const DocumentInfo& info, bool quote) {
  std::string name = documentName(info);
  if (quote && !info.host() && !info.isPart() && name.find(' ') != std::string::npos)
    name = "\"" + name + "\"";
  return name;
}

}  // namespace merl::extension
