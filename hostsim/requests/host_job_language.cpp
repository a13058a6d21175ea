#include "hostsim/requests/host_job_language.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "hostsim/base/host_text.h"
#include "hostsim/files/record_file.h"
#include "hostsim/host/fault_plan.h"
#include "platform/base/byte_order.h"

namespace merl::hostsim {
namespace {

constexpr std::size_t kMemberInfoSize = 132;
constexpr std::size_t kEditWordText = 259;
constexpr std::size_t kShortEditText = 256;
constexpr std::size_t kLongEditSize = 1106;
constexpr std::size_t kLongHeadText = 43;
constexpr std::size_t kEntrySize = 212;
constexpr std::size_t kMaxEntries = 5;
constexpr std::size_t kNameRoom = 11;
constexpr std::size_t kCheckTextSize = 132;
constexpr std::size_t kOlderCheckSize = 52;
constexpr std::size_t kCheckAnswerEnd = kReplyHeaderLength + 184;
constexpr std::size_t kRsstTextLength = 38;
constexpr std::uint32_t kSequenceNumbers = 1u << 30;
constexpr std::uint16_t kNamesFound = 0x0800;
constexpr std::uint16_t kOnlyRead = 0x4000;
constexpr std::uint16_t kRcNoLibraryOfCheck = 288;
constexpr std::uint16_t kRcCcsidNotConverted = 8;
constexpr std::uint16_t kRcNoDatabaseFile = 481;

// Host bytes of `text` NUL-padded (or cut) to `size`.
std::vector<std::uint8_t> nulField(std::string_view text, std::size_t size, std::uint32_t ccsid) {
  std::vector<std::uint8_t> bytes = fromUtf8(text, ccsid);
  bytes.resize(size, 0);
  return bytes;
}

// The text of a NUL-terminated host field.
std::string nulFieldText(std::span<const std::uint8_t> field, std::uint32_t ccsid) {
  const auto end = std::find(field.begin(), field.end(), std::uint8_t{0});
  return upperCase(toUtf8({field.begin(), end}, ccsid));
}

std::string withoutTrailingBlanks(std::string text) {
  const std::size_t last = text.find_last_not_of(std::string(" \0", 2));
  text.erase(last == std::string::npos ? 0 : last + 1);
  return text;
}

std::vector<AnswerRecord> answerMemberInfo(const JobRequest& q, RecordReader& r) {
  const QualifiedName name = parseQualifiedName(readLLText(r, q.ccsid, "member name"));
  r.expectEnd("member information request");
  const FileLookup found = locateFile(q, name.library, name.file);
  if (found.rc != 0) return {reply(q, found.rc)};
  const auto member =
      q.model.sourceFiles().member(found.file.library, found.file.name, name.member);
  if (!member) return {reply(q, kRcNoMember)};
  RecordWriter w = replyWriter(q, kStatusDone, 0);
  w.bytes(nulField(member->info.name, kNameRoom, q.ccsid));
  auto text = fromUtf8(member->info.text, q.ccsid);
  text.resize(std::min<std::size_t>(text.size(), 50));
  text.resize(51, 0);
  w.bytes(text);
  w.bytes(nulField(member->info.type, 56, q.ccsid));
  w.fill(2, 0);
  w.u32(static_cast<std::uint32_t>(member->records->size()));
  w.u32(0);
  w.u16(static_cast<std::uint16_t>(found.file.recordLength));
  w.u16(0);
  return {w.take()};
}

std::vector<AnswerRecord> answerEditWord(const JobRequest& q, RecordReader& r) {
  for (const char* what : {"first number", "second number", "third number"}) r.u16(what);
  const std::string word = withoutTrailingBlanks(toUtf8(r.bytes(kEditWordText, "edit word"), q.ccsid));
  r.u8("last byte");
  r.expectEnd("edit-word request");
  RecordWriter w = replyWriter(q, kStatusDone, 0);
  if (word.empty() || word[0] != '3') {
    auto text = fromUtf8(word, q.ccsid);
    text.resize(std::min(text.size(), kShortEditText));
    w.u16(static_cast<std::uint16_t>(text.size()));
    text.resize(kShortEditText, 0);
    w.bytes(text);
    return {w.take()};
  }
  std::vector<std::string> words;
  std::istringstream in(word.substr(1));
  for (std::string each; in >> each && words.size() < kMaxEntries;) words.push_back(each);
  w.u16(static_cast<std::uint16_t>(words.size()));
  w.bytes(fixedField(word, kLongHeadText, q.ccsid));
  for (const auto& each : words) w.bytes(fixedField(each, kEntrySize, q.ccsid));
  AnswerRecord record = w.take();
  record.resize(kReplyHeaderLength + kLongEditSize, 0);
  return {record};
}

// Check kinds and access values of the object check.
constexpr std::uint16_t kCheckMember = 2;
constexpr std::uint16_t kCheckCreate = 5;
constexpr std::uint16_t kAccessChange = 12;
constexpr std::uint16_t kRcReadOnlyUser = 292;

// The refusal of a check that the file's readers get: a change of a member, or its creation.
bool refusedToReader(const JobRequest& q, const SourceFile& file, std::uint16_t kind,
                     std::uint16_t access) {
  const bool changes = kind == kCheckCreate || (kind == kCheckMember && access == kAccessChange);
  return changes && std::find(file.readers.begin(), file.readers.end(), upperCase(q.job.user)) !=
                        file.readers.end();
}

// The code of an object check for changing a member (kind 2, access 12): 298 while another job
// holds the member locked, else 0.
std::uint16_t editCheckCode(const JobRequest& q, std::uint16_t kind, std::uint16_t access,
                            const SourceFile& file, const std::string& member) {
  if (kind != kCheckMember || access != kAccessChange) return 0;
  return lockedByAnother(q, file, member) ? kRcLockedByAnother : 0;
}

std::vector<AnswerRecord> answerCheckObject(const JobRequest& q, RecordReader& r) {
  QualifiedName name = parseQualifiedName(readLLText(r, q.ccsid, "object name"));
  const std::uint16_t kind = r.u16("check kind");
  const std::uint16_t access = r.u16("access");
  for (const char* what : {"third value", "fourth value"}) r.u16(what);
  r.expectEnd("object check request");
  if (name.library == "*ALLLIBL") name.library = "*LIBL";
  const FileLookup found = locateFile(q, name.library, name.file);
  if (found.rc != 0) return {reply(q, found.rc == kRcNoLibrary ? kRcNoLibraryOfCheck : found.rc)};
  if (refusedToReader(q, found.file, kind, access)) return {reply(q, kRcReadOnlyUser)};
  std::string type, text = found.file.text;
  std::uint16_t checkFlags = kNamesFound;
  if (name.member != "*") {
    const auto member =
        q.model.sourceFiles().memberInfo(found.file.library, found.file.name, name.member);
    // A member that is not there yet may be created (kind 5) or is missing (kind 2).
    if (!member) return {reply(q, kRcNoMember)};
    type = member->type;
    text = member->text;
    if (member->readOnly) checkFlags |= kOnlyRead;
  }
  // The names are filled whatever the code: a client names the file in its message.
  RecordWriter w =
      replyWriter(q, kStatusDone, editCheckCode(q, kind, access, found.file, name.member));
  w.u32(found.file.sequenceNumbers ? kSequenceNumbers : 0);
  for (const std::string& each : {found.file.library, found.file.name, name.member, type})
    w.bytes(nulField(each, kNameRoom, q.ccsid));
  w.bytes(fixedField(text, kCheckTextSize, q.ccsid));
  w.u16(0);
  w.u16(checkFlags);
  return {w.take()};
}

struct DeviceFile {
  std::uint16_t bufferSize = 0;
  std::uint32_t lowestIndicator = 0;
};

// The device file of DIR/devicefiles; none when it has no such line.
std::optional<DeviceFile> deviceFile(const JobRequest& q, const std::string& library,
                                     const std::string& name) {
  std::ifstream in(q.model.dataDir() / "devicefiles");
  std::vector<std::string> libraries{library};
  if (library.empty() || library == "*LIBL") libraries = q.job.libraryList();
  std::map<std::string, DeviceFile> files;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string lib, file;
    unsigned long size = 0, indicator = 0;
    if (words >> lib >> file >> size >> indicator)
      files.emplace(upperCase(lib) + "/" + upperCase(file),
                    DeviceFile{static_cast<std::uint16_t>(size),
                               static_cast<std::uint32_t>(indicator)});
  }
  for (const auto& lib : libraries)
    if (auto it = files.find(lib + "/" + name); it != files.end()) return it->second;
  return std::nullopt;
}

std::vector<AnswerRecord> answerDeviceFileInfo(const JobRequest& q, RecordReader& r) {
  const std::string library = nulFieldText(r.bytes(kNameRoom, "library"), q.ccsid);
  const std::string name = nulFieldText(r.bytes(kNameRoom, "device file"), q.ccsid);
  r.expectEnd("device file request");
  const auto file = deviceFile(q, library, name);
  if (!file) return {reply(q, kRcNoFile)};
  RecordWriter w = replyWriter(q, kStatusDone, 0);
  w.u16(file->bufferSize);
  w.u16(0);
  w.u32(file->lowestIndicator);
  return {w.take()};
}

std::vector<AnswerRecord> answerCheckCcsid(const JobRequest& q, RecordReader& r) {
  const std::uint16_t ccsid = r.u16("CCSID");
  r.expectEnd("CCSID check request");
  return {reply(q, iconvNameOf(ccsid) != nullptr ? 0 : kRcCcsidNotConverted)};
}

std::uint32_t recordCount(const RecordFile& file) {
  std::uint32_t count = 0;
  RecordCursor cursor;
  while (auto record = file.step(cursor, true, 0)) {
    ++count;
    cursor = file.cursorAt(*record);
  }
  return count;
}

std::vector<AnswerRecord> answerRecordStructure(const JobRequest& q, RecordReader& r) {
  r.u32("value");
  if (const std::uint16_t length = r.u16("text length"); length != kRsstTextLength)
    r.fail("text length " + std::to_string(length) + " is not 38");
  const auto text = r.bytes(kRsstTextLength, "file text");
  r.expectEnd("RSST request");
  const std::string name = upperCase(fieldText(text.first(10), q.ccsid));
  const std::string library = upperCase(fieldText(text.subspan(10, 10), q.ccsid));
  std::vector<std::string> libraries{library};
  if (library.empty() || library == "*LIBL") libraries = q.job.libraryList();
  for (const auto& lib : libraries) {
    const auto file = q.model.recordFile(lib, name);
    if (!file) continue;
    const RecordFormat& format = file->format();
    RecordWriter w = replyWriter(q, kStatusDone, 0);
    w.u32(format.recordLength);
    w.u32(1);
    w.u32(format.key ? format.key->length : 0);
    w.u32(recordCount(*file));
    const auto formatName = fromUtf8(name, q.ccsid);
    w.u16(static_cast<std::uint16_t>(formatName.size()));
    w.bytes(formatName);
    return {w.take()};
  }
  RecordWriter w = replyWriter(q, kStatusDone, kRcNoDatabaseFile);
  const auto message = fromUtf8("File " + name + " not found.", q.ccsid);
  w.u16(static_cast<std::uint16_t>(message.size()));
  w.bytes(message);
  return {w.take()};
}

// Where the answer of a function keeps its length or count field; 0: it has none.
std::size_t lengthFieldOf(std::uint16_t function, const AnswerRecord& record) {
  if (function == 2) return kReplyHeaderLength;
  if (function != 10 || record.size() < kReplyHeaderLength) return 0;
  return getU16BE(record.data() + 8) == kRcNoDatabaseFile ? kReplyHeaderLength
                                                          : kReplyHeaderLength + 16;
}

}  // namespace

