// A process of the request library, told what to do one line at a time on its standard input and
// answering one line for each on its standard output. Blocks it holds are kept in numbered slots.
//
//   alloc SLOT NAME SIZE   -> "ok" | "null"       write SLOT TEXT -> "ok" (TEXT and a NUL)
//   get SLOT NAME          -> "ok" | "null"       read SLOT       -> the text up to a NUL
//   free SLOT              -> "ok"                mid SLOT        -> VDESharedMID
//   init FLAGS             -> VDEInit's result    isvde SERVER    -> IsVDEServer's result
//   init-unpaused          -> VDEInit's result, the pauses it asked for and their sum, with
//                             pauses that do not wait
//   connect SERVER         -> VDEConnectXCB's result
//   isvde-times N SERVER   -> IsVDEServer's results of N calls in a row, and the handle block's
//                             reads of this process so far
//   pid                    -> the process id
//   group                  -> "ok" once the process leads a process group of its own, as a
//                             program started from a shell's command line does
//   signon SERVER          -> signon's result
//   why                    -> VDEDaemonStartFailure's text
//   bound MS               -> "ok" once the daemon transport's waits end after MS milliseconds
//   send SERVER            -> VSendRequest's result for a member read (VDEGETFILE) of SERVER
//   receive                -> VDESpaceRead's result for the member read sent last
//   catch-sigint           -> "ok" once SIGINT has a handler of the program's own, which counts
//   raise-sigint           -> how many SIGINTs that handler has caught, after one more is raised
// NAME may not hold blanks.

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "request/ktxcreq.h"
#include "request/services/daemon/daemon_handle.h"
#include "request/services/daemon/daemon_transport.h"
#include "request/services/daemon/sleeper.h"
#include "request/streams/transport/adecb.h"

namespace {

std::uint32_t pauses = 0;
std::uint32_t paused = 0;
volatile sig_atomic_t caught = 0;

void countPause(std::uint32_t milliseconds) {
  ++pauses;
  paused += milliseconds;
}

}  // namespace

int main() {
  std::map<int, void*> slots;
  std::unique_ptr<ADECB, void (*)(ADECB*)> read(nullptr, AdeFreeADECB);
  for (std::string line; std::getline(std::cin, line);) {
    std::istringstream in(line);
    std::string command, name;
    int slot = 0;
    in >> command;
    if (command == "alloc") {
      std::uint32_t size = 0;
      in >> slot >> name >> size;
      slots[slot] = VDEAllocNamedSharedMem(name.c_str(), size);
      std::cout << (slots[slot] ? "ok" : "null") << std::endl;
    } else if (command == "get") {
      in >> slot >> name;
      slots[slot] = VDEGetNamedSharedMem(name.c_str());
      std::cout << (slots[slot] ? "ok" : "null") << std::endl;
    } else if (command == "free") {
      in >> slot;
      VDEFreeNamedSharedMem(slots[slot]);
      slots.erase(slot);
      std::cout << "ok" << std::endl;
    } else if (command == "write") {
      in >> slot >> name;
      std::memcpy(slots[slot], name.c_str(), name.size() + 1);
      std::cout << "ok" << std::endl;
    } else if (command == "read") {
      in >> slot;
      std::cout << static_cast<const char*>(slots[slot]) << std::endl;
    } else if (command == "mid") {
      in >> slot;
      std::cout << VDESharedMID(slots[slot]) << std::endl;
    } else if (command == "init") {
      std::uint32_t flags = 0;
      in >> flags;
      std::cout << VDEInit("SERVER", flags) << std::endl;
    } else if (command == "init-unpaused") {
      merl::request::setSleeper(countPause);
      const int result = VDEInit("SERVER", 0);
      merl::request::setSleeper(nullptr);
      std::cout << result << " " << pauses << " " << paused << std::endl;
    } else if (command == "isvde") {
      in >> name;
      std::cout << IsVDEServer(name.c_str()) << std::endl;
    } else if (command == "isvde-times") {
      int times = 0;
      in >> times >> name;
      std::string results;
      for (int i = 0; i < times; ++i) results += std::to_string(IsVDEServer(name.c_str()));
      std::cout << results << " " << merl::request::handleBlockReads() << std::endl;
    } else if (command == "connect") {
      in >> name;
      std::cout << VDEConnectXCB(name.c_str()) << std::endl;
    } else if (command == "why") {
      std::string text(VDEDaemonStartFailure(nullptr, 0) + 1, '\0');
      text.resize(VDEDaemonStartFailure(text.data(), static_cast<std::uint32_t>(text.size())));
      std::cout << text << std::endl;
    } else if (command == "bound") {
      long milliseconds = 0;
      in >> milliseconds;
      merl::request::setDaemonWaitBound(std::chrono::milliseconds(milliseconds));
      std::cout << "ok" << std::endl;
    } else if (command == "send") {
      in >> name;
      read.reset(new ADECB);
      merl::request::setServer(*read, name.c_str());
      std::memcpy(read->programName, "VDEGETFILE", merl::request::kProgramNameSize);
      read->opcode = merl::request::kOpMemberRead;
      const std::uint8_t request[4] = {0, 1, 0, 1};
      std::cout << merl::request::VSendRequest(read.get(), request, sizeof request, "*YES      ")
                << std::endl;
    } else if (command == "receive") {
      std::uint8_t record[256];
      int length = sizeof record;
      std::cout << merl::request::VDESpaceRead(record, &length, read.get()) << std::endl;
    } else if (command == "signon") {
      in >> name;
      std::cout << signon(name.c_str()) << std::endl;
    } else if (command == "catch-sigint") {
      std::cout << (::signal(SIGINT, [](int) { caught = caught + 1; }) != SIG_ERR ? "ok" : "failed")
                << std::endl;
    } else if (command == "raise-sigint") {
      ::raise(SIGINT);
      std::cout << caught << std::endl;
    } else if (command == "pid") {
      std::cout << ::getpid() << std::endl;
    } else if (command == "group") {
      std::cout << (::setpgid(0, 0) == 0 ? "ok" : "failed") << std::endl;
    } else {
      std::cout << "unknown" << std::endl;
    }
  }
}
