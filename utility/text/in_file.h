#pragma once
// A text file read line by line, for definition-style files.
//
// By default each line comes trimmed (blanks and tabs at both ends removed) and blank lines are
// passed over; lines whose first word begins with "//" can be passed over as well. Lines end at
// '\n'; a '\r' before it is dropped, and a last line without a line end is delivered like any
// other. After each lineRead() the stream's state tells whether a line came: once it is no
// longer good, the file is used up (or could not be read) and the line returned is empty.

#include <fstream>
#include <string>

#include "utility/ktxutlpp_api.h"

class KTXUTLPP_API InFile : public std::ifstream {
 public:
  InFile();
  // Stores the name and opens the file at once.
  explicit InFile(const std::string& name);
  ~InFile() override;

  // Opens the file (a non-empty name replaces the stored one; an empty name reopens the stored
  // one) from its start, with the line number back at 0. 1 when the stream is good, else 0.
  int open(const std::string& name);
  void setFileName(const std::string& name) { fileName_ = name; }
  std::string& getFileName() { return fileName_; }

  // Reads on to the next line that is kept and makes it the current line.
  std::string& lineRead();
  std::string& inpLine() { return currentLine_; }
  // Lines read since the file was opened, passed-over ones included.
  int getLineNumber() const { return lineNumber_; }

  // Each switches one option away from its default for the life of the object.
  void setNoStripBlanks() { stripBlanks_ = 0; }
  void setSkipDoubleSlashLines() { skipDoubleSlashLines_ = 1; }
  void setNoSkipBlankLines() { skipBlankLines_ = 0; }

 private:
  std::string currentLine_;
  std::string fileName_;
  int skipBlankLines_ = 1;
  int skipDoubleSlashLines_ = 0;
  int stripBlanks_ = 1;
  int lineNumber_ = 0;
};
