#include "platform/process/process_spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "platform/base/merl_home.h"

extern char** environ;

namespace merl {

std::vector<std::string> splitCommandLine(const std::string& commandLine) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  bool quoted = false;
  for (char c : commandLine) {
    if (c == '"') {
      quoted = !quoted;
      inWord = true;  // "" is an empty word
    } else if (!quoted && (c == ' ' || c == '\t')) {
      if (inWord) words.push_back(std::move(word));
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(std::move(word));
  return words;
}

namespace {

// The file to execute: a bare name that lies in the program's own directory is taken from
// there; a relative path is made absolute here, since the child resolves it only after changing
// its directory.
std::string programPath(const std::string& name, bool& searchPath) {
  searchPath = false;
  if (name.find('/') != std::string::npos) {
    std::error_code ec;
    auto absolute = std::filesystem::absolute(name, ec);
    return ec ? name : absolute.string();
  }
  if (auto own = programDir(); !own.empty()) {
    auto candidate = own / name;
    if (::access(candidate.c_str(), X_OK) == 0 && std::filesystem::is_regular_file(candidate))
      return candidate.string();
  }
  searchPath = true;
  return name;
}

class SpawnSettings {
 public:
  SpawnSettings() {
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attributes_);
  }
  ~SpawnSettings() {
    posix_spawnattr_destroy(&attributes_);
    posix_spawn_file_actions_destroy(&actions_);
  }
  SpawnSettings(const SpawnSettings&) = delete;
  SpawnSettings& operator=(const SpawnSettings&) = delete;

  int setUp(const std::optional<std::filesystem::path>& workingDirectory,
            const SpawnStreams& streams) {
    if (workingDirectory) {
      if (int rc = posix_spawn_file_actions_addchdir_np(&actions_, workingDirectory->c_str()))
        return rc;
    }
    if (streams.inputFromNull) {
      if (int rc =
              posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0))
        return rc;
    }
    if (streams.outputsToNull) {
      if (int rc =
              posix_spawn_file_actions_addopen(&actions_, STDOUT_FILENO, "/dev/null", O_WRONLY, 0))
        return rc;
    }
    if (streams.errorToOutput || streams.outputsToNull) {
      if (int rc = posix_spawn_file_actions_adddup2(&actions_, STDOUT_FILENO, STDERR_FILENO))
        return rc;
    }
    // The started program holds nothing of this process but its standard streams: a descriptor
    // opened without close-on-exec (by a library, or inherited) would otherwise stay open in the
    // child for the child's whole life.
    if (int rc = posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1)) return rc;
    // The started program should not inherit the caller's blocked or ignored signals (a daemon
    // typically ignores SIGPIPE).
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    if (int rc = posix_spawnattr_setsigmask(&attributes_, &none)) return rc;
    if (int rc = posix_spawnattr_setsigdefault(&attributes_, &all)) return rc;
    const short session = streams.ownSession ? POSIX_SPAWN_SETSID : 0;
    return posix_spawnattr_setflags(&attributes_,
                                    POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | session);
  }
  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attributes() const { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
};

// Reaps the child on a thread of its own, then sends its wait status on `endNotice` (when there
// is one) and closes it, which tells a watcher that the child has ended and how. Nothing else is
// sent on it, so the send never waits; a watcher that has closed its end already raises no
// SIGPIPE.
void reapWhenDone(pid_t pid, int endNotice) {
  std::thread([pid, endNotice] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (endNotice >= 0) {
      [[maybe_unused]] const ssize_t sent = ::send(endNotice, &status, sizeof status, MSG_NOSIGNAL);
      ::close(endNotice);
    }
  }).detach();
}

// Starts the program; the reaper closes `endNotice` once it has ended. On failure the caller
// still owns `endNotice`.
int spawn(const std::vector<std::string>& argv,
          const std::optional<std::filesystem::path>& workingDirectory, int endNotice,
          const SpawnStreams& streams = {}) {
  if (argv.empty() || argv.front().empty()) return EINVAL;
  bool searchPath = false;
  const std::string file = programPath(argv.front(), searchPath);
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  SpawnSettings settings;
  if (int rc = settings.setUp(workingDirectory, streams)) return rc;
  pid_t pid = 0;
  int rc = searchPath ? posix_spawnp(&pid, file.c_str(), settings.actions(), settings.attributes(),
                                     args.data(), environ)
                      : posix_spawn(&pid, file.c_str(), settings.actions(), settings.attributes(),
                                    args.data(), environ);
  if (rc != 0) return rc;
  reapWhenDone(pid, endNotice);
  return 0;
}

}  // namespace

int spawnDetached(const std::vector<std::string>& argv,
                  const std::optional<std::filesystem::path>& workingDirectory,
                  const SpawnStreams& streams) {
  return spawn(argv, workingDirectory, -1, streams);
}

int spawnWatched(const std::vector<std::string>& argv,
                 const std::optional<std::filesystem::path>& workingDirectory, int* ended,
                 const SpawnStreams& streams) {
  *ended = -1;
  int notice[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, notice) != 0) return errno;
  const int rc = spawn(argv, workingDirectory, notice[1], streams);
  if (rc != 0) {
    ::close(notice[1]);
    ::close(notice[0]);
    return rc;
  }
  *ended = notice[0];
  return 0;
}

std::optional<int> endStatus(int ended) {
  int status = 0;
  ssize_t got = 0;
  do {
    got = ::read(ended, &status, sizeof status);
  } while (got < 0 && errno == EINTR);
  if (got != static_cast<ssize_t>(sizeof status)) return std::nullopt;
  return status;
}

}  // namespace merl