bool isLanguageService(std::uint16_t function) {
  return function == 2 || function == 4 || function == 5 || function == 7 || function == 8 ||
         function == 10;
}

std::vector<AnswerRecord> answerLanguageService(const JobRequest& q, RecordReader& r) {
  switch (q.function) {
    case 2:
      return answerEditWord(q, r);
    case 4:
      return answerCheckObject(q, r);
    case 5:
      return answerMemberInfo(q, r);
    case 7:
      return answerCheckCcsid(q, r);
    case 8:
      return answerDeviceFileInfo(q, r);
    default:
      return answerRecordStructure(q, r);
  }
}

void adjustLanguageAnswer(const JobRequest& q, const LanguageSettings& settings,
                          JobAnswer& records) {
  if (q.requestClass != 0x80 || records.empty()) return;
  AnswerRecord& record = records.front();
  if (q.function == 4 && settings.olderObjectCheck && record.size() == kCheckAnswerEnd) {
    // The u32 and the names stay; the text goes; the two u16 follow the names.
    const std::size_t names = kReplyHeaderLength + 4 + 4 * kNameRoom;
    AnswerRecord older(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(names));
    older.insert(older.end(), record.end() - 4, record.end());
    record = std::move(older);
    static_assert(4 + 4 * kNameRoom + 4 == kOlderCheckSize);
  }
  const auto fault = settings.faults ? settings.faults->languageFault(q.function) : std::nullopt;
  if (!fault) return;
  if (fault->returnCode && record.size() >= kReplyHeaderLength)
    putU16BE(record.data() + 8, *fault->returnCode);
  if (const std::size_t at = lengthFieldOf(q.function, record);
      fault->length && at != 0 && record.size() >= at + 2)
    putU16BE(record.data() + at, *fault->length);
  if (fault->truncateTo) record.resize(std::min(record.size(), *fault->truncateTo));
}

}  // namespace merl::hostsim
