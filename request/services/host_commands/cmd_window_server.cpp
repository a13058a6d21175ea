#include "request/services/host_commands/cmd_window_server.h"

#include <unistd.h>

#include <cstring>
#include <vector>

#include "platform/process/process_spawn.h"
#include "request/services/host_commands/temporary_file.h"

namespace {

constexpr int kAllWritten = 257;
constexpr char kNoTitle[] = " ";
constexpr char kEditor[] = "MERLEDIT";

// Starts the editor with the arguments, not waiting for it; *commandLine becomes the command
// line it is started with. True when it was started.
bool startEditor(const std::vector<std::string>& arguments, std::string* commandLine) {
  commandLine->clear();
  for (const std::string& argument : arguments)
    *commandLine += (commandLine->empty() ? "" : " ") + argument;
  return merl::spawnDetached(arguments, std::nullopt) == 0;
}

}  // namespace

CmdWindowServer::CmdWindowServer(const char* name, const char* title)
    : title(title != nullptr && title[0] != '\0' ? title : kNoTitle),
      name(name != nullptr ? name : "") {}

CmdWindowServer::~CmdWindowServer() {
  if (logFile != nullptr) std::fclose(logFile);
  // A file that no editor took (none was started, or its start failed) is nobody else's to
  // remove, and would pile up with every command.
  if (!logFileName.empty() && !fileTaken) ::unlink(logFileName.c_str());
}

int CmdWindowServer::logCmdWindow(const char* text, std::uint16_t noNewline, std::uint32_t) {
  if (logFile == nullptr) {
    std::string path;
    const int fd = merl::request::makeTemporaryFile("KTXCMD", &path);
    if (fd < 0) return 0;
    logFile = ::fdopen(fd, "w+");
    if (logFile == nullptr) {
      ::close(fd);
      return 0;
    }
    logFileName = path;
  }
  const std::size_t length = text != nullptr ? std::strlen(text) : 0;
  const bool written = length == 0 || std::fwrite(text, 1, length, logFile) == length;
  if (noNewline == 0) std::fputc('\n', logFile);
  return written ? kAllWritten : 0;
}

void CmdWindowServer::showCmdWindow() {
  if (title != kNoTitle)
    startEditor({kEditor, "/C", "MERL", "D", name, title, kNoTitle}, &commandLine);
  if (logFile != nullptr) {
    std::fputc('\n', logFile);
    std::fclose(logFile);
    logFile = nullptr;
    fileTaken =
        startEditor({kEditor, "/C", "MERL", "D", name, kNoTitle, logFileName}, &commandLine);
  }
}
