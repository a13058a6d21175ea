#include "request/wrappers/thread_fns.h"

#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

namespace merl::request::wrappers {
namespace {

std::mutex hookMutex;  // guards both hooks
std::function<void()> threadHook;
std::function<void(std::uint16_t)> closeHook;

template <class Hook>
void replaceHook(Hook& hook, Hook with) {
  const std::lock_guard lock(hookMutex);
  hook = std::move(with);
}

template <class Hook>
Hook currentHook(const Hook& hook) {
  const std::lock_guard lock(hookMutex);
  return hook;
}

MemberStamp* asStamp(char* stamp) { return reinterpret_cast<MemberStamp*>(stamp); }

}  // namespace

void setThreadHook(std::function<void()> hook) { replaceHook(threadHook, std::move(hook)); }

void setCloseHook(std::function<void(std::uint16_t)> hook) {
  replaceHook(closeHook, std::move(hook));
}

bool runOnThread(std::shared_ptr<IThreadFn> fn) {
  const std::function<void()> hook = currentHook(threadHook);
  try {
    std::thread thread([&fn, &hook] {
      if (hook) hook();
      fn->run();
    });
    thread.join();
  } catch (const std::system_error&) {
    return false;
  }
  fn.reset();
  return true;
}

void AdeOpenFn::run() {
  *rc_ = AdeOpen(server_, static_cast<std::uint8_t>(opcode_), static_cast<std::uint32_t>(flags_),
                 data_, handle_);
}

void AdeReadFn::run() { *rc_ = AdeRead(handle_, buffer_, length_, outLength_); }

void AdeWriteFn::run() { *rc_ = AdeWrite(handle_, buffer_, length_, outLength_); }

void AdeCloseFn::run() {
  const std::uint16_t result = AdeClose(handle_);
  if (const auto hook = currentHook(closeHook)) hook(result);
}

void AdeBlockOpenCompileFn::run() {
  std::uint32_t value = value_ ? static_cast<std::uint32_t>(*value_) : 0;
  std::uint32_t indicator = indicator_ ? static_cast<std::uint32_t>(*indicator_) : 0;
  *rc_ = AdeBlockOpenCompile(server_, command_, member_, static_cast<std::uint32_t>(options_),
                             value_ ? &value : nullptr, indicator_ ? &indicator : nullptr,
                             logged_, info_, handle_);
  if (value_) *value_ = static_cast<long>(value);
  if (indicator_) *indicator_ = static_cast<int>(indicator);
}

void VDEExecuteFn::run() {
  std::uint32_t value = value_ ? static_cast<std::uint32_t>(*value_) : 0;
  std::uint8_t indicator = indicator_ ? static_cast<std::uint8_t>(*indicator_) : 0;
  *rc_ = VDEExecute(server_, command_, second_, static_cast<std::uint32_t>(flags_),
                    value_ ? &value : nullptr, indicator_ ? &indicator : nullptr, logged_);
  if (value_) *value_ = static_cast<long>(value);
  if (indicator_) *indicator_ = indicator;
}

void AdeOpenListFn::run() {
  *rc_ = AdeOpenList(server_, selection_, static_cast<std::uint32_t>(options_), handle_);
}

void AdeOpenList2Fn::run() { *rc_ = AdeOpenList2(server_, in_, handle_); }

void AdeGetFileFn::run() {
  *rc_ = AdeGetFile(server_, first_, second_, static_cast<std::uint32_t>(options_),
                    asStamp(stamp_));
}

void AdePutFileFn::run() {
  *rc_ = AdePutFile(server_, first_, second_, static_cast<std::uint32_t>(options_),
                    asStamp(stamp_));
}

void AdeLibGetPartFn::run() {
  *rc_ = AdeLibGetPart(server_, static_cast<std::uint32_t>(flags_), serverType_, partText_, out_);
}

AdeLibCheckInPartFn::AdeLibCheckInPartFn(char* a, char* b, char* c, char* d, long* rc)
    : a_(a), b_(b), c_(c), d_(d), rc_(rc) {
  *rc_ = AdeLibCheckInPart(a_, b_, c_, d_);
}

}  // namespace merl::request::wrappers
