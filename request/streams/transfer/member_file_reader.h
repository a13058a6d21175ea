#pragma once
// The records of a workstation file being uploaded into a member:
//
//   - text: one record per line, without its "\n" and one "\r" before it; a line longer than
//     4096 bytes goes as several records of 4096 bytes and the rest (a line of exactly 4096
//     bytes is one record); the last line needs no "\n"; an empty line is an empty record. A
//     0x1A byte is data wherever it stands.
//   - binary: blocks of 4096 bytes, the last one shorter.
//
// The file is read in large blocks: a record costs no system call. Belongs to one thread.

#include <cstddef>
#include <span>
#include <string>
#include <vector>

namespace merl::request {

inline constexpr std::size_t kMemberRecordMax = 4096;

class MemberFileReader {
 public:
  MemberFileReader() = default;
  ~MemberFileReader();
  MemberFileReader(const MemberFileReader&) = delete;
  MemberFileReader& operator=(const MemberFileReader&) = delete;

  // Opens the file and reads its start; false when it is a device, or cannot be opened or read.
  bool open(const std::string& path, bool binary);
  // The next record, valid until the next call; false at the end of the file, and from a read
  // error on.
  bool next(std::span<const char>* record);
  // Whether reading the file failed.
  bool failed() const { return failed_; }

 private:
  // Reads until `wanted` bytes are buffered or the file ends.
  void fill(std::size_t wanted);
  std::size_t available() const { return end_ - begin_; }

  int fd_ = -1;
  bool binary_ = false;
  bool eof_ = false;
  bool failed_ = false;
  std::vector<char> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

}  // namespace merl::request
