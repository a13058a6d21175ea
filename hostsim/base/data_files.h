#pragma once
// The small text files of the simulated host's data directory: settings files of one keyword and
// its value a line, and whole files written so that a reader never sees half of one.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace merl::hostsim {

// Each non-empty line that is not a comment ('#' first), as a keyword and the rest of the line
// with outer blanks removed. Throws std::runtime_error when the file cannot be read.
std::vector<std::pair<std::string, std::string>> readSettings(const std::filesystem::path& file);

// The number a setting's value holds, at most `max`; throws std::runtime_error naming the file.
unsigned long settingNumber(const std::string& value, const std::filesystem::path& file,
                            unsigned long max);

// Writes the file through a temporary file beside it and a rename. With `modified` (seconds since
// the epoch) the file's modification time is set to it. Throws std::runtime_error or
// std::filesystem::filesystem_error when the file cannot be written.
void writeAtomically(const std::filesystem::path& file, const std::string& content,
                     std::optional<std::int64_t> modified = std::nullopt);
// The same with the content that `write` writes to the stream it is given, for a file too large
// to build in memory first.
void writeAtomically(const std::filesystem::path& file,
                     const std::function<void(std::ostream&)>& write,
                     std::optional<std::int64_t> modified = std::nullopt);

// Sets the modification time of a file; throws std::runtime_error when it cannot.
void setModifiedSeconds(const std::filesystem::path& file, std::int64_t seconds);

// The modification time of a file in seconds since the epoch.
std::int64_t modifiedSeconds(const std::filesystem::path& file);

}  // namespace merl::hostsim
