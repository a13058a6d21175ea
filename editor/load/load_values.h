#pragma once
// The values of one load (commands L and X): what the command's options gave, what its file
// argument resolved to, and what the host check and the download add for the opening. The
// resolving fills them in order; each later step reads what the earlier ones left.

#include <cstdint>
#include <optional>
#include <string>

#include "request/ktxcreq.h"

namespace merl::extension {

// The working name of a load without a file argument: two double quotes.
inline constexpr const char* kNoNameText = "\"\"";

struct LoadOptions {
  // Options that take a value: empty when not given. DESC keeps its words joined by blanks.
  std::optional<std::string> sourceType;    // SRCTYPE, ST
  std::optional<std::string> langProfile;   // LANGPROF, L
  std::optional<std::string> docType;       // DOCTYPE, DT
  std::optional<std::string> lineBreak;     // LINEBREAK, LB
  std::optional<std::string> seqNum;        // SEQNUM, N ("Y" or "N")
  std::optional<std::string> prompt;        // PROMPT, P ("Y" or "N")
  std::optional<std::string> description;   // DESC, D
  // Switches.
  bool event = false;        // EVENT, E
  bool focus = false;        // FOCUS, F
  bool browse = false;       // BROWSE, V
  bool noFileList = false;   // NOFILELIST, NFL
  bool noFullParse = false;  // NOFULLPARSE, NOFP
  // The options the parser did not know, verbatim, for the editor's open command; empty when
  // there were none.
  std::string unknown;
};

struct LoadValues {
  LoadOptions options;

  std::string system;       // the server alias, or "LOCAL"
  bool host = false;        // the system is not "LOCAL"
  bool part = false;        // the argument named a project-manager part
  bool browse = false;      // read-only: BROWSE given, or forced by the host's answer
  bool seqNum = false;      // the text carries the sequence-number prefix
  bool noName = false;      // no file argument: the working name is kNoNameText
  bool uncMarker = false;   // "\\" in the argument, and it did not become a host name

  // Local: the path (made full where the load says so); host: LIB/FILE(MBR) or the part text.
  std::string workingName;
  std::string localPath;     // the local file handed to the editor
  std::string documentName;  // the editor document's name
  // The host member LIB/FILE(MBR) that holds the text: a member's own name, a part's member; a
  // local file's ".WHEREFROM" (empty when it has none).
  std::string member;

  // Set by the host check and the download.
  bool forcedBrowse = false;   // the host lets the member only be read
  bool heldElsewhere = false;  // another job holds the member: the user has been told
  bool downloadWanted = true;  // cleared for a member that does not exist yet
  std::string partSourceType;  // the source type the part information gave
  std::int32_t recordLength = 0;
  MemberStamp transferStamp{};
};

}  // namespace merl::extension
