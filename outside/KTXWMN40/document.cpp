// Documents: lines from and to file bytes.

#include "outside/KTXWMN40/document.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace merl::editor {

std::size_t Document::indexOf(long element) const {
  const auto found = std::find_if(lines.begin(), lines.end(),
                                  [element](const Line& line) { return line.element == element; });
  return static_cast<std::size_t>(found - lines.begin());
}

namespace {
constexpr std::uint8_t kBlockMark[4] = {'M', 'E', 'D', 'T'};
constexpr std::size_t kDocumentWord = 8;  // the third 32-bit word
}  // namespace

void writeDocumentToken(std::uint8_t* block, std::uint32_t document) {
  std::memcpy(block, kBlockMark, sizeof kBlockMark);
  std::memcpy(block + kDocumentWord, &document, sizeof document);
}

std::uint32_t documentToken(const std::uint8_t* block) {
  if (std::memcmp(block, kBlockMark, sizeof kBlockMark) != 0) return 0;
  std::uint32_t document = 0;
  std::memcpy(&document, block + kDocumentWord, sizeof document);
  return document;
}

std::vector<std::string> splitLines(const std::string& bytes, bool* finalLineEnd) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  for (std::size_t end; (end = bytes.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(bytes.substr(at, end - at));
  *finalLineEnd = !bytes.empty() && at == bytes.size();
  if (!*finalLineEnd) lines.push_back(bytes.substr(at));
  return lines;
}

bool writeLines(std::ostream& out, const std::vector<Line>& lines, bool finalLineEnd) {
  // The lines go out gathered in pieces of about 64 KiB: the text is never held whole twice.
  constexpr std::size_t kPiece = 64 * 1024;
  std::string piece;
  piece.reserve(kPiece);
  auto send = [&] {
    out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    piece.clear();
  };
  for (const Line& line : lines) {
    if (&line != &lines.front()) piece += '\n';
    if (piece.size() + line.text.size() > kPiece) send();
    piece += line.text;
  }
  if (finalLineEnd) piece += '\n';
  send();
  return static_cast<bool>(out);
}

}  // namespace merl::editor
