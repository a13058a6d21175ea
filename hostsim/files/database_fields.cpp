#include "hostsim/files/database_fields.h"

#include <fstream>
#include <stdexcept>
#include <string_view>

#include "hostsim/base/host_names.h"
#include "hostsim/base/parse_number.h"
#include "platform/text/config_line.h"

namespace merl::hostsim {
namespace {

std::uint16_t number(const std::string& text, unsigned long max, const char* what) {
  const auto n = parseNumber(text, max);
  if (!n) throw std::invalid_argument(std::string(what) + " '" + text + "' is not valid");
  return static_cast<std::uint16_t>(*n);
}

// The single character of an option's value.
char letterOf(const std::string& value, const char* what) {
  if (value.size() != 1) throw std::invalid_argument(std::string(what) + " must be one letter");
  return value[0];
}

}  // namespace

DeclaredField parseFieldDeclaration(const std::vector<std::string>& words) {
  if (words.size() < 5)
    throw std::invalid_argument("a field needs a name, type, length and decimal positions");
  DeclaredField field;
  field.name = upperCase(words[1]);
  if (!isValidHostName(field.name))
    throw std::invalid_argument("field name '" + words[1] + "' is not a host name");
  field.type = number(words[2], 0x7FFF, "data type");
  field.length = number(words[3], 0x7FFF, "length");
  field.decimals = number(words[4], 0x7FFF, "decimal positions");
  std::size_t at = 5;
  for (; at < words.size(); ++at) {
    const std::string_view word = words[at];
    if (word.starts_with("part-of=")) {
      field.partOf = upperCase(word.substr(8));
      if (!isValidHostName(field.partOf))
        throw std::invalid_argument("part-of '" + std::string(word.substr(8)) +
                                    "' is not a host name");
    } else if (word.starts_with("letter=")) {
      field.letter = letterOf(std::string(word.substr(7)), "letter");
    } else if (word.starts_with("precision=")) {
      field.precision = letterOf(std::string(word.substr(10)), "precision");
    } else {
      break;
    }
  }
  for (; at < words.size(); ++at) field.text += (field.text.empty() ? "" : " ") + words[at];
  return field;
}

std::vector<DeclaredField> readDeclaredFields(const std::filesystem::path& conf) {
  std::ifstream in(conf);
  if (!in) throw std::runtime_error("cannot read " + conf.string());
  std::vector<DeclaredField> fields;
  for (std::string line; std::getline(in, line);) {
    const std::vector<std::string> words = configLineWords(line);
    if (words.empty() || words[0] != "field") continue;
    try {
      fields.push_back(parseFieldDeclaration(words));
    } catch (const std::invalid_argument& e) {
      throw std::runtime_error(conf.string() + ": line '" + line + "': " + e.what());
    }
  }
  return fields;
}

}  // namespace merl::hostsim
