// The list answers of the host server job: members or fields of a source file ({1,5}, {1,8}),
// the field list of a record format ({0x80,1}) and the database-file list ({0x80,3}).

#include <algorithm>
#include <cstring>

#include "hostsim/base/host_text.h"
#include "hostsim/files/database_fields.h"
#include "hostsim/programs/user_spaces.h"
#include "hostsim/requests/file_information.h"
#include "hostsim/requests/host_job_answers.h"

namespace merl::hostsim {
namespace {

// The options bits that shape a field description.
constexpr std::uint32_t kOptionFieldDetails = 0x00800000;

constexpr std::size_t kNameRoom = 11;  // a name of up to 10 characters and its NUL

// A field of a source file's record.
struct SourceField {
  const char* name;
  char type;  // 'S' zoned decimal, 'A' characters
  std::uint16_t length;
  std::uint16_t digits;
  std::uint16_t decimals;
  std::uint16_t position;  // of its first byte in the record, from 1
  const char* text;
};

std::vector<SourceField> fieldsOf(const SourceFile& file) {
  return {{"SRCSEQ", 'S', 6, 6, 2, 1, "Sequence number"},
          {"SRCDAT", 'S', 6, 6, 0, 7, "Date"},
          {"SRCDTA", 'A', static_cast<std::uint16_t>(file.recordLength - 12), 0, 0, 13, "Data"}};
}

// A text in a room of `width` bytes: cut to leave a NUL, zero-filled.
void putRoom(RecordWriter& w, const std::string& text, std::size_t width, std::uint32_t ccsid) {
  auto bytes = fromUtf8(text, ccsid);
  bytes.resize(std::min(bytes.size(), width - 1));
  bytes.resize(width, 0);
  w.bytes(bytes);
}

void putFixed(RecordWriter& w, const std::string& text, std::size_t width, std::uint32_t ccsid) {
  w.bytes(fixedField(text, width, ccsid));
}

// The text of a NUL-terminated name in a room of the request, upper-cased, without blanks.
std::string roomText(std::span<const std::uint8_t> room, std::uint32_t ccsid) {
  const auto nul = std::find(room.begin(), room.end(), std::uint8_t{0});
  std::string text =
      upperCase(toUtf8(room.first(static_cast<std::size_t>(nul - room.begin())), ccsid));
  text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
  return text;
}

// The data-type numbers of a source file's fields.
constexpr std::uint16_t kZonedType = 2;
constexpr std::uint16_t kCharacterType = 4;
// The u16 of the field details that marks a part of a concatenated field.
constexpr std::uint16_t kConcatenationPart = 0x8000;
constexpr std::size_t kConcatenationPartAt = 7;  // of the nine

// A source file's field as a field description shows it.
DeclaredField declared(const SourceField& f) {
  DeclaredField field;
  field.name = f.name;
  field.type = f.type == 'S' ? kZonedType : kCharacterType;
  field.length = f.length;
  field.decimals = f.decimals;
  field.text = f.text;
  return field;
}

// A single character of the job's CCSID, or a zero byte for none.
void putLetter(RecordWriter& w, char letter, std::uint32_t ccsid) {
  if (letter == 0)
    w.u8(0);
  else
    w.bytes(fromUtf8(std::string(1, letter), ccsid));
}

// The field description of a list with FLDNAME: the field's name (for a part of a concatenated
// field the concatenated field's), the part's own name (empty for other fields), the precision
// letter, the text, five numbers (length, decimal positions, data-type number, position from 1,
// CCSID of a character field); with kOptionFieldDetails nine more numbers (the eighth 0x8000
// for a part of a concatenated field, the others 0: no further texts follow), a zero byte, 4
// characters (blanks, the third the data-type letter or a zero byte), an empty heading in a room
// of 63 and 73 blank characters.
AnswerRecord fieldDescription(const DeclaredField& f, std::uint16_t position, std::uint32_t options,
                              std::uint32_t ccsid) {
  const bool part = !f.partOf.empty();
  RecordWriter w;
  putRoom(w, part ? f.partOf : f.name, kNameRoom, ccsid);
  putRoom(w, part ? f.name : "", kNameRoom, ccsid);
  putLetter(w, f.precision, ccsid);
  putRoom(w, f.text, 51, ccsid);
  for (std::uint16_t v : {f.length, f.decimals, f.type, position,
                          static_cast<std::uint16_t>(f.type == kCharacterType ? ccsid : 0)}) {
    w.u16(v);
  }
  if (options & kOptionFieldDetails) {
    for (std::size_t i = 0; i < 9; ++i)
      w.u16(part && i == kConcatenationPartAt ? kConcatenationPart : 0);
    w.u8(0);
    putFixed(w, "  ", 2, ccsid);
    putLetter(w, f.letter, ccsid);
    putFixed(w, " ", 1, ccsid);
    putRoom(w, "", 63, ccsid);
    putFixed(w, "", 73, ccsid);
  }
  return w.take();
}

// The fields of the database file the job finds by library and file name (as locateFile finds a
// source file); none when there is no such file.
std::optional<std::vector<DeclaredField>> databaseFields(const JobRequest& q,
                                                         const std::string& library,
                                                         const std::string& file) {
  std::vector<std::string> libraries;
  if (library == "*LIBL")
    libraries = q.job.libraryList();
  else
    libraries.push_back(library == "*CURLIB" ? currentLibraryOf(q.job) : library);
  for (const auto& lib : libraries) {
    if (auto found = q.model.recordFile(lib, file)) return found->fields();
  }
  return std::nullopt;
}

// The field descriptions of the fields that match the pattern, each at its place in the record.
std::vector<AnswerRecord> fieldDescriptions(const std::vector<DeclaredField>& fields,
                                            const std::string& pattern, std::uint32_t options,
                                            std::uint32_t ccsid) {
  std::vector<AnswerRecord> records;
  std::uint16_t position = 1;
  for (const auto& f : fields) {
    if (matchesPattern(f.partOf.empty() ? f.name : f.partOf, pattern))
      records.push_back(fieldDescription(f, position, options, ccsid));
    position = static_cast<std::uint16_t>(position + f.length);
  }
  return records;
}

// The parts of a list selection "LIB/FILE(PATTERN) MBRTYPE(types) FLDNAME(pattern)".
struct Selection {
  QualifiedName name;
  std::vector<std::string> types;  // empty: every type
  std::optional<std::string> fields;
};

// The value inside KEYWORD( ... ) in `text`, when the keyword is there.
std::optional<std::string> keywordValue(const std::string& text, const char* keyword) {
  const std::size_t at = text.find(keyword);
  if (at == std::string::npos) return std::nullopt;
  const std::size_t start = at + std::strlen(keyword);
  const std::size_t end = text.find(')', start);
  return text.substr(start, end == std::string::npos ? end : end - start);
}

Selection parseSelection(const std::string& text) {
  std::string upper = upperCase(text);
  upper.erase(0, std::min(upper.find_first_not_of(' '), upper.size()));
  // The qualified name runs to the first blank, or to the ')' that closes its member part.
  std::size_t end = upper.find(' ');
  if (const std::size_t open = upper.find('('); open < end) {
    const std::size_t close = upper.find(')', open);
    end = close == std::string::npos ? close : close + 1;
  }
  Selection s;
  s.name = parseQualifiedName(upper.substr(0, end));
  if (s.name.member.empty()) s.name.member = "*ALL";
  const std::string rest = end >= upper.size() ? "" : upper.substr(end);
  if (auto types = keywordValue(rest, "MBRTYPE(")) {
    std::string word;
    for (char c : *types + " ") {
      if (c == ' ' || c == ',') {
        if (!word.empty() && word != "*ALL" && word != "*") s.types.push_back(word);
        word.clear();
      } else {
        word += c;
      }
    }
  }
  if (auto fields = keywordValue(rest, "FLDNAME(")) {
    std::string pattern = *fields;
    pattern.erase(std::remove(pattern.begin(), pattern.end(), ' '), pattern.end());
    s.fields = pattern.empty() ? "*ALL" : pattern;
  }
  return s;
}

bool typeSelected(const Selection& s, const std::string& type) {
  return s.types.empty() || std::any_of(s.types.begin(), s.types.end(),
                                        [&](const auto& t) { return matchesPattern(type, t); });
}

AnswerRecord emptyRecord() { return {}; }

}  // namespace

std::vector<AnswerRecord> answerMemberList(const JobRequest& q, RecordReader& r) {
  const std::uint32_t options = r.u32("options");
  const std::string text = readLLText(r, q.ccsid, "selection");
  std::span<const std::uint8_t> field;
  if (q.function == 8) {
    r.u32("first number");
    r.u32("second number");
    field = r.bytes(r.u16("field"), "field");
  }
  r.expectEnd("list request");

  const std::uint32_t selector = options | kItemName;
  auto head = [&](std::uint16_t rc) {
    RecordWriter w = replyWriter(q, kStatusDone, rc);
    if (q.function == 8) {
      w.u16(static_cast<std::uint16_t>(field.size()));
      w.bytes(field);
    } else {
      w.u32(selector);
    }
    return w.take();
  };
  const Selection s = parseSelection(text);
  const FileLookup found = locateFile(q, s.name.library, s.name.file);
  std::optional<std::vector<DeclaredField>> fields;
  if (s.fields && found.rc == kRcNoFile) fields = databaseFields(q, s.name.library, s.name.file);
  if (found.rc != 0 && !fields) return {head(found.rc)};

  std::vector<AnswerRecord> records;
  if (s.fields) {
    if (!fields) {
      fields.emplace();
      for (const auto& f : fieldsOf(found.file)) fields->push_back(declared(f));
    }
    records = fieldDescriptions(*fields, *s.fields, options, q.ccsid);
  } else {
    for (const auto& m : q.model.sourceFiles().members(found.file.library, found.file.name)) {
      if (!matchesPattern(m.name, s.name.member) || !typeSelected(s, m.type)) continue;
      RecordWriter w;
      putFileInformation(w, selector, informationOf(found.file, m), q.ccsid);
      records.push_back(w.take());
    }
  }
  std::vector<AnswerRecord> answer{head(records.empty() ? kRcNothingListed : 0)};
  answer.insert(answer.end(), std::make_move_iterator(records.begin()),
                std::make_move_iterator(records.end()));
  answer.push_back(emptyRecord());
  return answer;
}

std::vector<AnswerRecord> answerFieldList(const JobRequest& q, RecordReader& r) {
  const auto key = r.bytes(45, "key");
  r.expectEnd("field list request");
  const std::string file = roomText(key.subspan(0, kNameRoom), q.ccsid);
  std::string library = roomText(key.subspan(11, kNameRoom), q.ccsid);
  std::string field = roomText(key.subspan(33, kNameRoom), q.ccsid);
  if (library.empty()) library = "*LIBL";
  if (field.empty()) field = "*ALL";

  const FileLookup found = locateFile(q, library, file);
  if (found.rc != 0) return {reply(q, found.rc)};
  std::vector<SourceField> fields;
  for (const auto& f : fieldsOf(found.file)) {
    if (matchesPattern(f.name, field)) fields.push_back(f);
  }

  // The record description: u16 field count, record length, 0; a zero byte; the file's text in
  // 58 characters; file, library and record format names in rooms of 21; the text in a room of
  // 51; 258 blank characters and a zero byte; eight u16, the first the CCSID.
  RecordWriter w = replyWriter(q, kStatusDone, 0);
  w.u16(static_cast<std::uint16_t>(fields.size()));
  w.u16(static_cast<std::uint16_t>(found.file.recordLength));
  w.u16(0);
  w.u8(0);
  putFixed(w, found.file.text, 58, q.ccsid);
  putRoom(w, found.file.name, 21, q.ccsid);
  putRoom(w, found.file.library, 21, q.ccsid);
  putRoom(w, found.file.name, 21, q.ccsid);
  putRoom(w, found.file.text, 51, q.ccsid);
  putFixed(w, "", 258, q.ccsid);
  w.u8(0);
  w.u16(static_cast<std::uint16_t>(q.ccsid));
  for (int i = 0; i < 7; ++i) w.u16(0);

  std::vector<AnswerRecord> answer{w.take()};
  for (const auto& f : fields) {
    RecordWriter rec;
    rec.u16(f.length);
    rec.u16(f.digits);
    rec.u16(f.decimals);
    putFixed(rec, f.name, 10, q.ccsid);
    rec.bytes(fromUtf8(f.text, q.ccsid));
    answer.push_back(rec.take());
  }
  answer.push_back(emptyRecord());
  return answer;
}

std::vector<AnswerRecord> answerDatabaseFileList(const JobRequest& q, RecordReader& r) {
  const auto key = r.bytes(36, "key");
  r.expectEnd("database-file list request");
  std::string pattern = roomText(key.subspan(0, kNameRoom), q.ccsid);
  const std::string asked = roomText(key.subspan(11, kNameRoom), q.ccsid);
  if (pattern.empty()) pattern = "*ALL";

  std::vector<std::string> libraries;
  if (asked.empty() || asked == "*LIBL") {
    libraries = q.job.libraryList();
  } else {
    libraries.push_back(asked == "*CURLIB" ? currentLibraryOf(q.job) : asked);
  }
  std::vector<SourceFile> files;
  for (const auto& lib : libraries) {
    for (auto& f : q.model.sourceFiles().files(lib)) {
      if (matchesPattern(f.name, pattern)) files.push_back(std::move(f));
    }
  }

  // The list head: u16 file count, two u16 0, two zero bytes, u32 0, the library as asked in 23
  // characters, a zero byte.
  RecordWriter w = replyWriter(q, kStatusDone, files.empty() ? kRcNoDatabaseFile : 0);
  w.u16(static_cast<std::uint16_t>(files.size()));
  w.u16(0);
  w.u16(0);
  w.fill(2, 0);
  w.u32(0);
  putFixed(w, asked.empty() ? "*LIBL" : asked, 23, q.ccsid);
  w.u8(0);

  std::vector<AnswerRecord> answer{w.take()};
  for (const auto& f : files) {
    RecordWriter rec;
    putFixed(rec, f.name, 10, q.ccsid);
    putFixed(rec, f.library, 10, q.ccsid);
    putFixed(rec, f.text, 50, q.ccsid);
    answer.push_back(rec.take());
  }
  answer.push_back(emptyRecord());
  return answer;
}

}  // namespace merl::hostsim
