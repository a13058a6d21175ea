#pragma once
// The option keywords of MERLSRV and the flag bits each one selects.

#include <cstdint>
#include <optional>
#include <string_view>

namespace merl::console {

struct Keyword {
  std::string_view text;
  std::uint32_t bits;
};

// The bits of the first general keyword (accepted for every command) that the option word
// selects, or nullopt. A keyword selects when it begins the word, compared without regard to
// case, and the word ends or has a blank right after it: "type" and "TYPE X" select TYPE,
// "types" selects nothing.
std::optional<std::uint32_t> generalKeywordBits(std::string_view word);
// The same over the keywords that only PJMLIST accepts.
std::optional<std::uint32_t> projectListKeywordBits(std::string_view word);

// Whether `keyword` selects the option word in the sense above.
bool keywordSelects(std::string_view keyword, std::string_view word);

}  // namespace merl::console
