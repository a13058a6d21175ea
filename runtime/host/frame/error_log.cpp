#include "runtime/host/frame/error_log.h"

#include <ctime>

#include "platform/base/append_file.h"
#include "platform/base/i_exception.h"
#include "platform/base/merl_home.h"
#include "runtime/host/frame/message_text.h"

namespace {

std::string timeStamp() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  char text[64] = {};
  if (!localtime_r(&now, &local) || !asctime_r(&local, text)) return "?";
  std::string stamp(text);
  while (!stamp.empty() && stamp.back() == '\n') stamp.pop_back();
  return stamp;
}

}  // namespace

ErrorLog::ErrorLog()
    : logFilePath_(merl::nvkcomDir() / "GWQCERRS.LOG"),
      programName_(merl::programFile().filename().string()) {
  if (programName_.empty()) programName_ = "<UNKNOWN>.EXE";
}

ErrorLog::~ErrorLog() { end(); }

void ErrorLog::end() {
  std::lock_guard guard(lock_);
  // The closing line goes only into a log that is still there: a process may end after its
  // home was removed, and must not make it again.
  if (loggingBegun_ && std::filesystem::exists(logFilePath_.parent_path()))
    append(line(timeStamp(), "*** Error logging ends ***"));
  loggingBegun_ = false;
}

std::string ErrorLog::line(const std::string& stamp, const std::string& text) const {
  return programName_ + ' ' + stamp + ' ' + text + '\n';
}

void ErrorLog::append(const std::string& lines) {
  std::error_code ec;
  std::filesystem::create_directories(logFilePath_.parent_path(), ec);
  // Logging never disturbs the caller: a failed write is dropped.
  (void)merl::appendToFile(logFilePath_, lines);
}

void ErrorLog::write(const std::string& text) {
  std::lock_guard guard(lock_);
  const std::string stamp = timeStamp();
  std::string lines;
  if (!loggingBegun_) lines = line(stamp, "** Error logging begins **");
  lines += line(stamp, text);
  append(lines);
  loggingBegun_ = true;
}

void ErrorLog::logException(const IException& exception) {
  const auto& locations = exception.locations();
  if (locations.empty()) {
    write(wvcc::messageText(126, exception.name()));
    return;
  }
  for (std::size_t i = 0; i < locations.size(); ++i) {
    const auto& where = locations[i];
    write(wvcc::messageText(i == 0 ? 124 : 125, exception.name(), where.functionName.c_str(),
                            where.fileName.c_str(), std::to_string(where.lineNumber).c_str()));
  }
}

void ErrorLog::logMessage(const char* signature) { write(wvcc::messageText(185, signature)); }

std::string ErrorLog::lastErrorText() const {
  std::lock_guard guard(lock_);
  return lastErrorText_;
}

void ErrorLog::setLastErrorText(const std::string& text) {
  std::lock_guard guard(lock_);
  lastErrorText_ = text;
}

void ErrorLog::setMsgHandler(MsgHandler handler) {
  std::lock_guard guard(lock_);
  msgHandler_ = handler;
}

int ErrorLog::callMsgHandler(char* text) {
  MsgHandler handler;
  {
    std::lock_guard guard(lock_);
    handler = msgHandler_;
  }
  return handler ? handler(text) : 1;
}
