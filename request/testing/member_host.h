#pragma once
// Test fixture for whole-member transfers with real processes: a simulated host's data directory
// with its users, libraries and source members, served by STRMERL host server jobs through a
// running workstation daemon (StrmerlRelay), and hooks that look at the host's members and change
// them as another job would. Programs under test (MERLSRV, the editor) then run against the
// servers as the user runs them.
//
//   MemberHost host;                                   // data directory, no processes yet
//   host.seed("MYLIB/QTXTSRC(HELLO)", {{100, 230101, host.text("HELLO")}});
//   ASSERT_TRUE(host.start()) << host.failure();       // daemon, then the jobs: ready lines
//   ... run the program against kServer ...
//   EXPECT_EQ(host.records("MYLIB/QTXTSRC(HELLO)"), ...);
//
// The servers of the classic variant (STRMERL jobs): kServer (user ALICE, CCSID 37), kOtherServer
// (a second job of ALICE, used by changeAsAnotherJob) and kDoubleByteServer (user KENJI, job
// CCSID 5035, for double-byte text; its clients run with code page 932). Beside them, on the same
// host, the daemon-served aliases of the daemon's server table (request/testing/served_aliases.h):
// kServedServer (ALICE signs on) and kServedDoubleByteServer (KENJI, whose CCSID is 5035), two
// systems of the hosts file at the host's address 127.0.0.1 and its port offset. Every user's
// password is SECRET and library list MYLIB QGPL; MYLIB holds the source files QTXTSRC (record
// length 4200) and QRPGSRC.
//
// The host writes every member it changes, and its table of locks, back to the data directory at
// once, so the hooks read what it holds from there; members are kept in CCSID 37. The test program
// links ktxcreq, hostsim_core, ktxccdlg, merl_named, merl_net and GWQCWVC9, and starts KTXCTCPD and
// hostsim.

#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "hostsim/base/data_files.h"
#include "hostsim/base/host_text.h"
#include "hostsim/files/source_member.h"
#include "platform/base/merl_home.h"
#include "request/ktxcreq.h"
#include "request/testing/served_aliases.h"
#include "request/testing/strmerl_relay.h"

namespace merl::request::testing {

class MemberHost {
 public:
  static constexpr const char* kServer = "MERLHOST";
  static constexpr const char* kOtherServer = "MERLOTHR";
  static constexpr const char* kDoubleByteServer = "MERLDBCS";
  static constexpr const char* kServedServer = "SRVALICE";
  static constexpr const char* kServedDoubleByteServer = "SRVKENJI";
  static constexpr std::uint32_t kCcsid = 37;  // of the host and of its members
  // The change time members are seeded with: 2023-11-14 22:13:20 UTC.
  static constexpr std::int64_t kSeeded = 1700000000;
  // The lock options that lock a member for the job and hand out its stamp.
  static constexpr std::uint32_t kLockForChange = 0xC000;

  // Makes the data directory below MERL_HOME (empty: a directory of an earlier run is removed).
  explicit MemberHost(std::filesystem::path dir = merlHome() / "host") : dir_(std::move(dir)) {
    std::filesystem::remove_all(dir_);
    for (const char* file : {"QTXTSRC", "QRPGSRC"})
      std::filesystem::create_directories(dir_ / "libraries/MYLIB" / file);
    std::filesystem::create_directories(dir_ / "libraries/QGPL");
    std::filesystem::create_directories(dir_ / "users");
    hostsim::writeAtomically(dir_ / "libraries/MYLIB/QTXTSRC/source.conf", "rcdlen 4200\n");
    // A double-byte system (it has a user of CCSID 5035): the daemon-served variant marks the
    // double-byte runs of its text by this system value.
    hostsim::writeAtomically(dir_ / "host.conf", "dbcs yes\n");
    hostsim::writeAtomically(dir_ / "users/ALICE", "password SECRET\nliblist MYLIB QGPL\n");
    hostsim::writeAtomically(dir_ / "users/KENJI",
                             "password SECRET\nccsid 5035\nliblist MYLIB QGPL\n");
  }
  ~MemberHost() { removeServerTable(); }
  MemberHost(const MemberHost&) = delete;
  MemberHost& operator=(const MemberHost&) = delete;

  // Host bytes of a text in CCSID 37.
  static std::vector<std::uint8_t> text(std::string_view utf8) {
    return hostsim::fromUtf8(utf8, kCcsid);
  }

  // Puts a member into the data directory before the host starts: `member` is LIB/FILE(NAME),
  // `type` its source type (none when empty).
  void seed(const std::string& member, const std::vector<hostsim::SourceRecord>& records,
            const std::string& type = {}, std::int64_t changed = kSeeded) {
    const Parts p = parts(member);
    const auto file =
        dir_ / "libraries" / p.library / p.file / (type.empty() ? p.name : p.name + "." + type);
    hostsim::writeAtomically(file, hostsim::writeMemberRecords(records, kCcsid), changed);
  }

