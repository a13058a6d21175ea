// The threaded wrapper classes: every request runs through runOnThread.

#include <memory>
#include <new>
#include <utility>

#include "common/request_protocol.h"
#include "request/ktxcreq.h"
#include "request/wrappers/thread_fns.h"

namespace merl::request::wrappers {
namespace {

// Makes the thread function and runs it on a thread of its own; 13 in rc when either fails.
template <typename Fn, typename... Args>
void runRequest(long* rc, Args&&... args) {
  std::shared_ptr<Fn> fn;
  try {
    fn = std::make_shared<Fn>(std::forward<Args>(args)...);
  } catch (const std::bad_alloc&) {
    *rc = kAdeNoMemory;
    return;
  }
  if (!runOnThread(std::move(fn))) *rc = kAdeNoMemory;
}

// Closes the held stream on a thread and forgets it.
void closeHeld(ADECB*& handle) {
  if (handle == nullptr) return;
  long ignored = 0;
  runRequest<AdeCloseFn>(&ignored, handle);
  handle = nullptr;
}

// A list replaces the stream the object holds: the held one is closed first, so that its
// server is not kept busy for the object's lifetime.
template <typename Fn, typename... Args>
long openList(long& rc, ADECB*& handle, Args... args) {
  closeHeld(handle);
  runRequest<Fn>(&rc, args..., &handle, &rc);
  return rc;
}

}  // namespace
}  // namespace merl::request::wrappers

using merl::request::wrappers::closeHeld;
using merl::request::wrappers::openList;
using merl::request::wrappers::runRequest;
namespace w = merl::request::wrappers;

HSRVBldPgm::HSRVBldPgm(char* server, char* command, char* member, unsigned long options,
                       long* value, int* indicator, int* logged, char* info)
    : rc(0), handle(nullptr) {
  runRequest<w::AdeBlockOpenCompileFn>(&rc, server, command, member, options, value, indicator,
                                       logged, info, &handle, &rc);
}
HSRVBldPgm::~HSRVBldPgm() { closeHeld(handle); }
long HSRVBldPgm::getrc() { return rc; }

HSRVExecute::HSRVExecute(char* server, char* command, char* second, unsigned long flags,
                         long* value, int* indicator, int* logged)
    : rc(0) {
  runRequest<w::VDEExecuteFn>(&rc, server, command, second, flags, value, indicator, logged, &rc);
}
HSRVExecute::~HSRVExecute() = default;
long HSRVExecute::getrc() { return rc; }

HSRVReadWrite::HSRVReadWrite(char* server, char opcode, unsigned long flags, void* data)
    : opened(0), rc(0), handle(nullptr) {
  runRequest<w::AdeOpenFn>(&rc, server, opcode, flags, data, &handle, &rc);
}
HSRVReadWrite::~HSRVReadWrite() { closeHeld(handle); }
long HSRVReadWrite::open() {
  opened = 1;
  return rc;
}
long HSRVReadWrite::read(char* buffer, unsigned short length, unsigned short* outLength) {
  if (!opened) return merl::request::kAdeTransportFailed;
  runRequest<w::AdeReadFn>(&rc, handle, buffer, length, outLength, &rc);
  return rc;
}
long HSRVReadWrite::write(char* buffer, unsigned short length, unsigned short* outLength) {
  if (!opened) return merl::request::kAdeTransportFailed;
  runRequest<w::AdeWriteFn>(&rc, handle, buffer, length, outLength, &rc);
  return rc;
}
long HSRVReadWrite::getrc() { return rc; }

HSRVFile::HSRVFile() : rc(0), handle(nullptr) {}
HSRVFile::~HSRVFile() { closeHeld(handle); }
long HSRVFile::list(char* server, char* selection, unsigned long options) {
  return openList<w::AdeOpenListFn>(rc, handle, server, selection, options);
}
long HSRVFile::list(char* server, ADELIBIN* in) {
  return openList<w::AdeOpenList2Fn>(rc, handle, server, in);
}
long HSRVFile::read(char* buffer, unsigned short length, unsigned short* outLength) {
  runRequest<w::AdeReadFn>(&rc, handle, buffer, length, outLength, &rc);
  return rc;
}
long HSRVFile::get(char* server, char* member, char* localFile, unsigned long options,
                   char* stamp) {
  runRequest<w::AdeGetFileFn>(&rc, server, member, localFile, options, stamp, &rc);
  return rc;
}
long HSRVFile::put(char* server, char* localFile, char* member, unsigned long options,
                   char* stamp) {
  runRequest<w::AdePutFileFn>(&rc, server, localFile, member, options, stamp, &rc);
  return rc;
}
long HSRVFile::getrc() { return rc; }

HSRVPart::HSRVPart() : rc(0), handle(nullptr) {}
HSRVPart::~HSRVPart() { closeHeld(handle); }
long HSRVPart::list(char* server, char* selection, unsigned long options) {
  return openList<w::AdeOpenListFn>(rc, handle, server, selection, options);
}
long HSRVPart::list(char* server, ADELIBIN* in) {
  return openList<w::AdeOpenList2Fn>(rc, handle, server, in);
}
long HSRVPart::get(char* server, unsigned long flags, char* serverType, char* partText,
                   char* out) {
  runRequest<w::AdeLibGetPartFn>(&rc, server, flags, serverType, partText, out, &rc);
  return rc;
}
long HSRVPart::put(char* a, char* b, char* c, char* d) {
  runRequest<w::AdeLibCheckInPartFn>(&rc, a, b, c, d, &rc);
  return rc;
}
long HSRVPart::getrc() { return rc; }
