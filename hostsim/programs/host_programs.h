#pragma once
// The registry of the simulated host's programs and commands. The remote-command server runs
// every command text and program call through it; later host programs join with addProgram
// and addCommand. Registration and lookups are safe from several threads; a program or command
// runs outside the registry's lock, on its connection's thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "hostsim/model/host_job.h"

namespace merl::hostsim {

class FaultPlan;
class HostModel;
class HostPrograms;
class SimLog;
class UserSpaces;

// What a command run by a host command request with a second text ({2,3}) may set of its
// answer in place of what the request answers by itself (host_job_commands.h).
// The return code of a command whose messages are to be heeded: one of them may be an escape.
inline constexpr std::uint16_t kRcHeedMessages = 576;

struct CommandAnswer {
  std::optional<std::uint16_t> failure;  // the return code of a failed command (else 2)
  std::optional<std::uint32_t> value;
  std::optional<std::uint8_t> indicator;
  std::optional<std::string> second;  // the text after the echo's NUL
  // The return code of a command that ran but wants its messages heeded (576), on either request.
  std::optional<std::uint16_t> completion;
};

// What a program or command runs with: the host, its job, the registry (for commands that call
// programs) and the list that collects the messages it sends.
struct HostCall {
  HostModel& model;
  Job& job;
  const HostPrograms& programs;
  std::vector<HostMessage>& messages;
  // Where a command may set its answer; null where nothing would read it.
  CommandAnswer* answer = nullptr;

  // Adds a message; every "&1", "&2", ... in the text is replaced by the insert of that number.
  void send(const char* id, const char* type, std::uint16_t severity, std::string_view text,
            std::vector<std::string> inserts = {});
  // An escape message of severity 40; returns false, so that `return call.fail(...)` ends a run.
  bool fail(const char* id, std::string_view text, std::vector<std::string> inserts = {});
};

struct ProgramParameter {
  std::uint16_t usage = 1;         // 1 input, 2 output, 3 input and output
  std::vector<std::uint8_t> data;  // the input bytes, or zeros of the output's length
};

// The most parameters a program call may pass; a request with more is malformed.
inline constexpr std::size_t kMaxProgramParameters = 255;

// A program returns false when it failed (after sending an escape message).
using ProgramFn = std::function<bool(HostCall&, std::vector<ProgramParameter>&)>;

// The parameters of a command, keyword to values, after positional values got their keywords.
using ClArguments = std::map<std::string, std::vector<std::string>, std::less<>>;
using CommandFn = std::function<bool(HostCall&, const ClArguments&)>;

struct CommandDefinition {
  // Every keyword the command takes, in the order positional values fill them.
  std::vector<std::string> keywords;
  // Keywords without which the command is refused before it runs.
  std::vector<std::string> required;
  CommandFn run;
};

class HostPrograms {
 public:
  // A program `name` in `library` (both upper case).
  void addProgram(std::string library, std::string name, ProgramFn fn);
  void addCommand(std::string name, CommandDefinition definition);

  // Runs a command text; false when it failed (its messages say why: an unknown command or a
  // parameter error gives messages of severity 30). A command prompted with a '?' in front runs
  // as it is written.
  bool runCommand(HostCall& call, std::string_view text) const;
  // Checks a command text as runCommand does before it runs the command (its syntax, the
  // command, its keywords); false, with the messages runCommand would send, when it is not valid.
  bool checkCommand(HostCall& call, std::string_view text) const;

  // Calls a program; library "*LIBL" searches the job's library list. A program that is not
  // found fails with an escape message.
  bool callProgram(HostCall& call, std::string_view library, std::string_view program,
                   std::vector<ProgramParameter>& parameters) const;

  // Whether a call of `program` from "*LIBL" finds it in the job's library list.
  bool inLibraryList(const Job& job, std::string_view program) const;

 private:
  // The command's definition and arguments for the text, or false after its messages.
  bool prepare(HostCall& call, std::string_view text, CommandDefinition* definition,
               ClArguments* args) const;
  // The program of the first library of the job's list that holds it; the caller holds mutex_.
  const ProgramFn* findInLibraryList(const Job& job, std::string_view program) const;

  mutable std::shared_mutex mutex_;  // guards programs_ and commands_
  std::map<std::pair<std::string, std::string>, ProgramFn> programs_;
  std::map<std::string, CommandDefinition, std::less<>> commands_;
};

// The system programs that clients call: QSYS/QUSRJOBI (job information, formats JOBI0400 and
// JOBI0700), QSYS/QSYRUSRI (user information, format USRI0300) and QSYS/QCNSKSVR.
void addSystemPrograms(HostPrograms& programs);

// Library-list, library and job commands: ADDLIBLE, RMVLIBLE, CHGCURLIB, CHGLIBL, CRTLIB,
// CHGJOB, CALL.
void addJobCommands(HostPrograms& programs);

// SIMCOMPILE SRCMBR(LIB/FILE(MBR)) PGM(LIB/NAME) LIST(*YES|*NO) OPTION(...), a compile:
// compile_command.cpp.
void addCompileCommand(HostPrograms& programs);

// The user-space APIs QSYS/QUSCRTUS (create a user space), QSYS/QUSCHGUS (change one),
// QSYS/QUSRTVUS (retrieve from one), QSYS/QUSRUSAT (its attributes, format SPCA0100) and
// QSYS/QUSCUSAT (change its size) and the command DLTUSRSPC, on the host's user spaces. With
// `faults`, QUSCHGUS and QUSRTVUS fail where their program rules say (fault_plan.h).
void addUserSpacePrograms(HostPrograms& programs, UserSpaces& spaces, FaultPlan* faults = nullptr);

// The CCSID APIs QSYS/QTQGRDC (related default CCSID) and QSYS/QTQGESP (encoding elements)
// (ccsid_programs.cpp).
void addCcsidPrograms(HostPrograms& programs);

// The project manager's part programs QPJM/KTXCCOEN and QPJM/KTXCCOEX and its commands
// CHKOUTPART and CHGPARTINF (project_parts.cpp). With `faults`, the programs fail where their
// program rules say; with `log`, every call is written to it.
void addProjectPartPrograms(HostPrograms& programs, FaultPlan* faults = nullptr,
                            SimLog* log = nullptr);

// The product's own programs in its library QMERL: VDESYSVAL tells whether the system is a
// double-byte one (product_programs.cpp).
void addProductPrograms(HostPrograms& programs);

// Starts the STRMERL host server job of a server as `user`; false when it cannot be started.
using StrmerlStarter = std::function<bool(const std::string& server, const std::string& user)>;
// SBMJOB with a STRMERL command, which starts that job through `start` (submit_job.cpp).
void addSubmitJobCommand(HostPrograms& programs, StrmerlStarter start);

// QGPL/KTXDSPCH, the dispatcher of the workstation daemon's requests (dispatcher_program.cpp).
void addDispatcherProgram(HostPrograms& programs, UserSpaces& spaces);

// The request programs in QMERL that KTXDSPCH calls (request_programs.cpp).
void addRequestPrograms(HostPrograms& programs, UserSpaces& spaces, FaultPlan* faults = nullptr);

}  // namespace merl::hostsim