  // Seeds the members a list and a syntax check are tried on, in MYLIB/QTXTSRC: ALPHA (TXT, one
  // line) and PROG (TXT, three lines, the second "an ERROR" that the check flags); and the file
  // QSIMLIST the check writes its listing to.
  void seedCheckedMembers() {
    std::filesystem::create_directories(dir_ / "libraries/MYLIB/QSIMLIST");
    seed("MYLIB/QTXTSRC(ALPHA)", {{100, 230101, text("Alpha")}}, "TXT");
    seed("MYLIB/QTXTSRC(PROG)",
         {{100, 230101, text("first")},
          {200, 230101, text("an ERROR")},
          {300, 230101, text("last")}},
         "TXT");
  }

  // Starts the daemon and the host with its jobs and waits for their ready lines, then configures
  // the daemon-served aliases and waits until the daemon has registered them; false when
  // something did not come (failure() says what). `hostOptions` go to the host's command line.
  bool start(std::vector<std::string> daemonOptions = {}, bool trace = true,
             std::vector<std::string> hostOptions = {}) {
    relay_ = std::make_unique<StrmerlRelay>(
        StrmerlRelayOptions{.servers = {kServer, std::string(kOtherServer) + ":ALICE",
                                        std::string(kDoubleByteServer) + ":KENJI:5035"},
                            .data = dir_,
                            .jobUser = "ALICE",
                            .daemonOptions = std::move(daemonOptions),
                            .listen = {"127.0.0.1"},
                            .hostOptions = std::move(hostOptions),
                            .trace = trace});
    if (!relay_->ready()) return false;
    configureServedAliases(
        {{kServedServer, "127.0.0.1", relay_->portOffset(), "ALICE", "SECRET"},
         {kServedDoubleByteServer, "127.0.0.1", relay_->portOffset(), "KENJI", "SECRET"}});
    for (const char* alias : {kServedServer, kServedDoubleByteServer}) {
      if (!waitForActiveServer(alias)) {
        failure_ = std::string("the daemon did not register ") + alias;
        return false;
      }
    }
    if (!waitForDaemonWindow()) {
      failure_ = "the daemon did not publish its window";
      return false;
    }
    return true;
  }
  std::string failure() const {
    if (!relay_) return "not started";
    return relay_->failure().empty() ? failure_ : relay_->failure();
  }
  StrmerlRelay& relay() { return *relay_; }
  const std::filesystem::path& dir() const { return dir_; }

  // The member's records as the host holds them; nullopt when it has none of that name.
  std::optional<std::vector<hostsim::SourceRecord>> records(const std::string& member) const {
    const auto file = memberFile(member);
    if (!file) return std::nullopt;
    std::ifstream in(*file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return hostsim::readMemberRecords(text.str(), kCcsid);
  }
  // The member's stamp (its last change as YYYYMMDDHHMMSS); empty when it does not exist.
  std::string stamp(const std::string& member) const {
    const auto file = memberFile(member);
    return file ? hostsim::memberStamp(hostsim::modifiedSeconds(*file)) : std::string{};
  }

  // Replaces the member's records by `lines` (workstation text, code page 1252) through the
  // other job, as another user's upload would: the member gets a new stamp. The request
  // library's code (0: done).
  std::uint16_t changeAsAnotherJob(const std::string& member,
                                   const std::vector<std::string>& lines) {
    const auto local = dir_ / "other-job.txt";
    {
      std::ofstream out(local, std::ios::binary);
      for (std::size_t i = 0; i < lines.size(); ++i) out << (i > 0 ? "\n" : "") << lines[i];
    }
    std::string name = member;
    return AdePutFile(kOtherServer, local.c_str(), name.data(), 0x400, nullptr);
  }

  // Locks the member for the other job, as another user's editor would. The request library's
  // code (0: locked; 298: a job holds it already).
  std::uint16_t lockAsAnotherJob(const std::string& member) {
    MemberStamp stamp{};
    return AdeLock(kOtherServer, member.c_str(), kLockForChange, &stamp);
  }

  // The name of the job that holds the member locked (a STRMERL job is named after its server,
  // e.g. kServer); empty when none does. Read from the host's table of locks.
  std::string lockHolder(const std::string& member) const {
    std::ifstream table(dir_ / "locks");
    for (std::string line; std::getline(table, line);) {
      const std::size_t blank = line.rfind(' ');
      if (blank == std::string::npos || line.substr(0, blank) != member) continue;
      return line.substr(line.rfind('/') + 1);
    }
    return {};
  }

 private:
  struct Parts {
    std::string library, file, name;
  };
  static Parts parts(const std::string& member) {
    const auto slash = member.find('/');
    const auto open = member.find('(');
    return {member.substr(0, slash), member.substr(slash + 1, open - slash - 1),
            member.substr(open + 1, member.size() - open - 2)};
  }
  // The member's file in the data directory, whatever its type.
  std::optional<std::filesystem::path> memberFile(const std::string& member) const {
    const Parts p = parts(member);
    const auto dir = dir_ / "libraries" / p.library / p.file;
    if (!std::filesystem::is_directory(dir)) return std::nullopt;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      const auto& path = entry.path();
      if (path.stem() == p.name && path.extension() != ".tmp" && path.filename() != "source.conf")
        return path;
    }
    return std::nullopt;
  }

  std::filesystem::path dir_;
  std::unique_ptr<StrmerlRelay> relay_;
  std::string failure_;
};

}  // namespace merl::request::testing
