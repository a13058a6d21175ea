#include "hostsim/model/message_files.h"

#include <fstream>
#include <stdexcept>

#include "hostsim/base/parse_number.h"

namespace merl::hostsim {

namespace {

const std::vector<MessageDescription>& builtInMessages() {
  static const std::vector<MessageDescription> messages = {
      {"CPF2105", 40, "Object &1 in &2 type *&3 not found.",
       "Cause . . . . . :   The object was not found in the library.",
       "Recovery  . . . :   Correct the object name and try the request again."},
      {"CPF9801", 40, "Object &2 in library &3 not found.",
       "Cause . . . . . :   The object was not found.",
       "Recovery  . . . :   Check the name of the object and of its library."},
      {"CPF9810", 40, "Library &1 not found.", "Cause . . . . . :   The library does not exist.",
       "Recovery  . . . :   Correct the library name."},
      {"CPF9812", 40, "File &1 in library &2 not found.",
       "Cause . . . . . :   The file does not exist in the library.",
       "Recovery  . . . :   Correct the file or library name."},
      {"CPF9898", 40, "&1.", "Cause . . . . . :   This message is used by application programs.",
       ""},
  };
  return messages;
}

// The project manager's messages, where the data directory has no file of its own for them.
const std::vector<MessageDescription>& projectManagerMessages() {
  static const std::vector<MessageDescription> messages = {
      {"PJX0003", 0, "Group &1 is marked.", "* marks a group that the project manager holds.", ""},
  };
  return messages;
}
constexpr std::string_view kProjectManagerLibrary = "QPJM";
constexpr std::string_view kProjectManagerFile = "QPJMMSG";

MessageDescription parseLine(const std::string& line, const std::filesystem::path& path) {
  auto fail = [&] {
    throw std::runtime_error(path.string() + ": line \"" + line + "\" not valid");
  };
  std::vector<std::string> parts;
  for (std::size_t from = 0;;) {
    const std::size_t bar = line.find('|', from);
    parts.push_back(line.substr(from, bar == std::string::npos ? std::string::npos : bar - from));
    if (bar == std::string::npos) break;
    from = bar + 1;
  }
  if (parts.size() > 4) fail();
  MessageDescription m;
  const std::string& head = parts[0];
  const std::size_t blank = head.find(' ');
  if (blank == 0 || blank == std::string::npos) fail();
  m.id = head.substr(0, blank);
  const auto severity = parseNumber(head.substr(blank + 1), 99);
  if (!severity) fail();
  m.severity = static_cast<std::uint32_t>(*severity);
  if (parts.size() > 1) m.first = parts[1];
  if (parts.size() > 2) m.second = parts[2];
  if (parts.size() > 3) m.third = parts[3];
  return m;
}

}  // namespace

std::optional<std::vector<MessageDescription>> readMessageFile(const std::filesystem::path& dataDir,
                                                               std::string_view library,
                                                               std::string_view file) {
  if (library == "QSYS" && file == "QCPFMSG") return builtInMessages();
  const bool projectManager = library == kProjectManagerLibrary && file == kProjectManagerFile;
  const auto path = dataDir / "libraries" / library / (std::string(file) + ".msgf");
  std::ifstream in;
  if (!dataDir.empty()) in.open(path);
  if (!in) return projectManager ? std::optional(projectManagerMessages()) : std::nullopt;
  std::vector<MessageDescription> messages;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    messages.push_back(parseLine(line, path));
  }
  return messages;
}

}  // namespace merl::hostsim
