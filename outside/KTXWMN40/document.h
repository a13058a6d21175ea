#pragma once
// One document of the stand-in editor: lines with their classes and font marks, the file it was
// read from, its settings and the data an extension attached to it.

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "outside/KTXWMN40/editor_api.h"

namespace merl::editor {

struct Line {
  long element = 0;  // stable id, unique in the editor; never 0
  std::string text;
  std::string lineClass;
  std::string fonts;  // one mark per character
};

struct Document {
  std::uint32_t number = 0;   // DOCNUM: unique in the editor, never 0
  std::string name;           // the file's path, `""` for a document without a file
  std::vector<Line> lines;    // never empty
  std::size_t current = 0;    // index of the current line
  bool finalLineEnd = false;  // the file's last line ended with "\n"
  std::map<std::string, std::string> settings;  // the document's own settings (DOCVAR. and others)
  void* fileData = nullptr;
  long changes = 0;  // edits since the document was read or saved
  bool locked = false;
  long blockFirst = 0;  // elements of the block's two ends; 0: no block
  long blockLast = 0;

  // The index of the line with that element; lines.size() when there is none.
  std::size_t indexOf(long element) const;
};

// The editor's data and a document block hold, in their third 32-bit word, the number of a
// document; a mark in the first word tells a filled block from a zeroed one.
MERL_EDITOR_API void writeDocumentToken(std::uint8_t* block, std::uint32_t document);
// The number a filled block names; 0 for a block never filled.
MERL_EDITOR_API std::uint32_t documentToken(const std::uint8_t* block);

// Splits file bytes into lines at "\n", every other byte kept; *finalLineEnd says whether the
// last line was ended. Empty bytes give one empty line.
MERL_EDITOR_API std::vector<std::string> splitLines(const std::string& bytes, bool* finalLineEnd);
// Writes the bytes of the lines to `out`, joined by "\n", with a final "\n" when
// `finalLineEnd`, straight from the lines; whether `out` took them all.
bool writeLines(std::ostream& out, const std::vector<Line>& lines, bool finalLineEnd);
// Writes the lines so to the file through a temporary file beside it, renamed at the end: the
// file holds either its old bytes or all the new ones. False when that fails.
bool writeFile(const std::string& name, const std::vector<Line>& lines, bool finalLineEnd);

}  // namespace merl::editor
