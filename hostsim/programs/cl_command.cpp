#include "hostsim/programs/cl_command.h"

#include "hostsim/model/host_model.h"

namespace merl::hostsim {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

class Scanner {
 public:
  explicit Scanner(std::string_view text) : s_(text) {}

  void skipBlanks() {
    while (pos_ < s_.size() && isBlank(s_[pos_])) ++pos_;
  }
  bool atEnd() const { return pos_ >= s_.size(); }
  char peek() const { return s_[pos_]; }

  // A quoted string starting at the current apostrophe; returns its content.
  std::string quoted() {
    std::string out;
    ++pos_;
    while (true) {
      if (pos_ >= s_.size()) throw ClSyntaxError("closing apostrophe missing");
      char c = s_[pos_++];
      if (c == '\'') {
        if (pos_ < s_.size() && s_[pos_] == '\'') {
          out += '\'';
          ++pos_;
        } else {
          return out;
        }
      } else {
        out += c;
      }
    }
  }

  // A bare word up to a blank, '(' or ')'; upper-cased.
  std::string word() {
    std::size_t start = pos_;
    while (pos_ < s_.size() && !isBlank(s_[pos_]) && s_[pos_] != '(' && s_[pos_] != ')' &&
           s_[pos_] != '\'') {
      ++pos_;
    }
    return upperCase(s_.substr(start, pos_ - start));
  }

  // The elements inside parentheses (the current character is '('). A nested parenthesised
  // group stays one element, with its parentheses.
  std::vector<std::string> group() {
    ++pos_;
    std::vector<std::string> elements;
    while (true) {
      skipBlanks();
      if (atEnd()) throw ClSyntaxError("closing parenthesis missing");
      char c = peek();
      if (c == ')') {
        ++pos_;
        return elements;
      }
      if (c == '\'') {
        elements.push_back(quoted());
      } else if (c == '(') {
        std::string nested = "(";
        bool first = true;
        for (const auto& e : group()) {
          if (!first) nested += ' ';
          nested += e;
          first = false;
        }
        elements.push_back(nested + ")");
      } else {
        std::string w = word();
        if (!atEnd() && peek() == '(') {
          // A function-like element such as *LIBL/X(Y): keep it whole.
          std::string inner;
          for (const auto& e : group()) inner += (inner.empty() ? "" : " ") + e;
          w += "(" + inner + ")";
        }
        elements.push_back(w);
      }
    }
  }

 private:
  std::string_view s_;
  std::size_t pos_ = 0;
};

}  // namespace

ClCommand parseClCommand(std::string_view text) {
  Scanner sc(text);
  sc.skipBlanks();
  if (sc.atEnd()) throw ClSyntaxError("no command");
  if (sc.peek() == '(' || sc.peek() == ')' || sc.peek() == '\'') {
    throw ClSyntaxError("command name missing");
  }
  ClCommand cmd;
  std::string name = sc.word();
  if (auto slash = name.find('/'); slash != std::string::npos) {
    cmd.library = name.substr(0, slash);
    name = name.substr(slash + 1);
  }
  if (name.empty()) throw ClSyntaxError("command name missing");
  cmd.name = name;
  while (true) {
    sc.skipBlanks();
    if (sc.atEnd()) break;
    char c = sc.peek();
    if (c == ')') throw ClSyntaxError("unmatched closing parenthesis");
    if (c == '(') throw ClSyntaxError("keyword missing before parenthesis");
    if (c == '\'') {
      cmd.parameters.push_back({"", {sc.quoted()}});
      continue;
    }
    std::string w = sc.word();
    if (!sc.atEnd() && sc.peek() == '(') {
      cmd.parameters.push_back({w, sc.group()});
    } else {
      cmd.parameters.push_back({"", {w}});
    }
  }
  return cmd;
}

}  // namespace merl::hostsim
