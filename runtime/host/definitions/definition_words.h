#pragma once
// How definition files split text into words: every white-space character ('\r' and tabs
// included) separates words, and runs of it give no empty words.

#include <string>
#include <string_view>
#include <vector>

namespace wvcc {

void appendWords(std::string_view text, std::vector<std::string>& words);

}  // namespace wvcc
