#pragma once
// The state of one MERLSRV run: what the scan of the command line found, what the command set,
// and what the end phase reports. One object for the process, used on the main thread only.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace merl::console {

// The command word and up to six argument words.
inline constexpr std::size_t kMaxWords = 7;
// The host command of EXEC, each word followed by one blank, holds at most this many characters.
inline constexpr std::size_t kMaxHostCommandText = 1023;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

struct ConsoleState {
  // The option words.
  std::uint32_t requestFlags = 0;      // bits of the general keywords, passed to the requests
  std::uint32_t projectListFlags = 0;  // bits of the keywords only PJMLIST accepts
  bool logRequested = false;           // LOG
  bool replaceRequested = false;       // REPLACE
  std::string outputFileName;          // the value of FILE=, as typed
  std::unique_ptr<std::FILE, FileCloser> outputFile;  // when open, every output line goes here

  // The scan.
  std::vector<std::string> words;  // words[0] is the command word
  std::string commandEcho;         // every word of the command line, each followed by one blank
  std::string hostCommandText;     // EXEC: the words after the server, each followed by a blank
  bool helpRequested = false;
  bool shutdownSwitch = false;
  bool badSwitch = false;
  bool tooManyWords = false;
  bool optionsStarted = false;

  // What the command leaves for the end phase.
  std::uint16_t returnCode = 0;
  bool showCommandWindow = false;
  std::string resultLine;                 // printed at the end, with its own line end
  std::optional<std::string> serverName;  // the server the command used, when it had one
  std::string hostNameText;               // the host member (or list) text: a message insert
  std::string localNameText;              // the local file name as typed or built: an insert
  // What is wrong with the command line, naming the word or file, as the user is told it in
  // place of the code's message (followed by the usage); empty for other failures.
  std::string usageError;
  // What the command found missing, as the user is told it in place of the code's message where
  // that would name the wrong thing; empty for other failures.
  std::string failureText;

  // The command word, or empty before one is stored.
  std::string_view commandWord() const {
    return words.empty() ? std::string_view() : std::string_view(words.front());
  }
  // Whether the command word is `name`, without regard to case.
  bool commandIs(std::string_view name) const;
};

// Writes the text and a line end to the FILE= output when one is open, else to the standard
// output.
void printLine(ConsoleState& state, std::string_view text);

}  // namespace merl::console
