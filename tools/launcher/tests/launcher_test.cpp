// The launcher KTXCMSGP as a process: copies of it (and a link KTXCCL62 to one) in program
// folders of the test's own, beside the recording tool libraries, started by path and by bare
// name through PATH.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/merl_home.h"
#include "platform/testing/scoped_env.h"
#include "platform/testing/test_directory.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

constexpr const char* kTools[] = {"KTXCACK",  "KTXCAKPC", "KTXCAKNT", "KTXCAKRU",
                                  "KTXCCL62", "KTXCPCOM", "KTXCPCNT", "KTXCRMBA"};

// How a tool's entry point was called.
struct Call {
  std::string cwd;
  std::string library;
  std::string entry;
  int count = 0;
  Strings args;
  bool operator==(const Call&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Call& c) {
  out << c.library << "." << c.entry << "(" << c.count << ", [";
  for (const auto& a : c.args) out << "'" << a << "' ";
  return out << "]) in " << c.cwd;
}

// Runs the program to its end: its exit status (-1 when it did not end normally) and everything
// it wrote to standard output and error.
std::pair<int, std::string> run(const std::string& program, const Strings& args) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return {-1, "pipe"};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, out[1], 2);
  Strings all = args;
  all.insert(all.begin(), program);
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  std::string output;
  if (rc == 0) {
    char chunk[512];
    for (ssize_t n; (n = ::read(out[0], chunk, sizeof chunk)) > 0;) output.append(chunk, n);
  }
  ::close(out[0]);
  int status = 0;
  if (rc != 0 || ::waitpid(pid, &status, 0) != pid) return {-1, output};
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

class Launcher : public ::testing::Test {
 protected:
  // A program folder with a copy of the launcher, a link KTXCCL62 to it and the tool libraries.
  fs::path programFolder(const std::string& name) {
    const fs::path dir = root_ / name;
    fs::create_directories(dir);
    fs::copy_file(merl::programDir() / "KTXCMSGP", dir / "KTXCMSGP");
    fs::create_symlink("KTXCMSGP", dir / "KTXCCL62");
    for (const char* tool : kTools)
      fs::copy_file(tools_ / ("lib" + std::string(tool) + ".so"),
                    dir / ("lib" + std::string(tool) + ".so"));
    return dir;
  }

  // Runs the launcher; it must end with 0 and print nothing. The call its run recorded, if any.
  std::optional<Call> launch(const std::string& program, const Strings& args) {
    fs::remove(record_);
    const auto [status, output] = run(program, args);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(output, "");
    if (!fs::exists(record_)) return std::nullopt;
    std::ifstream in(record_);
    Call call;
    std::string line;
    std::getline(in, line);  // the process id
    std::getline(in, call.cwd);
    while (std::getline(in, line)) {
      const auto space = line.find(' ');
      const std::string key = line.substr(0, space), value = line.substr(space + 1);
      if (key == "library") call.library = value;
      if (key == "entry") call.entry = value;
      if (key == "count") call.count = std::stoi(value);
      if (key == "arg") call.args.push_back(value);
    }
    return call;
  }

  // Runs the launcher, which must fail: status 1, a message holding each of `says`, nothing
  // called.
  void fails(const std::string& program, const Strings& args, const Strings& says) {
    fs::remove(record_);
    const auto [status, output] = run(program, args);
    EXPECT_EQ(status, 1);
    for (const auto& text : says) EXPECT_NE(output.find(text), std::string::npos) << output;
    EXPECT_FALSE(fs::exists(record_));
  }
  void refused(const std::string& program, const Strings& args) {
    fails(program, args, {" is not a tool library of this launcher."});
  }

  const fs::path root_ = merl::testing::freshTestDirectory("launcher-");
  const fs::path tools_ = merl::programDir() / "tool_libraries";
  const fs::path record_ = root_ / "record";
  merl::testing::ScopedEnv recordFile_{"MERL_RECORD_FILE", record_.c_str()};
};

