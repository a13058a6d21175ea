// MERLSRV GET and PUT of a 10 MB member (125,000 records of 80 bytes) end to end: the program as
// a process of its own and the daemon KTXCTCPD (untraced), over both roads to the simulated host:
// relayed to its STRMERL job (classic), and through a daemon-served alias, one host program call
// per 28,672-byte piece (daemon-served). The PUTs upload the file their road's GET wrote. Beside
// them, in the same rounds and on the same bytes, the physical anchors: a raw loopback TCP
// transfer of the member's 10 MB and an iconv conversion of them from the host's code page; and,
// as second references (they run the project's own run-time), the member's pieces fetched by
// direct host program calls (KTXDSPCH called in a loop through the run-time library as the
// daemon's worker calls it, no daemon, no conversion, no file) and, for the PUT, the member's
// records uploaded 0x7000 bytes at a time into a host user space as the daemon's upload worker
// does. Apart from the transfers, the fixed start of a command: a daemon-served GET of a member
// of one record beside MERLSRV with no arguments. Last in each round, the editor's save of the
// member on each road (MERLEDIT with its extension, started and the member loaded before the
// save, ended after it, outside its time).
//
// Five rounds (--rounds=N for another number), each running every case once in turn (--only=
// with the names of some of them, comma-separated, for those alone), timed by the wall clock.
// Afterwards: each case's MB/s (fastest and median), the CPU time of the daemon, the simulated host
// and MERLSRV per run (medians: the CPU a case costs, whatever the machine's load), their resident
// memory, and one line per ratio with its goal, the median of the rounds' own ratios: each
// transfer against loopback, the daemon-served GET and PUT against their direct calls (goal at
// least 0.3), the one-record GET against MERLSRV's start (goal at most 1.5 times its time), and
// the editor's save against the PUT.
//
// With --growth (or --growth=1,10 for some of the sizes; --growth-ops=PUT for the PUTs alone,
// --growth-roads=classic or =daemon-served for one road) it runs instead GET and PUT of members of
// 1, 10 and 100 MB on both roads, once each, and prints per run its MB/s and the peak resident
// memory of the daemon, the simulated host and MERLSRV while it ran: a road that moves members in
// linear time with flat memory shows the same MB/s and the same peaks for every size. The peaks
// of a run include what the processes hold from the runs before it (a member the host has read
// or stored): one op of one road shows a fresh host's figure.

#include <iconv.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/adecb_image.h"
#include "common/daemon_blocks.h"
#include "daemon/aliases/alias_setup.h"
#include "daemon/aliases/host_change_user_space.h"
#include "daemon/workers/dispatcher_call.h"
#include "outside/gwqchapi/gwqchapi.h"
#include "platform/base/byte_order.h"
#include "platform/net/hosts_file.h"
#include "platform/testing/command_process.h"
#include "platform/testing/interleaved_runs.h"
#include "platform/testing/loopback_pair.h"
#include "platform/testing/process_use.h"
#include "platform/testing/run_home.h"
#include "platform/testing/scoped_env.h"
#include "platform/text/iconv_open.h"
#include "registry/active_entry.h"
#include "request/ktxcreq.h"
#include "request/testing/bench_member.h"
#include "request/testing/member_host.h"
#include "runtime/host/api/host_command_exports.h"
#include "runtime/host/api/host_server_exports.h"
#include "runtime/host/api/network_exports.h"

namespace {

namespace fs = std::filesystem;
using merl::request::testing::BenchMember;
using merl::request::testing::MemberHost;

constexpr std::size_t kRecords = BenchMember::kRecords;
constexpr std::size_t kRecordSize = BenchMember::kLineSize;
constexpr char kMember[] = "MYLIB/QTXTSRC(BIG)";
// The same records in a source file whose record length the editor takes.
constexpr char kEditedMember[] = "MYLIB/QRPGSRC(BIG)";
// A member of one record: its GET is a command's fixed start and little else.
constexpr char kOneRecordMember[] = "MYLIB/QTXTSRC(ONE)";
constexpr double kMegabyte = 1e6;

std::unique_ptr<MemberHost> host;
std::vector<std::uint8_t> hostBytes;  // the member's data, record after record

double memberBytes() { return static_cast<double>(kRecords * kRecordSize); }

// A figure of a process's status ("VmRSS", "VmHWM": resident now, at its peak) in kB; 0 when
// it cannot be read.
long statusKb(pid_t pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(field + ":", 0) == 0) return std::atol(line.c_str() + field.size() + 1);
  return 0;
}

