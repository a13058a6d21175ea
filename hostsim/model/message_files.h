#pragma once
// Message files of the simulated host: LIB/FILE holds message descriptions, each an identifier,
// a severity and three texts (first-level, second-level and a further text). QSYS/QCPFMSG is
// built in; any other message file is the data directory's libraries/LIB/FILE.msgf, one
// description a line:
//
//   ID SEVERITY|FIRST TEXT|SECOND TEXT|THIRD TEXT
//
// (texts may be left out from the right; blank lines and lines starting with '#' are skipped).
// QPJM/QPJMMSG, the project manager's, is built in too unless the data directory has that file.
// The file is read when a message is asked for, so a test may change it while the host runs.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace merl::hostsim {

struct MessageDescription {
  std::string id;
  std::uint32_t severity = 0;
  std::string first;
  std::string second;
  std::string third;
};

// The descriptions of the message file; nullopt when the file does not exist. `dataDir` empty:
// only the built-in file. Throws std::runtime_error for a line that makes no sense.
std::optional<std::vector<MessageDescription>> readMessageFile(const std::filesystem::path& dataDir,
                                                               std::string_view library,
                                                               std::string_view file);

}  // namespace merl::hostsim
