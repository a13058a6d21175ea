#include "tools/console/transfer/local_names.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>

#include "platform/text/ascii_case.h"

namespace merl::console {
namespace {

struct SourceFileExtension {
  std::string_view file;
  std::string_view extension;
};

constexpr std::array<SourceFileExtension, 13> kSourceFiles{{
    {"QCLSRC", "CL"},
    {"QCLLESRC", "ICL"},
    {"QCLPSRC", "CLP"},
    {"QCSRC", "C"},
    {"QCLESRC", "C"},
    {"QCMDSRC", "CMD600"},
    {"QDDSSRC", "DDS"},
    {"QRPGSRC", "RPG"},
    {"QRPGLESRC", "IRP"},
    {"QRPTSRC", "RPT"},
    {"QLBLSRC", "CBL"},
    {"QCBLLESRC", "ICB"},
    {"QPLISRC", "PLI"},
}};
constexpr std::string_view kOtherSourceFile = "MBR";

struct TypeExtension {
  std::string_view type;
  std::string_view extension;
};

constexpr std::array<TypeExtension, 28> kTypeExtensions{{
    {"RPG", ".RPG"},        {"SQLRPG", ".RPG"}, {"RPT", ".RPG"},      {"RPGLE", ".IRP"},
    {"SQLRPGLE", ".IRP"},   {"CBL", ".CBL"},    {"SQLCBL", ".CBL"},   {"DRUXCBL", ".CBL"},
    {"DRUXSQLCBL", ".CBL"}, {"CBLLE", ".ICB"},  {"SQLCBLLE", ".ICB"}, {"DRUXCBLLE", ".ICB"},
    {"CMD", ".CMD600"},     {"CLP", ".CLP"},    {"CL", ".CLP"},       {"CLLE", ".CLP"},
    {"BLDOPT", ".CLP"},     {"C", ".C"},        {"CLE", ".C"},        {"SQLC", ".C"},
    {"SQLCLE", ".C"},       {"DSPF", ".DSPF"},  {"PRTF", ".PRTF"},    {"PF", ".PF"},
    {"LF", ".LF"},          {"ICFF", ".ICFF"},  {"H", ".H"},          {"", ""},
}};

constexpr std::size_t kMemberNameLength = 10;
constexpr std::size_t kShortMemberNameLength = 8;

std::size_t skipBlanks(std::string_view text, std::size_t at) {
  while (at < text.size() && text[at] == ' ') ++at;
  return at;
}

// Whether a file of that name can be made in the directory: it is created as a new, empty file
// and removed again. A file that already has the name passes and is left alone.
bool nameCanBeCreated(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return errno == EEXIST;
  ::close(fd);
  ::unlink(path.c_str());
  return true;
}

}  // namespace

std::string_view sourceFileExtension(std::string_view sourceFile) {
  for (const SourceFileExtension& known : kSourceFiles)
    if (sourceFile.starts_with(known.file)) return known.extension;
  return kOtherSourceFile;
}

std::string sourceTypeExtension(std::string_view sourceType) {
  for (const TypeExtension& known : kTypeExtensions)
    if (sourceType == known.type) return std::string(known.extension);
  return "." + std::string(sourceType);
}

std::string withSourceTypeExtension(const BuiltName& built, std::string_view sourceType) {
  if (sourceType.empty()) return built.name;
  // Only the extension that was appended is replaced: a "." in the directory is not touched.
  return built.name.substr(0, built.extensionAt - 1) + sourceTypeExtension(sourceType);
}

std::optional<BuiltName> hostToLocalFileName(std::string_view hostText,
                                             const std::string& directory) {
  if (directory.size() > 1) (void)::mkdir(directory.c_str(), 0777);

  // Upper-cased when the text names a library; a text without "/" is taken as typed.
  const std::string upper = upperCased(std::string(hostText));
  const std::size_t slash = upper.find('/');
  const std::string_view text =
      slash == std::string::npos ? hostText : std::string_view(upper).substr(slash + 1);

  const std::size_t fileAt = skipBlanks(text, 0);
  std::size_t fileEnd = text.find_first_of("( ", fileAt);
  if (fileEnd == std::string_view::npos) fileEnd = text.size();
  const std::string_view sourceFile = text.substr(fileAt, fileEnd - fileAt);
  const std::size_t open = text.find('(', fileEnd);
  if (open == std::string_view::npos) return std::nullopt;
  const std::size_t memberAt = skipBlanks(text, open + 1);
  if (memberAt == text.size()) return std::nullopt;
  const std::size_t close = text.find(')', memberAt);
  if (close == std::string_view::npos) return std::nullopt;

  std::string base(text.substr(memberAt, std::min(close - memberAt, kMemberNameLength)));
  if (!nameCanBeCreated(directory + base) && base.size() > kShortMemberNameLength)
    base.resize(kShortMemberNameLength);

  BuiltName built;
  built.name = directory + base + ".";
  built.extensionAt = built.name.size();
  built.name += sourceFileExtension(sourceFile);
  return built;
}

std::string getDirectory() {
  const char* value = std::getenv("MERLGETDIR");
  if (value == nullptr) return {};
  std::string directory(value);
  if (!directory.empty() && directory.back() == ';') directory.pop_back();
  return asDirectory(directory);
}

bool namesDirectory(std::string_view typed) {
  return !typed.empty() && (typed.back() == '/' || typed.back() == '\\');
}

std::string asDirectory(std::string_view typed) {
  std::string directory(typed);
  if (!directory.empty() && directory.back() == '\\') directory.pop_back();
  if (directory.empty() || directory.back() != '/') directory += '/';
  return directory;
}

}  // namespace merl::console
