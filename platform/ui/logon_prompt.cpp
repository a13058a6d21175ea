#include "platform/ui/logon_prompt.h"

#include <cstdio>
#include <mutex>

namespace merl::ui {

namespace {

std::mutex& promptLock() {
  static auto* lock = new std::mutex;  // never destroyed: prompts may be asked for at exit
  return *lock;
}

std::shared_ptr<LogonPrompt>& currentPrompt() {
  static auto* prompt = new std::shared_ptr<LogonPrompt>(std::make_shared<HeadlessLogonPrompt>());
  return *prompt;
}

}  // namespace

BoxAnswer HeadlessLogonPrompt::logon(LogonBox& box) {
  std::fprintf(stderr, "Logon for %s cancelled: no display to ask on.\n", box.location.c_str());
  return BoxAnswer::kCancel;
}

BoxAnswer HeadlessLogonPrompt::changePassword(ChangePasswordBox& box) {
  std::fprintf(stderr, "Password change for %s on %s cancelled: no display to ask on.\n",
               box.userId.c_str(), box.systemName.c_str());
  return BoxAnswer::kCancel;
}

BoxAnswer HeadlessLogonPrompt::message(const MessageBox& box) {
  std::fprintf(stderr, "%s: %s\n", box.title.c_str(), box.text.c_str());
  return box.defaultAnswer;
}

std::shared_ptr<LogonPrompt> logonPrompt() {
  std::lock_guard guard(promptLock());
  return currentPrompt();
}

void setLogonPrompt(std::shared_ptr<LogonPrompt> prompt) {
  std::lock_guard guard(promptLock());
  currentPrompt() = prompt ? std::move(prompt) : std::make_shared<HeadlessLogonPrompt>();
}

}  // namespace merl::ui
