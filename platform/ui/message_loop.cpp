#include "platform/ui/message_loop.h"

#include <chrono>
#include <exception>
#include <memory>

#include "platform/ui/back_end.h"
#include "platform/window_message/message_window.h"

namespace merl::ui {

void runMessageLoop(const std::function<MessageWindow*()>& open) {
  Backend& backend = currentBackend();
  if (&backend != &headlessBackend()) {
    std::exception_ptr failure;
    std::unique_ptr<ReadableWatch> watch;
    MessageWindow* window = nullptr;
    bool watched = false;
    // Exceptions stay out of the toolkit's loop: they end it and are thrown again after it.
    const auto handleWaiting = [&] {
      try {
        if (window->processMessages(std::chrono::milliseconds(0))) return;
      } catch (...) {
        failure = std::current_exception();
      }
      watch.reset();
      quitEventLoop();
    };
    const bool looped = runEventLoop([&] {
      try {
        window = open();
        if (window) watch = backend.watchReadable(window->readyFd(), handleWaiting);
        watched = watch != nullptr;
      } catch (...) {
        failure = std::current_exception();
      }
      if (!watch) quitEventLoop();
    });
    watch.reset();
    if (failure) std::rethrow_exception(failure);
    if (looped) {
      // A back end that cannot watch the window leaves its messages to the window's own loop.
      if (window && !watched) window->run();
      return;
    }
  }
  if (MessageWindow* own = open()) own->run();
}

}  // namespace merl::ui
