#pragma once
// Test helpers: a channel's server end served on a thread of the test with a handler that
// records every call and answers as the test says, and a client end closed at scope end.

#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/ktxcglob/ipc_channel.h"

namespace merl::ipc::testing {

// One call of the handler: the request code, the length it was given, and the request data
// (for Read and Shutdown: none).
struct Call {
  int code;
  int length;
  std::string data;
  bool operator==(const Call&) const = default;
};

// The handler's answer: its result, and when that is nonzero the reply code, the reply data
// (copied into the data area) and the length (-1: the data's size).
struct Answer {
  Answer(int result = 1, int code = 0, std::string data = {}, int length = -1)
      : result(result), code(code), data(std::move(data)), length(length) {}
  int result;
  int code;
  std::string data;
  int length;
};

// The daemon's own answers: Write and Write-Done take everything, a Read has nothing more, a
// Shutdown ends the loop.
inline Answer plainAnswer(const Call& call) {
  switch (call.code) {
    case kIpcRequestWrite:
    case kIpcRequestWriteDone:
      return {1, kIpcReplyDone, {}, call.length};
    case kIpcRequestShutdown:
      return {1, kIpcReplyShutdown};
    case kIpcRequestRead:
      return {1, kIpcReplyDone};
    default:
      return {1, kIpcReplyNone};
  }
}

class ServedChannel {
 public:
  using Behaviour = std::function<Answer(const Call&)>;

  explicit ServedChannel(std::string name, Behaviour behaviour = plainAnswer)
      : name_(std::move(name)), behaviour_(std::move(behaviour)) {
    std::promise<int> opened;
    auto result = opened.get_future();
    thread_ = std::thread([this, &opened] {
      int error = 0;
      IpcChannel* server = IpcOpen(name_.c_str(), kIpcServer, &error);
      opened.set_value(error);
      if (server == nullptr) return;
      IpcSetUserData(server, this);
      IpcHandlerRecord record{&ServedChannel::handler, &ServedChannel::clientGone};
      int served = IpcServe(server, &record);
      IpcClose(server);
      served_.set_value(served);
    });
    openError_ =
        result.wait_for(std::chrono::seconds(20)) == std::future_status::ready ? result.get() : -1;
    servedResult_ = served_.get_future().share();
  }
  ServedChannel(const ServedChannel&) = delete;
  ServedChannel& operator=(const ServedChannel&) = delete;

  // Ends the loop when it still runs (as the daemon's own shutdown does: a client of this
  // process asks for it) and waits for the thread.
  ~ServedChannel() {
    if (openError_ == 0 && !ended(std::chrono::milliseconds(0))) {
      int error = 0;
      if (IpcChannel* client = IpcOpen(name_.c_str(), kIpcClient, &error)) {
        IpcShutdown(client);
        IpcClose(client);
      }
    }
    thread_.join();
  }

  int openError() const { return openError_; }

  // Whether the loop has ended within `within`.
  bool ended(std::chrono::milliseconds within = std::chrono::seconds(20)) {
    return servedResult_.wait_for(within) == std::future_status::ready;
  }
  // What IpcServe returned; waits for it.
  int served() { return ended() ? servedResult_.get() : -1; }

  std::vector<Call> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  // How often the loop has found the client that held the channel gone.
  int clientsGone() {
    std::lock_guard lock(mutex_);
    return clientsGone_;
  }
  void forget() {
    std::lock_guard lock(mutex_);
    calls_.clear();
  }

 private:
  static int handler(IpcChannel* channel, unsigned char* data, int* length, int* code) {
    auto* self = static_cast<ServedChannel*>(IpcGetUserData(channel));
    Call call{*code, *length, {}};
    if (*code != kIpcRequestRead && *code != kIpcRequestShutdown)
      call.data.assign(reinterpret_cast<const char*>(data), static_cast<std::size_t>(*length));
    {
      std::lock_guard lock(self->mutex_);
      self->calls_.push_back(call);
    }
    Answer answer = self->behaviour_(call);
    if (answer.result == 0) return 0;
    std::memcpy(data, answer.data.data(), std::min<std::size_t>(answer.data.size(), kIpcDataSize));
    *length = answer.length >= 0 ? answer.length : static_cast<int>(answer.data.size());
    *code = answer.code;
    return answer.result;
  }

  static int clientGone(IpcChannel* channel) {
    auto* self = static_cast<ServedChannel*>(IpcGetUserData(channel));
    std::lock_guard lock(self->mutex_);
    ++self->clientsGone_;
    return 1;  // the loop goes on
  }

  std::string name_;
  Behaviour behaviour_;
  std::thread thread_;
  int openError_ = -1;
  std::promise<int> served_;
  std::shared_future<int> servedResult_;
  std::mutex mutex_;
  std::vector<Call> calls_;  // guarded by mutex_
  int clientsGone_ = 0;      // guarded by mutex_
};

// A client end for the scope, opened by the calling thread.
class Client {
 public:
  explicit Client(const std::string& name) : channel_(IpcOpen(name.c_str(), kIpcClient, &error_)) {}
  ~Client() { close(); }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  IpcChannel* get() const { return channel_; }
  int error() const { return error_; }
  int close() {
    int rc = IpcClose(channel_);
    channel_ = nullptr;
    return rc;
  }

 private:
  int error_ = -1;
  IpcChannel* channel_;
};

}  // namespace merl::ipc::testing
