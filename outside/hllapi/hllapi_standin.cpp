// A scripted terminal emulator behind the EHLLAPI entry point, for tests.
//
// The script is the file $MERL_HLLAPI_SCRIPT names, read at every call, one setting a line:
//   session <letter> <connect code> <screen text>   a session, in the order Query Sessions lists
//                                                   them; the rest of the line is its screen
//   host-update <code>                              what Query Host Update returns (default 0)
//   window-status <code>                            what Window Status returns (default 0)
//   log <path>                                      every call is appended there
// Each call is logged as one line: the function number, the length passed in, the return code,
// then the data bytes as passed in (at most the length, at most 64) in hexadecimal.
//
// The calls: 1 Connect Presentation Space (the session's connect code; 1 for an unknown letter),
// 2 Disconnect, 6 Search Presentation Space (0 when the connected session's screen holds the
// data, else 24), 9 Set Session Parameters, 10 Query Sessions (16-byte entries, as many as fit;
// the length becomes the number of sessions), 23/25 Start/Stop Host Notification, 24 Query Host
// Update, 101/102 Connect/Disconnect Window Services (1 for an unknown letter), 104 Window Status.
// Anything else returns 1.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Session {
  char letter = 0;
  int connectCode = 0;
  std::string screen;
};

struct Script {
  std::vector<Session> sessions;
  int hostUpdate = 0;
  int windowStatus = 0;
  std::string log;
};

Script readScript() {
  Script script;
  const char* path = std::getenv("MERL_HLLAPI_SCRIPT");
  if (path == nullptr) return script;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string key;
    words >> key;
    if (key == "session") {
      Session session;
      words >> session.letter >> session.connectCode;
      words.get();
      std::getline(words, session.screen);
      script.sessions.push_back(session);
    } else if (key == "host-update") {
      words >> script.hostUpdate;
    } else if (key == "window-status") {
      words >> script.windowStatus;
    } else if (key == "log") {
      words >> script.log;
    }
  }
  return script;
}

const Session* findSession(const Script& script, char letter) {
  for (const Session& session : script.sessions)
    if (session.letter == letter) return &session;
  return nullptr;
}

void logCall(const Script& script, std::int32_t function, std::int32_t length, std::int32_t rc,
             const std::string& dataIn) {
  if (script.log.empty()) return;
  std::string line =
      std::to_string(function) + ' ' + std::to_string(length) + ' ' + std::to_string(rc) + ' ';
  char hex[3];
  for (unsigned char byte : dataIn) {
    std::snprintf(hex, sizeof hex, "%02X", byte);
    line += hex;
  }
  line += '\n';
  // One write per line with O_APPEND: lines of several processes never mix.
  const int fd = ::open(script.log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  [[maybe_unused]] const ssize_t written = ::write(fd, line.data(), line.size());
  ::close(fd);
}

// The connected presentation space of this process.
char connected = 0;

std::int32_t call(const Script& script, std::int32_t function, char* data, std::int32_t* length) {
  switch (function) {
    case 1: {
      const Session* session = findSession(script, data[0]);
      if (session == nullptr) return 1;
      if (session->connectCode == 0) connected = session->letter;
      return session->connectCode;
    }
    case 2:
      connected = 0;
      return 0;
    case 6: {
      const Session* session = findSession(script, connected);
      if (session == nullptr) return 1;
      const std::string wanted(data, static_cast<std::size_t>(std::max(*length, 0)));
      const std::size_t at = session->screen.find(wanted);
      if (at == std::string::npos) return 24;
      *length = static_cast<std::int32_t>(at + 1);
      return 0;
    }
    case 10: {
      const std::size_t room = static_cast<std::size_t>(std::max(*length, 0)) / 16;
      for (std::size_t i = 0; i < script.sessions.size() && i < room; ++i) {
        std::memset(data + 16 * i, 0, 16);
        data[16 * i] = script.sessions[i].letter;
      }
      // The number of sessions there are, also when not all fit.
      *length = static_cast<std::int32_t>(script.sessions.size());
      return 0;
    }
    case 24:
      return script.hostUpdate;
    case 101:
    case 102:
      return findSession(script, data[0]) ? 0 : 1;
    case 104:
      return script.windowStatus;
    case 9:
    case 23:
    case 25:
      return 0;
    default:
      return 1;
  }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void HLLAPI_ENTRY(std::int32_t* function,
                                                                    char* data,
                                                                    std::int32_t* length,
                                                                    std::int32_t* rc) {
  const Script script = readScript();
  const std::int32_t lengthIn = *length;
  const std::size_t logged = static_cast<std::size_t>(std::clamp(lengthIn, 0, 64));
  const std::string dataIn(data, *function == 2 ? 16 : logged);
  *rc = call(script, *function, data, length);
  logCall(script, *function, lengthIn, *rc, dataIn);
}
