#pragma once
// Parsing of host command texts: a command name (optionally qualified, LIB/NAME) followed by
// parameters written either KEYWORD(value ...) or positionally. Unquoted values are upper-cased;
// quoted values ('...', with '' for an apostrophe) keep their case.

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace merl::hostsim {

class ClSyntaxError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ClParameter {
  std::string keyword;              // upper case; empty for a positional value
  std::vector<std::string> values;  // the elements of the value
};

struct ClCommand {
  std::string library;  // empty when not qualified
  std::string name;
  std::vector<ClParameter> parameters;
};

// Throws ClSyntaxError for an empty text, an unclosed quote or parenthesis, or a stray ')'.
ClCommand parseClCommand(std::string_view text);

}  // namespace merl::hostsim
