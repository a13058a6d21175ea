#pragma once
// Local names of host members: the name GET builds from the member name, and its extension.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace merl::console {

// A name built by hostToLocalFileName: the directory, the base name, "." and the extension.
struct BuiltName {
  std::string name;
  std::size_t extensionAt = 0;  // where the extension appended to the base name begins
};

// The local name of the member named by the host text (LIB/FILE(MBR), or FILE(MBR) taken as
// typed), in `directory` (empty: the current directory; otherwise it ends with "/", and a
// directory longer than "/" is created first, one level, when missing). The base name is the
// member cut to 10 characters, or to 8 when a file of 10 cannot be created there; the extension
// follows from the source file. nullopt (the code 385) when the text has no "(", no member name
// or no ")".
std::optional<BuiltName> hostToLocalFileName(std::string_view hostText,
                                             const std::string& directory);

// The extension of a member of the host source file (QRPGSRC gives "RPG"; an unknown file
// "MBR"); the file's name is compared with each known name over that name's length.
std::string_view sourceFileExtension(std::string_view sourceFile);

// The extension, with its ".", for a member of the source type: "" for an empty type.
std::string sourceTypeExtension(std::string_view sourceType);

// The name with the extension that hostToLocalFileName appended replaced by the one of the
// source type; an empty type leaves it as it is.
std::string withSourceTypeExtension(const BuiltName& built, std::string_view sourceType);

// The directory a three-word GET builds its name in: MERLGETDIR of the process environment with
// one trailing ";" dropped and a "/" at its end (set but empty: "/"), or empty (the current
// directory) when it is not set.
std::string getDirectory();

// A directory typed by the user, ending with "/" or "\": the same with "/" at its end.
std::string asDirectory(std::string_view typed);

// Whether a typed local name stands for a directory (it ends with "/" or "\").
bool namesDirectory(std::string_view typed);

}  // namespace merl::console
