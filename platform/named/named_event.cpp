#include "platform/named/named_event.h"

#include <cerrno>

#include "platform/named/futex_word.h"
#include "platform/named/named_wait_deadline.h"

namespace merl::named {

namespace {

static_assert(std::atomic_ref<std::uint32_t>::is_always_lock_free);

std::atomic_ref<std::uint32_t> state(std::uint32_t* word) {
  return std::atomic_ref<std::uint32_t>(*word);
}

std::uint32_t* wordOf(ObjectFile& file, std::error_code& ec) {
  auto payload = file.map(ec);
  return ec ? nullptr : reinterpret_cast<std::uint32_t*>(payload.data());
}

}  // namespace

NamedEvent NamedEvent::create(std::string_view name, std::error_code& ec) {
  NamedEvent event;
  // A new payload is zero, which is "not set": nothing to initialise.
  event.file_ = ObjectFile::createOrOpen(name, ObjectKind::kEvent, sizeof(std::uint32_t), {},
                                         sizeof(std::uint32_t), ec);
  if (!ec) event.word_ = wordOf(event.file_, ec);
  if (ec) event.close();
  return event;
}

NamedEvent NamedEvent::open(std::string_view name, std::error_code& ec) {
  NamedEvent event;
  event.file_ = ObjectFile::openExisting(name, ObjectKind::kEvent, sizeof(std::uint32_t), ec);
  if (!ec) event.word_ = wordOf(event.file_, ec);
  if (ec) event.close();
  return event;
}

bool NamedEvent::set() {
  if (word_ == nullptr) {
    errno = EBADF;
    return false;
  }
  state(word_).store(1, std::memory_order_release);
  return futexWakeAll(word_);
}

bool NamedEvent::reset() {
  if (word_ == nullptr) {
    errno = EBADF;
    return false;
  }
  state(word_).store(0, std::memory_order_release);
  return true;
}

WaitResult NamedEvent::wait(std::chrono::milliseconds timeout) {
  if (word_ == nullptr) {
    errno = EBADF;
    return WaitResult::kFailed;
  }
  bool bounded = timeout != kWaitForever;
  timespec deadline = bounded ? monotonicDeadline(timeout) : timespec{};
  while (state(word_).load(std::memory_order_acquire) == 0) {
    // Wake-ups that find the event reset again wait on to the same deadline.
    const WaitResult woken = futexWait(word_, 0, bounded ? &deadline : nullptr);
    if (woken != WaitResult::kSignaled) return woken;
  }
  return WaitResult::kSignaled;
}

void NamedEvent::close() {
  word_ = nullptr;
  file_.close();
}

}  // namespace merl::named
