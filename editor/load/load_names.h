#pragma once
// The names a load's file argument may take: the network-path form of a host member, the bracket forms "<sys>LIB/FILE(MBR)", "<sys/PJM>part" and
// "<LOCAL>path", and the choice of an active host server.

#include <optional>
#include <string>
#include <vector>

namespace merl::extension {

inline constexpr char kLocalSystem[] = "LOCAL";

// The bracket form "<sys>LIB/FILE(MBR)" of a network path ("\\SYS\...\LIB.LIB\FILE.FILE\MBR.MBR",
// matched upper-cased) whose system is one of the host entries of `aliases` (the alias list,
// "LOCAL" first); nothing when the argument is no such path or its system is not active.
std::optional<std::string> networkPathMember(const std::string& argument,
                                             const std::vector<std::string>& aliases);

// An argument "<" system ">" rest.
struct BracketName {
  std::string system;  // upper-cased; "/PJM" removed for a part
  std::string rest;    // the path for LOCAL, else upper-cased as a file name
  bool part = false;   // the system ended in its first "/PJM"
};
// Nothing when the argument does not begin with "<" or holds no ">".
std::optional<BracketName> bracketName(const std::string& argument);

// The host entry of `aliases` (the alias list, "LOCAL" first, blanks stripped) that equals
// `system`, or the first host entry for an empty system; nothing when there is none.
std::optional<std::string> activeHostServer(const std::string& system,
                                            const std::vector<std::string>& aliases);

}  // namespace merl::extension
