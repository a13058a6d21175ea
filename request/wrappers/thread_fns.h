#pragma once
// The thread functions of the wrapper classes: each holds a request's arguments, the address of
// the wrapper's stream handle where the request opens a stream, and the address of the wrapper's
// rc; run() calls the request and stores its code there. runOnThread runs one on a thread of its
// own and waits for it.

#include <cstdint>
#include <functional>
#include <memory>

#include "request/ktxcreq.h"

namespace merl::request::wrappers {

class IThreadFn {
 public:
  virtual ~IThreadFn() = default;
  virtual void run() = 0;
};

// Runs fn on a new thread and waits for it. The reference is released before the return. False
// when the thread could not be started (fn did not run).
bool runOnThread(std::shared_ptr<IThreadFn> fn);

// Called on the thread of every thread function before it runs (tests record the thread here).
void setThreadHook(std::function<void()> hook);

// Called with the result of every close a wrapper runs, which the wrapper itself drops (tests
// see a failed close here).
void setCloseHook(std::function<void(std::uint16_t)> hook);

class AdeOpenFn : public IThreadFn {
 public:
  AdeOpenFn(char* server, char opcode, unsigned long flags, void* data, ADECB** handle, long* rc)
      : server_(server), opcode_(opcode), flags_(flags), data_(data), handle_(handle), rc_(rc) {}
  void run() override;

 private:
  char* server_;
  char opcode_;
  unsigned long flags_;
  void* data_;
  ADECB** handle_;
  long* rc_;
};

// AdeReadFn and AdeWriteFn hold the same arguments.
class AdeRecordFn : public IThreadFn {
 public:
  AdeRecordFn(ADECB* handle, char* buffer, unsigned short length, unsigned short* outLength,
              long* rc)
      : handle_(handle), buffer_(buffer), length_(length), outLength_(outLength), rc_(rc) {}

 protected:
  ADECB* handle_;
  char* buffer_;
  unsigned short length_;
  unsigned short* outLength_;
  long* rc_;
};

class AdeReadFn : public AdeRecordFn {
 public:
  using AdeRecordFn::AdeRecordFn;
  void run() override;
};

class AdeWriteFn : public AdeRecordFn {
 public:
  using AdeRecordFn::AdeRecordFn;
  void run() override;
};

// Closes a stream; the result goes to the close hook alone.
class AdeCloseFn : public IThreadFn {
 public:
  explicit AdeCloseFn(ADECB* handle) : handle_(handle) {}
  void run() override;

 private:
  ADECB* handle_;
};

class AdeBlockOpenCompileFn : public IThreadFn {
 public:
  AdeBlockOpenCompileFn(char* server, char* command, char* member, unsigned long options,
                        long* value, int* indicator, int* logged, char* info, ADECB** handle,
                        long* rc)
      : server_(server), command_(command), member_(member), options_(options), value_(value),
        indicator_(indicator), logged_(logged), info_(info), handle_(handle), rc_(rc) {}
  void run() override;

 private:
  char* server_;
  char* command_;
  char* member_;
  unsigned long options_;
  long* value_;
  int* indicator_;
  int* logged_;
  char* info_;
  ADECB** handle_;
  long* rc_;
};

class VDEExecuteFn : public IThreadFn {
 public:
  VDEExecuteFn(char* server, char* command, char* second, unsigned long flags, long* value,
               int* indicator, int* logged, long* rc)
      : server_(server), command_(command), second_(second), flags_(flags), value_(value),
        indicator_(indicator), logged_(logged), rc_(rc) {}
  void run() override;

 private:
  char* server_;
  char* command_;
  char* second_;
  unsigned long flags_;
  long* value_;
  int* indicator_;
  int* logged_;
  long* rc_;
};

class AdeOpenListFn : public IThreadFn {
 public:
  AdeOpenListFn(char* server, char* selection, unsigned long options, ADECB** handle, long* rc)
      : server_(server), selection_(selection), options_(options), handle_(handle), rc_(rc) {}
  void run() override;

 private:
  char* server_;
  char* selection_;
  unsigned long options_;
  ADECB** handle_;
  long* rc_;
};

class AdeOpenList2Fn : public IThreadFn {
 public:
  AdeOpenList2Fn(char* server, ADELIBIN* in, ADECB** handle, long* rc)
      : server_(server), in_(in), handle_(handle), rc_(rc) {}
  void run() override;

 private:
  char* server_;
  ADELIBIN* in_;
  ADECB** handle_;
  long* rc_;
};

// AdeGetFileFn and AdePutFileFn hold the same five arguments.
class AdeFileFn : public IThreadFn {
 public:
  AdeFileFn(char* server, char* first, char* second, unsigned long options, char* stamp, long* rc)
      : server_(server), first_(first), second_(second), options_(options), stamp_(stamp),
        rc_(rc) {}

 protected:
  char* server_;
  char* first_;
  char* second_;
  unsigned long options_;
  char* stamp_;
  long* rc_;
};

class AdeGetFileFn : public AdeFileFn {
 public:
  using AdeFileFn::AdeFileFn;  // server, member, local file, options, stamp
  void run() override;
};

class AdePutFileFn : public AdeFileFn {
 public:
  using AdeFileFn::AdeFileFn;  // server, local file, member, options, stamp
  void run() override;
};

class AdeLibGetPartFn : public IThreadFn {
 public:
  AdeLibGetPartFn(char* server, unsigned long flags, char* serverType, char* partText, char* out,
                  long* rc)
      : server_(server), flags_(flags), serverType_(serverType), partText_(partText), out_(out),
        rc_(rc) {}
  void run() override;

 private:
  char* server_;
  unsigned long flags_;
  char* serverType_;
  char* partText_;
  char* out_;
  long* rc_;
};

// Runs AdeLibCheckInPart when it is made, on the caller's thread; run does nothing.
class AdeLibCheckInPartFn : public IThreadFn {
 public:
  AdeLibCheckInPartFn(char* a, char* b, char* c, char* d, long* rc);
  void run() override {}

 private:
  char* a_;
  char* b_;
  char* c_;
  char* d_;
  long* rc_;
};

}  // namespace merl::request::wrappers
