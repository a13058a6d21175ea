// A workstation process for the channel's tests: opens either end of a channel on command, one
// command a line on standard input, one answer a line on standard output.
//
//   serve NAME   opens the server end ("opened ERROR") and serves until the loop ends ("served
//                RC"): written records are kept, a Read answers with them (Done), a Shutdown
//                ends the loop; a record "block" makes the handler say "handling" and never
//                answer, a record "slow" makes it say "handling slow" and answer after the
//                next input line; when a client goes with records kept, they are dropped
//                ("dropped TEXT")
//   open NAME    opens a client end: the error
//   open-on-thread NAME
//                the same, on a thread that ends after the open
//   write TEXT   IpcWrite with flag 2: the result
//   read         IpcRead with room for 65,536 bytes: "RESULT REPLY TEXT"
//   close        IpcClose of the client end: the result
//   busy NAME    IpcServerBusy: "RESULT BUSY"
//   bound MS     the bound of this process's waits for a server, in milliseconds: "bound MS"
//   exit         ends normally

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/ktxcglob/ipc_channel.h"
#include "platform/ktxcglob/ipc_control_block.h"

namespace {

std::string kept;

int handler(IpcChannel*, unsigned char* data, int* length, int* code) {
  switch (*code) {
    case kIpcRequestWrite:
    case kIpcRequestWriteDone:
      kept.append(reinterpret_cast<const char*>(data), static_cast<std::size_t>(*length));
      if (kept == "block") {
        std::cout << "handling" << std::endl;
        for (;;) ::pause();
      }
      if (kept.ends_with("slow")) {
        std::cout << "handling slow" << std::endl;
        std::string go;
        std::getline(std::cin, go);
      }
      *code = kIpcReplyDone;
      return 1;
    case kIpcRequestRead:
      *length =
          static_cast<int>(std::min<std::size_t>(kept.size(), static_cast<std::size_t>(*length)));
      std::memcpy(data, kept.data(), static_cast<std::size_t>(*length));
      kept.clear();
      *code = kIpcReplyDone;
      return 1;
    default:
      *code = kIpcReplyShutdown;
      return 1;
  }
}

int clientGone(IpcChannel*) {
  if (!kept.empty()) std::cout << "dropped " << kept << std::endl;
  kept.clear();
  return 1;
}

}  // namespace

int main() {
  IpcChannel* client = nullptr;
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream words(line);
    std::string command, argument;
    words >> command >> argument;
    if (command == "serve") {
      int error = 0;
      IpcChannel* server = IpcOpen(argument.c_str(), kIpcServer, &error);
      std::cout << "opened " << error << std::endl;
      if (server == nullptr) continue;
      IpcHandlerRecord record{handler, clientGone};
      int served = IpcServe(server, &record);
      IpcClose(server);
      std::cout << "served " << served << std::endl;
    } else if (command == "open") {
      int error = 0;
      client = IpcOpen(argument.c_str(), kIpcClient, &error);
      std::cout << error << std::endl;
    } else if (command == "open-on-thread") {
      int error = 0;
      std::thread([&] { client = IpcOpen(argument.c_str(), kIpcClient, &error); }).join();
      std::cout << error << std::endl;
    } else if (command == "write") {
      int length = static_cast<int>(argument.size()), flag = 2;
      std::cout << IpcWrite(client, argument.data(), &length, &flag) << std::endl;
    } else if (command == "read") {
      std::string buffer(kIpcDataSize, '\0');
      int length = kIpcDataSize, reply = 0;
      int rc = IpcRead(client, buffer.data(), &length, &reply);
      std::cout << rc << " " << reply << " " << buffer.substr(0, static_cast<std::size_t>(length))
                << std::endl;
    } else if (command == "close") {
      std::cout << IpcClose(client) << std::endl;
      client = nullptr;
    } else if (command == "busy") {
      int busy = -1;
      int rc = IpcServerBusy(argument.c_str(), &busy);
      std::cout << rc << " " << busy << std::endl;
    } else if (command == "bound") {
      merl::ipc::setWaitBound(std::chrono::milliseconds(std::stol(argument)));
      std::cout << "bound " << merl::ipc::waitBound().count() << std::endl;
    } else if (command == "exit") {
      return 0;
    } else {
      std::cout << "unknown command" << std::endl;
    }
  }
  return 0;
}
