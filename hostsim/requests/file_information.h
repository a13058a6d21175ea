#pragma once
// The file-information items with which the host server job describes a member or a source
// file. A 32-bit selector says which items are present; they follow one another in this order,
// each only when its bit is set (texts in the job's CCSID, numbers big-endian):
//
//   0x00100000  a zero byte, the name as LL string, an empty LL string (no part name)
//   0x80000000  the last change: u16 year, month, day, hour, minute, second, a zero byte (UTC)
//   0x40000000  u32 block size (the record length: one record a block)
//   0x20000000  u32 record length (sequence number, date and data)
//   0x10000000  one byte: 1, the records have a fixed length
//   0x08000000  the type as LL string
//   0x04000000  the description as LL string
//   0x02000000  the description as u16 length and at most 50 bytes
//   0x00800000  (without 0x04000000 and 0x02000000) a 60-byte block: u16 CCSID at 2, the
//               description blank-padded to 50 bytes at 10, zeros elsewhere
//   0x00020000  the source file's description as LL string
//   0x01000000  one zero byte after the items

#include <cstdint>
#include <string>

#include "hostsim/base/record_writer.h"
#include "hostsim/files/source_files.h"

namespace merl::hostsim {

struct FileInformation {
  std::string name;
  std::int64_t changed = 0;
  std::uint32_t recordLength = 0;
  std::string type;
  std::string text;
  std::string fileText;
};

FileInformation informationOf(const SourceFile& file, const MemberInfo& member);
// A source file described by itself: its name, creation and description.
FileInformation informationOf(const SourceFile& file);

void putFileInformation(RecordWriter& w, std::uint32_t selector, const FileInformation& info,
                        std::uint32_t ccsid);

// A date and time (UTC) in the 8 bytes of the change item: u16 year, month, day, hour, minute,
// second, a zero byte.
void putDateTime(RecordWriter& w, std::int64_t seconds);

// An LL string: u16 length, then the text in the CCSID.
void putLLString(RecordWriter& w, const std::string& text, std::uint32_t ccsid);

}  // namespace merl::hostsim
