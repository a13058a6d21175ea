#pragma once
// The run-time library's error log, GWQCERRS.LOG in $MERL_HOME/NVKCOM.
//
// Lines are "PROGRAM TIMESTAMP TEXT", the time stamp in asctime form. The first line a process
// writes is "** Error logging begins **"; when logging ends (end(), at the end of the process)
// and something was written, "*** Error logging ends ***". A line written after that begins
// logging anew. Every line is appended with one write to a file opened for appending, so lines
// of threads and processes that log at once never mix.
// Thread-safe. Failures to write are not reported: logging never disturbs the caller.

#include <filesystem>
#include <mutex>
#include <string>

class IException;

class ErrorLog {
 public:
  using MsgHandler = int (*)(char*);

  ErrorLog();
  ~ErrorLog();
  ErrorLog(const ErrorLog&) = delete;
  ErrorLog& operator=(const ErrorLog&) = delete;

  void write(const std::string& text);
  // Writes the closing line when something was logged since logging began.
  void end();
  // One line per recorded location (messages 124, 125), or one message 126 line without any.
  void logException(const IException& exception);
  // Message 185 with the failing export's signature.
  void logMessage(const char* signature);

  // The text of the last host-server error.
  std::string lastErrorText() const;
  void setLastErrorText(const std::string& text);

  // The caller's host-message handler; null clears it.
  void setMsgHandler(MsgHandler handler);
  // The handler's result, or 1 (accepted) when none is set.
  int callMsgHandler(char* text);

  const std::filesystem::path& logFilePath() const { return logFilePath_; }
  const std::string& programName() const { return programName_; }

 private:
  void append(const std::string& lines);
  std::string line(const std::string& stamp, const std::string& text) const;

  mutable std::mutex lock_;  // guards loggingBegun_, lastErrorText_, msgHandler_
  bool loggingBegun_ = false;
  std::filesystem::path logFilePath_;
  std::string programName_;
  std::string lastErrorText_;
  MsgHandler msgHandler_ = nullptr;
};
