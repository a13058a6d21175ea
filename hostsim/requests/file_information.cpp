#include "hostsim/requests/file_information.h"

#include <algorithm>
#include <ctime>

#include "hostsim/base/host_text.h"

namespace merl::hostsim {
namespace {

constexpr std::uint32_t kItemName = 0x00100000;
constexpr std::uint32_t kItemChanged = 0x80000000;
constexpr std::uint32_t kItemBlockSize = 0x40000000;
constexpr std::uint32_t kItemRecordLength = 0x20000000;
constexpr std::uint32_t kItemFixed = 0x10000000;
constexpr std::uint32_t kItemType = 0x08000000;
constexpr std::uint32_t kItemText = 0x04000000;
constexpr std::uint32_t kItemCountedText = 0x02000000;
constexpr std::uint32_t kItemTextBlock = 0x00800000;
constexpr std::uint32_t kItemFileText = 0x00020000;
constexpr std::uint32_t kItemTrailingByte = 0x01000000;

constexpr std::size_t kTextWidth = 50;
constexpr std::size_t kTextBlockSize = 60;

}  // namespace

FileInformation informationOf(const SourceFile& file, const MemberInfo& member) {
  return {member.name, member.changed, file.recordLength, member.type, member.text, file.text};
}

FileInformation informationOf(const SourceFile& file) {
  return {file.name, file.created, file.recordLength, {}, file.text, file.text};
}

void putLLString(RecordWriter& w, const std::string& text, std::uint32_t ccsid) {
  auto bytes = fromUtf8(text, ccsid);
  bytes.resize(std::min<std::size_t>(bytes.size(), 0xFFFF));
  w.u16(static_cast<std::uint16_t>(bytes.size()));
  w.bytes(bytes);
}

void putDateTime(RecordWriter& w, std::int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  ::gmtime_r(&t, &tm);
  w.u16(static_cast<std::uint16_t>(tm.tm_year + 1900));
  for (int v : {tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, 0}) {
    w.u8(static_cast<std::uint8_t>(v));
  }
}

void putFileInformation(RecordWriter& w, std::uint32_t selector, const FileInformation& info,
                        std::uint32_t ccsid) {
  if (selector & kItemName) {
    w.u8(0);
    putLLString(w, info.name, ccsid);
    w.u16(0);
  }
  if (selector & kItemChanged) putDateTime(w, info.changed);
  if (selector & kItemBlockSize) w.u32(info.recordLength);
  if (selector & kItemRecordLength) w.u32(info.recordLength);
  if (selector & kItemFixed) w.u8(1);
  if (selector & kItemType) putLLString(w, info.type, ccsid);
  if (selector & kItemText) putLLString(w, info.text, ccsid);
  if (selector & kItemCountedText) {
    auto bytes = fromUtf8(info.text, ccsid);
    bytes.resize(std::min(bytes.size(), kTextWidth));
    w.u16(static_cast<std::uint16_t>(bytes.size()));
    w.bytes(bytes);
  }
  if ((selector & kItemTextBlock) && !(selector & (kItemText | kItemCountedText))) {
    std::vector<std::uint8_t> block(kTextBlockSize, 0);
    block[2] = static_cast<std::uint8_t>(ccsid >> 8);
    block[3] = static_cast<std::uint8_t>(ccsid);
    auto text = fixedField(info.text, kTextWidth, ccsid);
    std::copy(text.begin(), text.end(), block.begin() + 10);
    w.bytes(block);
  }
  if (selector & kItemFileText) putLLString(w, info.fileText, ccsid);
  if (selector & kItemTrailingByte) w.u8(0);
}

}  // namespace merl::hostsim
