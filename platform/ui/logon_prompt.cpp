#include "platform/ui/logon_prompt.h"

#include <mutex>

namespace merl::ui {

namespace {

std::mutex& promptLock() {
  static auto* lock = new std::mutex;  // never destroyed: prompts may be asked for at exit
  return *lock;
}

std::shared_ptr<LogonPrompt>& currentPrompt() {
  static auto* prompt = new std::shared_ptr<LogonPrompt>(std::make_shared<WindowLogonPrompt>());
  return *prompt;
}

}  // namespace

LogonPrompt::~LogonPrompt() = default;

std::shared_ptr<LogonPrompt> logonPrompt() {
  std::lock_guard guard(promptLock());
  return currentPrompt();
}

void setLogonPrompt(std::shared_ptr<LogonPrompt> prompt) {
  std::lock_guard guard(promptLock());
  currentPrompt() = prompt ? std::move(prompt) : std::make_shared<WindowLogonPrompt>();
}

}  // namespace merl::ui
