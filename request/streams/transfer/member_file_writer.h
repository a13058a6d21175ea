#pragma once
// The local copy of a member being downloaded, and the file of a local put stream. The bytes go
// into a new file beside the target
// (beside the file a symbolic link names, so the link stays a link), which replaces the target
// only when the download is committed; a download that fails leaves the user's file as it was.
// The new file gets the old one's permission bits, or those of a new file (0666 less the umask).
// Its name is ".NAME.PID.N"; making one removes those of the same target whose process no longer
// runs and that nothing has written for a day (a transfer that was killed), and no other file.
//
// Writes are buffered: a record costs a copy, not a system call. Belongs to one thread.

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

namespace merl::request {

class MemberFileWriter {
 public:
  MemberFileWriter() = default;
  ~MemberFileWriter();  // removes the new file unless it was committed
  MemberFileWriter(const MemberFileWriter&) = delete;
  MemberFileWriter& operator=(const MemberFileWriter&) = delete;

  // Makes the new file for the target `path`; false when it cannot be made.
  bool open(const std::string& path);
  // Appends bytes; false, from the first failure on, when they cannot be written.
  bool write(const void* data, std::size_t length);
  // The new file while it is open, for a caller that writes it with stdio itself; it stays the
  // writer's (commit or the destructor closes it). Null before open and after commit.
  std::FILE* file() const { return file_; }
  // Writes what is buffered, closes the new file and renames it over the target; false (and the
  // new file removed) when a write failed or the file cannot be completed.
  bool commit();

 private:
  std::string target_;
  std::string temporary_;
  // The stream's buffer: given none, stdio takes the file's block size whatever size it is asked
  // for, a system call every 4 KB.
  std::unique_ptr<char[]> buffer_;
  std::FILE* file_ = nullptr;
  bool failed_ = false;
};

}  // namespace merl::request