TEST_F(Launcher, CallsTheEntryPointOfItsFamily) {
  const fs::path dir = programFolder("bin");
  const std::string cwd = dir.string();
  const std::string launcher = (dir / "KTXCMSGP").string();
  const std::string ccl62 = (dir / "KTXCCL62").string();
  fs::copy_file(dir / "libKTXCAKPC.so", dir / "libktxcakpc.so");
  const struct {
    const char* what;
    std::string program;
    Strings args;
    std::optional<Call> call;
  } cases[] = {
      {"the feedback notification",
       launcher,
       {"KTXCACK", "HSRV", "2116", "a b", "c"},
       Call{cwd, "KTXCACK", "CACKMAIN", 5, {"KTXCACK", "HSRV", "2116", "a b", "c"}}},
      {"KTXCCL62 without arguments", ccl62, {}, Call{cwd, "KTXCCL62", "CCL62MAIN", 1, {ccl62}}},
      {"KTXCCL62 with a library of its family",
       ccl62,
       {"KTXCRMBA", "x"},
       Call{cwd, "KTXCRMBA", "CCL62MAIN", 2, {"KTXCRMBA", "x"}}},
      {"a lower-case library name",
       launcher,
       {"ktxcakpc"},
       Call{cwd, "KTXCAKPC", "CACKMAIN", 1, {"ktxcakpc"}}},
      {"a name with its extension",
       launcher,
       {"libKTXCAKNT.so", "y"},
       Call{cwd, "KTXCAKNT", "CACKMAIN", 2, {"libKTXCAKNT.so", "y"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(launch(c.program, c.args), c.call);
  }
}

TEST_F(Launcher, RefusesPathsAndNamesOutsideItsFamily) {
  // A library of the family outside the program folder, which a path would reach.
  const fs::path elsewhere = programFolder("elsewhere");
  const fs::path dir = programFolder("KTXCACK-tools");
  const std::string launcher = (dir / "KTXCMSGP").string();
  const std::string ccl62 = (dir / "KTXCCL62").string();
  const struct {
    const char* what;
    std::string program;
    Strings args;
  } cases[] = {
      {"a relative path", launcher, {"../elsewhere/libKTXCACK.so", "HSRV"}},
      {"an absolute path", launcher, {(elsewhere / "libKTXCACK.so").string()}},
      {"a name with ..", launcher, {"..KTXCACK"}},
      {"a library of the other family", ccl62, {"KTXCACK"}},
      {"KTXCCL62's family under the launcher's name", launcher, {"KTXCPCOM"}},
      {"a name that only holds a family name", launcher, {"KTXCACKX"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    refused(c.program, c.args);
  }
}

TEST_F(Launcher, WithoutArgumentsUnderItsOwnNameShowsItsUsage) {
  const fs::path dir = programFolder("bin");
  fails((dir / "KTXCMSGP").string(), {}, {"Usage: KTXCMSGP library [argument ...]", "CACKMAIN"});
}

TEST_F(Launcher, SaysWhatIsMissingAndFails) {
  const fs::path dir = programFolder("bin");
  const std::string launcher = (dir / "KTXCMSGP").string();
  fs::remove(dir / "libKTXCAKRU.so");
  fails(launcher, {"KTXCAKRU", "x"},
        {"KTXCAKRU was not found", (dir / "libKTXCAKRU.so").string(),
         (dir / "KTXCAKRU.so").string()});
  // A file that is there but is no library: the loader's reason.
  std::ofstream(dir / "KTXCAKRU.so") << "not a library";
  fails(launcher, {"KTXCAKRU"}, {"KTXCAKRU cannot be loaded: ", (dir / "KTXCAKRU.so").string()});
  fs::remove(dir / "KTXCAKRU.so");
  fs::copy_file(tools_ / "libNOENTRY.so", dir / "KTXCAKRU.so");
  fails(launcher, {"KTXCAKRU"}, {"KTXCAKRU has no entry point CACKMAIN."});
}

TEST_F(Launcher, StartedByBareNameFindsItsOwnFolder) {
  const fs::path dir = programFolder("bin");
  const merl::testing::ScopedEnv path("PATH", dir.c_str());
  EXPECT_EQ(launch("KTXCMSGP", {"KTXCACK", "HSRV", "2135"}),
            (Call{dir.string(), "KTXCACK", "CACKMAIN", 3, {"KTXCACK", "HSRV", "2135"}}));
  EXPECT_EQ(launch("KTXCCL62", {}), (Call{dir.string(), "KTXCCL62", "CCL62MAIN", 1, {"KTXCCL62"}}));
}

}  // namespace