// The peak resident memory of a running process, read from /proc every 20 ms until stop(). The
// kernel's figure for a reaped child will not do: a spawned child's counts the memory of the
// parent it was started from.
class PeakSampler {
 public:
  explicit PeakSampler(pid_t pid)
      : pid_(pid), thread_([this] {
          for (std::unique_lock lock(mutex_); !stopped_;) {
            peak_ = std::max(peak_, statusKb(pid_, "VmHWM"));
            stop_.wait_for(lock, std::chrono::milliseconds(20));
          }
        }) {}
  // Samples once more, stops and returns the peak in kB.
  long stop() {
    {
      std::lock_guard lock(mutex_);
      peak_ = std::max(peak_, statusKb(pid_, "VmHWM"));
      stopped_ = true;
    }
    stop_.notify_one();
    thread_.join();
    return peak_;
  }

 private:
  pid_t pid_;
  std::mutex mutex_;  // guards peak_, stopped_
  std::condition_variable stop_;
  long peak_ = 0;
  bool stopped_ = false;
  std::thread thread_;
};

// Runs MERLSRV; false (after its output on standard error) when it did not end with 0.
// `peakKb`, when given, receives its peak resident memory.
bool merlsrv(const std::vector<std::string>& args, long* peakKb = nullptr) {
  merl::testing::CommandProcess process("MERLSRV", args);
  PeakSampler sampler(process.pid());
  std::string output;
  // A 100 MB member on a loaded machine may take many minutes.
  while (auto line = process.readLine(std::chrono::minutes(40))) output += *line + "\n";
  const long peak = sampler.stop();
  const int status = process.wait(std::chrono::minutes(40));
  if (peakKb != nullptr) *peakKb = peak;
  if (status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  std::fprintf(stderr, "MERLSRV %s failed:\n%s", args.empty() ? "" : args[0].c_str(),
               output.c_str());
  return false;
}

fs::path copyOf(const char* road) { return merl::merlHome() / (std::string(road) + ".txt"); }

// A GET of the member into the road's local copy.
bool get(const char* road, const char* server) {
  return merlsrv({"GET", server, kMember, copyOf(road).string(), "(NOTAG"});
}

// A PUT of the road's local copy, into another member, so that no stamp is compared and each run
// is one upload.
bool put(const char* road, const char* server) {
  return merlsrv({"PUT", server, copyOf(road).string(), "MYLIB/QTXTSRC(COPY)"});
}

// MERLEDIT with its extension and the member loaded on one road, for the save of the member from
// the editor (command S of the extension, which writes the local copy and puts it to the host).
// The editor runs its commands as they come on its standard input and writes its transcript to
// its standard output, so that a save's time runs from its command to its line in the transcript.
class EditorSession {
 public:
  explicit EditorSession(const char* server) : editor_(startEditor()) {
    loaded_ = run(std::string("MERL L <") + server + ">" + kEditedMember);
    if (!loaded_) std::fprintf(stderr, "the editor did not load the member from %s\n", server);
  }
  EditorSession(const EditorSession&) = delete;
  EditorSession& operator=(const EditorSession&) = delete;
  ~EditorSession() {
    editor_->send("QUIT");
    editor_->closeInput();
    while (editor_->readLine(std::chrono::minutes(1))) {
    }
    editor_->wait(std::chrono::minutes(1));
  }

  bool save() { return loaded_ && run("MERL S"); }
  pid_t pid() const { return editor_->pid(); }

 private:
  static std::unique_ptr<merl::testing::CommandProcess> startEditor() {
    const merl::testing::ScopedEnv script("MERLEDIT_SCRIPT", "/dev/stdin");
    const merl::testing::ScopedEnv transcript("MERLEDIT_TRANSCRIPT", "/dev/stdout");
    const merl::testing::ScopedEnv extension("MERLEDIT_EXTENSION", nullptr);  // L4MERL
    const merl::testing::ScopedEnv ui("MERL_UI", "headless");
    return std::make_unique<merl::testing::CommandProcess>("editor/MERLEDIT");
  }

  // Runs one command; whether the transcript shows that it answered 0.
  bool run(const std::string& command) {
    editor_->send(command);
    const std::string ran = "{\"command\":\"" + command + "\"";
    while (const auto line = editor_->readLine(std::chrono::minutes(10)))
      if (line->starts_with(ran) && line->find("\"nesting\":0") != std::string::npos)
        return line->find("\"result\":0,") != std::string::npos;
    return false;
  }

  std::unique_ptr<merl::testing::CommandProcess> editor_;
  bool loaded_ = false;
};

// The member's bytes converted from the host's code page to the workstation's.
class IconvAnchor {
 public:
  IconvAnchor() : cd_(merl::openIconv("CP1252", "CP037")), out_(hostBytes.size()) {}
  IconvAnchor(const IconvAnchor&) = delete;
  IconvAnchor& operator=(const IconvAnchor&) = delete;
  ~IconvAnchor() { iconv_close(cd_); }
  bool convert() {
    char* in = reinterpret_cast<char*>(hostBytes.data());
    char* to = out_.data();
    std::size_t inLeft = hostBytes.size(), outLeft = out_.size();
    return iconv(cd_, &in, &inLeft, &to, &outLeft) != static_cast<std::size_t>(-1);
  }

 private:
  iconv_t cd_;
  std::vector<char> out_;
};

// The system name under which the bench itself calls the host, as the served alias's user.
constexpr char kDirect[] = "DIRECT";
constexpr std::size_t kMessageArea = 200;

// Signs on and puts the product library into the job's list, as the daemon's worker does.
bool directJobReady() {
  static const bool ready = [] {
    WVCC_Set_Network_Type(kDirect, "*TCP");
    merl::net::writeHostsEntry(kDirect, "127.0.0.1", host->relay().portOffset());
    WVCC_Set_UserID_and_Password(kDirect, "ALICE", "SECRET");
    std::vector<std::uint8_t> messages(kMessageArea);
    merl::putU16LE(messages.data(), kMessageArea);
    return WVCC_Run_Host_Cmd(kDirect, "ADDLIBLE LIB(QMERL)",
                             reinterpret_cast<HostMessageArea*>(messages.data())) == 0;
  }();
  return ready;
}

// The member's whole answer piece after piece, each asked for with the records already had, as
// the requester's re-sends ask; true once its end record came after the answer's head and every
// record of the member, with all of the member's bytes.
bool directGet() {
  if (!directJobReady()) return false;
  std::vector<std::uint8_t> image(merl::adecb_image::kSize, 0);
  image[merl::adecb_image::kOpcode] = 1;
  std::memcpy(image.data() + merl::adecb_image::kServer, kDirect, sizeof kDirect);
  std::memcpy(image.data() + merl::adecb_image::kProgramName, "VDEGETFILE", 10);
  // A whole-member read: class 1, function 1, its options, then the member's name.
  std::vector<std::uint8_t> request = {0, 1, 0, 1, 0, 0, 4, 0, 0};
  const std::vector<std::uint8_t> name = MemberHost::text(kMember);
  request.push_back(0);
  request.push_back(static_cast<std::uint8_t>(name.size()));
  request.insert(request.end(), name.begin(), name.end());
  request.insert(request.end(), {0, 0});
  const std::uint8_t endRecord[] = {0xFF, 0xFF, 0, 0};
  std::vector<std::uint8_t> messages(kMessageArea);
  std::size_t dataBytes = 0;  // of the member's records
  for (std::uint32_t delivered = 0, pieces = 0;; ++pieces) {
    std::memcpy(image.data() + merl::adecb_image::kPieceCount, &delivered, sizeof delivered);
    auto call = merl::daemon::buildDispatcherCall(
        image, request, pieces == 0 ? "*YES      " : "*NO       ", MemberHost::kCcsid);
    merl::putU16LE(messages.data(), kMessageArea);
    if (!call ||
        WVCC_Run_Server_Pgm("*LIBL/KTXDSPCH", kDirect, call->list.data(), call->area.data(),
                            reinterpret_cast<HostMessageArea*>(messages.data())) != 0)
      return false;
    const auto area = call->replyArea();
    std::size_t at = 0;
    for (; at + 2 <= area.size() && merl::getU16BE(area.data() + at) != 0; ++delivered) {
      const std::size_t length = merl::getU16BE(area.data() + at);
      if (length == sizeof endRecord && std::memcmp(area.data() + at + 2, endRecord, 4) == 0)
        return delivered == kRecords + 1 && dataBytes == hostBytes.size();
      // A member record: its own length word, then its data.
      if (delivered != 0) {
        if (length < 2 || merl::getU16BE(area.data() + at + 2) != length - 2) return false;
        dataBytes += length - 2;
      }
      at += 2 + length;
    }
    if (at == 0) return false;  // no record: the answer ended without its end record
  }
}

// What the daemon's upload worker writes at a time.
constexpr std::uint32_t kChunk = merl::daemonblocks::kUploadPieceSize;

// The member's records as an upload carries them ({u16 big-endian length, bytes}, then the end
// record twice), in chunks of 0x7000 bytes, the last one filled up with zeros.
std::vector<std::vector<std::uint8_t>> uploadChunks() {
  std::vector<std::uint8_t> upload;
  for (std::size_t at = 0; at < hostBytes.size(); at += kRecordSize) {
    upload.insert(upload.end(), {0, static_cast<std::uint8_t>(kRecordSize)});
    upload.insert(upload.end(), hostBytes.begin() + at, hostBytes.begin() + at + kRecordSize);
  }
  for (int copies = 0; copies < 2; ++copies) upload.insert(upload.end(), {0, 2, 0xFF, 0xFF});
  std::vector<std::vector<std::uint8_t>> chunks;
  for (std::size_t at = 0; at < upload.size(); at += kChunk) {
    std::vector<std::uint8_t> chunk(kChunk, 0);
    const std::size_t end = std::min<std::size_t>(at + kChunk, upload.size());
    std::copy(upload.begin() + at, upload.begin() + end, chunk.begin());
    chunks.push_back(std::move(chunk));
  }
  return chunks;
}

// Whether an error structure came back without an exception.
bool noException(const std::array<unsigned char, GWQCHAPI_ERROR_CODE_SIZE>& error) {
  return merl::getU32LE(error.data() + 4) == 0;
}

// The member's upload chunks written into a host user space by direct host calls on the served
// alias's address, as the daemon's upload worker makes them: the space made for the first, then
// for each chunk its extension and its change. No daemon, no conversion, no file, and not the
// requests that open the put and store the member.
bool directPut() {
  static const std::vector<std::vector<std::uint8_t>> chunks = uploadChunks();
  const char* alias = MemberHost::kServedServer;
  const std::optional<ActTabEntry> entry = merl::registry::activeEntryCopy(alias);
  if (!entry || setProtocol(alias) != 0) return false;
  const std::string address(entry->xcb.address,
                            ::strnlen(entry->xcb.address, sizeof entry->xcb.address));
  SetServer(address.c_str());
  char name[] = "BENCHPUT  *CURLIB   ";
  for (std::uint32_t n = 0; n < chunks.size(); ++n) {
    std::array<unsigned char, GWQCHAPI_ERROR_CODE_SIZE> error{};
    merl::putU32LE(error.data(), GWQCHAPI_ERROR_CODE_SIZE);
    if (n == 0 && (QUSCRTUS(name, "MERL600   ", 1, "", "*ALL      ", "MERL/600 reply",
                            "*YES      ", error.data(), nullptr) != 0 ||
                   !noException(error)))
      return false;
    const std::uint32_t attributes[4] = {1, 1, 4, (n + 1) * kChunk + 1};
    char library[] = "*CURLIB   ";
    if (QUSCUSAT(alias, library, name, attributes, error.data()) != 0 || !noException(error))
      return false;
    if (HostChangeUserSpace(alias, name, n * kChunk + 1, kChunk, chunks[n].data(), '2',
                            error.data()) != 0 ||
        !noException(error))
      return false;
  }
  return true;
}

// Starts the process's peak resident memory (VmHWM) anew at what it holds now.
void resetPeak(pid_t pid) { std::ofstream("/proc/" + std::to_string(pid) + "/clear_refs") << "5"; }

// The member of the growth runs of `megabytes` MB.
std::string growthMember(int megabytes) {
  return "MYLIB/QTXTSRC(MB" + std::to_string(megabytes) + ")";
}

std::size_t growthRecords(int megabytes) {
  return static_cast<std::size_t>(megabytes) * 1000000 / kRecordSize;
}

// What --growth[=1,10,100], --growth-ops=GET,PUT and --growth-roads=classic,daemon-served ask
// for.
struct GrowthPlan {
  std::vector<int> sizes;  // MB; none without --growth
  std::vector<std::string> ops = {"GET", "PUT"};
  std::vector<std::string> roads = {"classic", "daemon-served"};
};

// The growth runs: of each size on each road the GET, and the PUT of a file of the same lines.
bool growth(const GrowthPlan& plan) {
  const pid_t daemon = host->relay().daemonPid(), hostsim = host->relay().hostPid();
  std::printf("%-14s %-4s %5s %9s %8s %16s %16s %16s\n", "road", "op", "MB", "seconds", "MB/s",
              "KTXCTCPD peak kB", "hostsim peak kB", "MERLSRV peak kB");
  bool ok = true;
  for (const auto& [road, server] :
       {std::pair<const char*, const char*>{"classic", MemberHost::kServer},
        {"daemon-served", MemberHost::kServedServer}}) {
    if (std::find(plan.roads.begin(), plan.roads.end(), road) == plan.roads.end()) continue;
    for (const int megabytes : plan.sizes) {
      const std::string got = (merl::merlHome() / "got.txt").string();
      const std::string put = (merl::merlHome() / "put.txt").string();
      std::ofstream lines(put, std::ios::binary);
      for (std::size_t i = 0; i < growthRecords(megabytes); ++i)
        lines << BenchMember::line(i) << '\n';
      lines.close();
      for (const std::string& op : plan.ops) {
        const std::vector<std::string> args =
            op == "GET" ? std::vector<std::string>{"GET", server, growthMember(megabytes), got,
                                                   "(NOTAG"}
                        : std::vector<std::string>{"PUT", server, put,
                                                   "MYLIB/QTXTSRC(PUT" +
                                                       std::to_string(megabytes) + ")"};
        resetPeak(daemon);
        resetPeak(hostsim);
        long client = 0;
        const auto start = std::chrono::steady_clock::now();
        const bool done = merlsrv(args, &client);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        const double bytes = static_cast<double>(growthRecords(megabytes) * kRecordSize);
        std::printf("%-14s %-4s %5d %9.2f %8.2f %16ld %16ld %16ld%s\n", road, op.c_str(),
                    megabytes, took.count(), bytes / kMegabyte / took.count(),
                    statusKb(daemon, "VmHWM"), statusKb(hostsim, "VmHWM"), client,
                    done ? "" : "  FAILED");
        std::fflush(stdout);
        ok = ok && done;
      }
      std::filesystem::remove(got);
      std::filesystem::remove(put);
    }
  }
  return ok;
}

// The comma-separated items of `list`.
std::vector<std::string> items(const std::string& list) {
  std::vector<std::string> out;
  std::istringstream in(list);
  for (std::string item; std::getline(in, item, ',');) out.push_back(item);
  return out;
}

// The growth options, taken out of the arguments.
GrowthPlan growthPlan(int& argc, char** argv) {
  GrowthPlan plan;
  for (int i = 1; i < argc;) {
    const std::string arg = argv[i];
    if (arg == "--growth" || arg.rfind("--growth=", 0) == 0) {
      for (const std::string& size : items(arg == "--growth" ? "1,10,100" : arg.substr(9)))
        if (const int megabytes = std::atoi(size.c_str()); megabytes > 0)
          plan.sizes.push_back(megabytes);
    } else if (arg.rfind("--growth-ops=", 0) == 0) {
      plan.ops = items(arg.substr(13));
    } else if (arg.rfind("--growth-roads=", 0) == 0) {
      plan.roads = items(arg.substr(15));
    } else {
      ++i;
      continue;
    }
    std::copy(argv + i + 1, argv + argc + 1, argv + i);
    --argc;
  }
  return plan;
}

// `count` records of the bench's lines in the host's code page.
std::vector<merl::hostsim::SourceRecord> memberRecords(std::size_t count) {
  std::vector<merl::hostsim::SourceRecord> records;
  records.reserve(count);
  for (std::size_t i = 0; i < count; ++i)
    records.push_back({static_cast<std::uint32_t>(i % 9999 + 1) * 100, 230101,
                       MemberHost::text(BenchMember::line(i))});
  return records;
}

// CPU seconds that a process has used so far, all its threads, user and system.
double cpuSeconds(pid_t pid) {
  return std::chrono::duration<double>(merl::testing::processorTime(pid)).count();
}

double rusageSeconds(int who) {
  rusage usage{};
  ::getrusage(who, &usage);
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The CPU seconds of each run of each case: the daemon's, the simulated host's and the client's
// (the MERLSRV it started, the editor (`editor` tells its process), or this process for the
// anchors and direct calls).
class CpuTimes {
 public:
  enum class Client { kMerlsrv, kEditor, kThisProcess };
  struct Sample {
    double daemon, hostsim, client;
  };

  // `body` with the CPU of its run noted under `name`.
  std::function<bool()> metered(const std::string& name, std::function<bool()> body, Client client,
                                std::function<pid_t()> editor) {
    return [this, name, body = std::move(body), client, editor = std::move(editor)] {
      const Sample before = now(client, editor);
      const bool ok = body();
      const Sample after = now(client, editor);
      samples_[name].push_back({after.daemon - before.daemon, after.hostsim - before.hostsim,
                                after.client - before.client});
      if (std::find(order_.begin(), order_.end(), name) == order_.end()) order_.push_back(name);
      return ok;
    };
  }

  // The median CPU seconds of each case's runs, each process on its own.
  void print() const {
    std::printf("\n%-34s %10s %10s %10s   (CPU seconds a run, medians)\n", "", "KTXCTCPD",
                "hostsim", "client");
    for (const std::string& name : order_) {
      std::vector<Sample> runs = samples_.at(name);
      const auto median = [&](double Sample::*of) {
        std::vector<double> values;
        for (const Sample& sample : runs) values.push_back(sample.*of);
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
      };
      std::printf("%-34s %10.3f %10.3f %10.3f\n", name.c_str(), median(&Sample::daemon),
                  median(&Sample::hostsim), median(&Sample::client));
    }
  }

 private:
  static Sample now(Client client, const std::function<pid_t()>& editor) {
    const double ownClient = client == Client::kMerlsrv  ? rusageSeconds(RUSAGE_CHILDREN)
                             : client == Client::kEditor ? cpuSeconds(editor())
                                                         : rusageSeconds(RUSAGE_SELF);
    return {cpuSeconds(host->relay().daemonPid()), cpuSeconds(host->relay().hostPid()), ownClient};
  }

  std::map<std::string, std::vector<Sample>> samples_;
  std::vector<std::string> order_;
};

// The rounds: every case once a round, in turn, and the figures of all of them.
bool rounds(int count, const std::vector<std::string>& only) {
  using Client = CpuTimes::Client;
  const auto wanted = [&](const std::string& name) {
    return only.empty() || std::find(only.begin(), only.end(), name) != only.end();
  };
  const merl::testing::LoopbackPair loopback;
  IconvAnchor iconvAnchor;
  std::unique_ptr<EditorSession> editor;  // of the editor save that runs
  merl::testing::InterleavedRuns runs;
  CpuTimes cpu;
  const auto add = [&](const std::string& name, std::function<bool()> body, Client client) {
    if (wanted(name))
      runs.add(name, cpu.metered(name, std::move(body), client, [&] { return editor->pid(); }));
  };
  add(
      "loopback TCP", [&] { return loopback.transfer(hostBytes); }, Client::kThisProcess);
  add(
      "iconv 37 to 1252", [&] { return iconvAnchor.convert(); }, Client::kThisProcess);
  add("direct calls GET", directGet, Client::kThisProcess);
  add("direct calls PUT", directPut, Client::kThisProcess);
  add(
      "MERLSRV start", [] { return merlsrv({}); }, Client::kMerlsrv);
  add(
      "daemon-served GET of one record",
      [] {
        return merlsrv({"GET", MemberHost::kServedServer, kOneRecordMember,
                        (merl::merlHome() / "one.txt").string(), "(NOTAG"});
      },
      Client::kMerlsrv);
  for (const auto& [road, server] :
       {std::pair<const char*, const char*>{"daemon-served", MemberHost::kServedServer},
        {"classic", MemberHost::kServer}}) {
    add(
        std::string(road) + " GET", [road = road, server = server] { return get(road, server); },
        Client::kMerlsrv);
    add(
        std::string(road) + " PUT", [road = road, server = server] { return put(road, server); },
        Client::kMerlsrv);
  }
  // The editor runs only for its saves: it loads the member before the save, and quits after it,
  // both outside the time.
  for (const auto& [road, server] :
       {std::pair<const char*, const char*>{"daemon-served", MemberHost::kServedServer},
        {"classic", MemberHost::kServer}}) {
    const std::string name = std::string(road) + " editor save";
    if (!wanted(name)) continue;
    runs.add(
        name,
        cpu.metered(
            name, [&] { return editor->save(); }, Client::kEditor, [&] { return editor->pid(); }),
        [&, server = server] { editor = std::make_unique<EditorSession>(server); },
        [&] { editor.reset(); });
  }
  const bool ok = runs.run(count);

  runs.printRates("10 MB member, wall time", memberBytes(),
                  {"MERLSRV start", "daemon-served GET of one record"});
  cpu.print();
  for (const auto& [name, pid] :
       {std::pair<const char*, pid_t>{"KTXCTCPD", host->relay().daemonPid()},
        {"hostsim", host->relay().hostPid()}})
    std::printf("%-8s resident %8ld kB, peak %8ld kB\n", name, statusKb(pid, "VmRSS"),
                statusKb(pid, "VmHWM"));
  runs.printRatioHeading();
  runs.printRatio("one-record daemon-served GET", "daemon-served GET of one record",
                  "MERLSRV start",
                  "at least 0.67 (its time at most 1.5 times MERLSRV's start with no arguments)");
  for (const char* op : {"GET", "PUT"}) {
    const std::string served = std::string("daemon-served ") + op;
    const std::string direct = std::string("direct calls ") + op;
    runs.printRatio(served, served, "loopback TCP", merl::testing::kWireGoal);
    runs.printRatio(served + " (second reference)", served, direct,
                    "at least 0.3 (the protocol allows about 0.45)");
    runs.printRatio(std::string("classic ") + op, std::string("classic ") + op, "loopback TCP",
                    merl::testing::kWireGoal);
    runs.printRatio(direct + " (the run-time's own calls)", direct, "loopback TCP",
                    merl::testing::kWireGoal);
  }
  for (const char* road : {"daemon-served", "classic"})
    runs.printRatio(std::string(road) + " PUT", std::string(road) + " PUT",
                    std::string(road) + " editor save",
                    "at most 1.2 (the save's time as a multiple of the PUT's)");
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  const merl::testing::RunHome home("merlsrv-bench");
  const GrowthPlan plan = growthPlan(argc, argv);
  const std::vector<int>& sizes = plan.sizes;
  int roundCount = 5;
  std::vector<std::string> only;  // the cases to run; all when empty
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--rounds=", 0) == 0 && std::atoi(arg.c_str() + 9) > 0) {
      roundCount = std::atoi(arg.c_str() + 9);
    } else if (arg.rfind("--only=", 0) == 0) {
      only = items(arg.substr(7));
    } else {
      std::printf(
          "usage: merlsrv_transfer_bench [--rounds=N] [--only=CASE,...] [--growth[=1,10,100]] "
          "[--growth-ops=GET,PUT] [--growth-roads=classic,daemon-served]\n"
          "cases: loopback TCP, iconv 37 to 1252, direct calls GET, direct calls PUT, MERLSRV "
          "start, daemon-served GET of one record, daemon-served GET, daemon-served PUT, classic "
          "GET, classic PUT, daemon-served editor save, classic editor save\n");
      return arg == "--help" ? 0 : 2;
    }
  }

  int status = 1;
  {
    host = std::make_unique<MemberHost>();
    if (sizes.empty()) {
      const auto records = memberRecords(kRecords);
      for (const auto& record : records)
        hostBytes.insert(hostBytes.end(), record.data.begin(), record.data.end());
      host->seed(kMember, records);
      host->seed(kEditedMember, records, "TXT");
      host->seed(kOneRecordMember, memberRecords(1));
    }
    for (const int megabytes : sizes)
      host->seed(growthMember(megabytes), memberRecords(growthRecords(megabytes)));
    if (!host->start({}, false)) {
      std::fprintf(stderr, "the host did not start: %s\n", host->failure().c_str());
    } else if (!sizes.empty()) {
      status = growth(plan) ? 0 : 1;
    } else {
      status = rounds(roundCount, only) ? 0 : 1;
    }
    host.reset();
  }
  return status;
}
