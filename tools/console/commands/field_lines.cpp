#include "tools/console/commands/field_lines.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace merl::console {
namespace {

constexpr std::uint32_t kShowType = 0x08000000;
constexpr std::uint32_t kShowLength = 0x20000000;
constexpr std::uint32_t kShowDescription = 0x02000000;

constexpr std::size_t kNameWidth = 11;
constexpr std::size_t kTypeWidth = 12;
constexpr std::size_t kDescriptionEnd = 74;
constexpr std::size_t kRecordReach = 106;  // the letter at 105 is the last byte read

constexpr std::array<std::string_view, 14> kTypeNames{
    "BINARY", "FLOATS",      "ZONED",   "PACKED", "CHARACTER", "PURE_DBCS", "DBCS",
    "FLOATD", "HEXADECIMAL", "UNKNOWN", "",       "DATE",      "TIME",      "TIMESTAMP"};
constexpr int kFloatSingle = 1;
constexpr int kZoned = 2;
constexpr int kCharacter = 4;
constexpr int kPureDbcs = 5;
constexpr int kDbcs = 6;
constexpr int kFloatDouble = 7;
constexpr int kHexadecimal = 8;
constexpr int kUnknown = 9;

std::string padded(std::string_view text, std::size_t width) {
  std::string out(text.substr(0, width));
  out.resize(width, ' ');
  return out;
}

std::string textAt(const std::array<char, kRecordReach>& bytes, std::size_t at, std::size_t end) {
  return std::string(bytes.data() + at, strnlen(bytes.data() + at, end - at));
}

std::int16_t int16At(const std::array<char, kRecordReach>& bytes, std::size_t at) {
  return static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[at]) |
                                   static_cast<std::uint8_t>(bytes[at + 1]) << 8);
}

std::string typeName(int type, char letter) {
  if (type == kDbcs && letter != 0) return padded(std::string("DBCS (") + letter + ")", kTypeWidth);
  return padded(kTypeNames[static_cast<std::size_t>(type)], kTypeWidth);
}

std::string formatted(const char* format, int a, int b = 0) {
  char text[32];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

}  // namespace

FieldRecord parseFieldRecord(std::span<const char> bytes) {
  std::array<char, kRecordReach> r{};
  std::copy_n(bytes.begin(), std::min(bytes.size(), r.size()), r.begin());
  FieldRecord record;
  record.name = textAt(r, 0, kNameWidth);
  record.partOf = textAt(r, 11, 11 + kNameWidth);
  record.precision = r[22];
  record.description = textAt(r, 23, kDescriptionEnd);
  record.length = int16At(r, 74);
  record.decimals = int16At(r, 76);
  record.type = int16At(r, 78);
  record.concatenationPart = (static_cast<std::uint8_t>(r[99]) & 0x80) != 0;
  record.letter = r[105];
  return record;
}

std::string FieldLines::line(const std::string& name, int type, char letter,
                             const std::string& lengthText, const std::string& description) const {
  std::string out = padded(name, kNameWidth);
  if (flags_ & kShowType) out += typeName(type, letter);
  if (flags_ & kShowLength) out += lengthText + " ";
  if (flags_ & kShowDescription) out += description;
  return out;
}

std::vector<std::string> FieldLines::add(const FieldRecord& record) {
  int type = record.type;
  if (type > 13 || type < 0)
    type = kUnknown;
  else if (type == kFloatSingle && record.precision == 'D')
    type = kFloatDouble;
  if (record.letter == 'H') type = kHexadecimal;

  std::vector<std::string> lines;
  if (!record.concatenationPart || record.name != previousName_) {
    if (pending_) lines.push_back(pending_->line);
    pending_.reset();
  }
  std::string built;
  if (!pending_) {
    const bool decimal = type < 4 || type == kFloatDouble;
    built = line(record.name, type, record.letter,
                 decimal ? formatted("%4d.%02d", record.length, record.decimals)
                         : formatted("%7d", record.length),
                 record.description);
  }
  if (record.concatenationPart) {
    if (!pending_) {
      pending_ = Pending{built, "CONCAT(" + record.partOf + ")", record.length};
    } else {
      pending_->concatenation.pop_back();  // its ")"
      pending_->concatenation += " " + record.partOf + ")";
      pending_->length += record.length;
      const bool kept =
          type == kHexadecimal || type == kZoned || type == kDbcs || type == kPureDbcs;
      pending_->line = line(record.name, kept ? type : kCharacter, 0,
                            formatted("%7d", pending_->length), pending_->concatenation);
    }
  }
  previousName_ = record.name;
  if (!pending_) lines.push_back(built);
  return lines;
}

std::optional<std::string> FieldLines::finish() {
  std::optional<std::string> last;
  if (pending_) last = pending_->line;
  pending_.reset();
  return last;
}

}  // namespace merl::console
