#pragma once
// The command window of a host server: the lines of a host command's messages (and the texts of
// failed return codes), kept in a temporary file that the programmer's editor MERLEDIT shows.
// An object lives for one call: made on entry, shown at the end, destroyed on return; the file
// outlives it only when an editor was started to show it (the editor removes it once read), and
// is removed with the object otherwise. Not shared between threads.

#include <cstdint>
#include <cstdio>
#include <string>

#include "request/ktxcreq_api.h"

class KTXCREQ_API CmdWindowServer {
 public:
  // `name` is the window's name (the server alias); `title` its title, a single blank when
  // empty (or null). No file is made yet.
  CmdWindowServer(const char* name, const char* title);
  // Closes the file when it is still open, and removes it unless an editor was started on it.
  ~CmdWindowServer();
  CmdWindowServer(const CmdWindowServer&) = delete;
  CmdWindowServer& operator=(const CmdWindowServer&) = delete;

  // Writes the text (null: none) and a line end unless `noNewline` is nonzero into the window's
  // file, which the first line makes (a fresh file in the MERLTMPDIR directory, MERL_HOME when
  // that cannot be read). 257 when the whole text was written, else 0 (also when no file can be
  // made). `reserved` is not used.
  int logCmdWindow(const char* text, std::uint16_t noNewline, std::uint32_t reserved);

  // Starts the editor, waiting for neither start: with a title,
  //   MERLEDIT /C MERL D <name> <title> " "
  // and with an open file, after a last line end is written and the file is closed,
  //   MERLEDIT /C MERL D <name> " " <file>
  void showCmdWindow();

 private:
  std::string title;
  std::string name;
  std::string logFileName;
  std::string commandLine;
  std::FILE* logFile = nullptr;
  bool fileTaken = false;  // an editor was started on the file
};
