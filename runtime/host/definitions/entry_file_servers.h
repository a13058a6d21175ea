#pragma once
// The reader of the run-time library's keyword definition files (RST alias files, the logon
// file).
//
// A definition file is a sequence of entries: an entry keyword ("DEFINE_SERVER", ...) followed
// by value fields, each a field keyword with its value in parentheses:
//
//     DEFINE_SERVER  SERVER_ALIAS_NAME(SRV1)
//                    REMOTE_LOCATION_NAME(SYS1)
//
// Line breaks carry no meaning, and text from "//" to the end of a line is a comment. The file is
// read into a flat sequence of words (white space, '\r' and tabs included, separates them; lines
// may be of any length), which the reading operations hand back, moving one cursor forward, as
// entry keywords, value fields and values. A subclass says where its file is (locateInputFile)
// and what the entries and fields mean.
//
// The reading operations return the text "0" (kEndMarker) when they have nothing to return.
// An object is used by one thread at a time.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/host/api/wvcc_types.h"

class GWQCWVC9_API EntryFileServers {
 public:
  // The result of getNextEntryKeyword/getNextValueField when nothing is left, and the result of
  // locateInputFile when a subclass has no file to offer.
  static constexpr std::string_view kEndMarker = "0";

  // Empty word sequence, cursor not positioned.
  EntryFileServers();
  // Copies the words; the copy's cursor is not positioned, so its reading operations return "0"
  // until its next loadInputFile.
  EntryFileServers(const EntryFileServers& other);
  // Copies the words; the cursor is left unpositioned as well.
  EntryFileServers& operator=(const EntryFileServers& other);
  virtual ~EntryFileServers();

  // The full path of the file to read, or "0" when there is none.
  virtual std::string locateInputFile() = 0;

  // Reads the file that locateInputFile names into the word sequence and puts the cursor on the
  // first word. Returns 1, or 0 when a read error stopped reading (message 106 is logged; the
  // words read so far stay). No file ("0": messages 193, 104), a missing file (nothing logged)
  // and a file that cannot be opened (messages 103, 104) return 1 and leave the words as they
  // were.
  int loadInputFile();
  // Whether the last loadInputFile found the file but could not read all of it (it could not be
  // opened, or a read failed): what it gave is then not what the file holds, and writing it
  // back would lose the rest.
  bool lastLoadIncomplete() const { return lastLoadIncomplete_; }

  // The next entry keyword; words standing before it are returned joined to it by one blank.
  std::string getNextEntryKeyword();
  // The next value field of the current entry: the words up to the first after which the
  // parentheses balance, joined by single blanks. "0" when the entry has no more fields; the
  // next entry keyword is then left for getNextEntryKeyword.
  std::string getNextValueField();
  // The text between the field's first "(" and last ")", without blanks at either end; empty
  // when there is no such pair.
  std::string getNextValue(const std::string& field);

  // Whether any entry keyword stands in the text (a substring test: "DEFINE_USERSPACE" also
  // contains "DEFINE_USER").
  static bool containsEntryKeyword(std::string_view text);

 protected:
  // Replaces the words by those of `text` (the content of a whole file) and rewinds.
  void loadText(std::string_view text);

 private:
  void rewind();
  bool cursorValid() const { return cursor_ < words_.size(); }
  void advance() { ++cursor_; }
  // Moves to the next word and appends it to the candidate after one blank; false at the end.
  bool joinNextWord(std::string& candidate);

  std::vector<std::string> words_;
  std::size_t cursor_;  // words_.size() or more: not positioned
  bool lastLoadIncomplete_ = false;
};
