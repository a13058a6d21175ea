// The load command's options.

#include "editor/load/load_options.h"

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "utility/text/cmd_line.h"

namespace merl::extension {

namespace {

constexpr int kSwitch = CmdLineOption::kSwitch;
constexpr int kValue = CmdLineOption::kValueRequired;
constexpr int kWords = CmdLineOption::kValueRequired | CmdLineOption::kMoreValues;
constexpr int kYesNo = CmdLineOption::kYesNoDefaultYes;
constexpr int kDescriptionLength = 50;

// Index of each option in the table.
enum Option : std::size_t {
  kSourceType, kLangProfile, kDocType, kPrefixFormat, kPrefixText, kLineBreak, kSeqNum,
  kDbDelim, kMemberLock, kPrompt, kEvent, kFocus, kBrowse, kDesc, kNoFileList, kNoFullParse,
  kOptionCount
};

struct OptionRow {
  const char* name;
  const char* shortName;
  int flags;
  int maxLength;
};

// In registration order: the parser matches them in this order.
constexpr std::array<OptionRow, kOptionCount> kOptions = {{
    {"SRCTYPE", "ST", kValue, 10},
    {"LANGPROF", "L", kValue, 8},
    {"DOCTYPE", "DT", kValue, 8},
    {"PREFIXFORMAT", "PF", kValue, 0},
    {"PREFIXTEXT", "PT", kValue, 0},
    {"LINEBREAK", "LB", kValue, 0},
    {"SEQNUM", "N", kYesNo, 0},
    {"DBDELIM", "B", kYesNo, 0},
    {"MEMBERLOCK", "M", kYesNo, 0},
    {"PROMPT", "P", kYesNo, 0},
    {"EVENT", "E", kSwitch, 0},
    {"FOCUS", "F", kSwitch, 0},
    {"BROWSE", "V", kSwitch, 0},
    {"DESC", "D", kWords, kDescriptionLength},
    {"NOFILELIST", "NFL", kSwitch, 0},
    {"NOFULLPARSE", "NOFP", kSwitch, 0},
}};

std::optional<std::string> valueOf(const CmdLineOption& option) {
  if (!option.isSpecified()) return std::nullopt;
  return option.parm(1);
}

// Every value of the option joined by blanks, cut to `maxLength`.
std::optional<std::string> wordsOf(const CmdLineOption& option, std::size_t maxLength) {
  if (!option.isSpecified()) return std::nullopt;
  std::string text;
  for (int n = 1; n <= option.numberOfParms(); ++n) {
    if (n > 1) text += ' ';
    text += option.parm(n);
  }
  return text.substr(0, maxLength);
}

}  // namespace

LoadCommand parseLoadCommand(const std::string& text) {
  std::vector<CmdLineOption> options;
  options.reserve(kOptionCount);
  for (const OptionRow& row : kOptions)
    options.emplace_back(row.name, row.shortName, row.flags, row.maxLength);
  CmdLine line(text, 0);
  for (CmdLineOption& option : options) line.registerOption(&option);

  LoadCommand command;
  command.helpRequested = line.isHelpRequested() != 0;
  line.parse();
  LoadOptions& o = command.options;
  o.sourceType = valueOf(options[kSourceType]);
  o.langProfile = valueOf(options[kLangProfile]);
  o.docType = valueOf(options[kDocType]);
  o.lineBreak = valueOf(options[kLineBreak]);
  o.seqNum = valueOf(options[kSeqNum]);
  o.prompt = valueOf(options[kPrompt]);
  o.description = wordsOf(options[kDesc], kDescriptionLength);
  o.event = options[kEvent].isSpecified() != 0;
  o.focus = options[kFocus].isSpecified() != 0;
  o.browse = options[kBrowse].isSpecified() != 0;
  o.noFileList = options[kNoFileList].isSpecified() != 0;
  o.noFullParse = options[kNoFullParse].isSpecified() != 0;
  o.unknown = line.invalidOptions();
  command.argument = line.file(1);
  if (command.argument.empty()) command.argument = kNoNameText;
  return command;
}

unsigned long loadHelpTextId(const LoadOptions& options) {
  if (options.browse) return 221;
  if (options.event || options.focus) return 222;
  return 220;
}

}  // namespace merl::extension
