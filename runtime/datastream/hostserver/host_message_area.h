/* The caller-owned block that receives the host messages of a host command or program call.
 *
 * Layout (U2 values in the workstation's byte order, little-endian; the block need not be
 * aligned):
 *   0  U2  capacity of the whole block in bytes, set by the caller and only read
 *   2  U2  bytes used, header included (6 when there are no messages)
 *   4  U2  number of messages
 *   6  ...  one entry per message, back to back:
 *           U2 entry length (13 + text length), U2 severity, 2-character message type,
 *           7-character message id, then the text
 * Characters are in the workstation code page, type and id blank-padded or cut to their widths.
 *
 * The exported functions take a HostMessageArea* that points at the caller's bytes; the type is a
 * tag for that pointer only. C++ code reads and writes the block through HostMessageAreaView. */
#ifndef MERL_HOST_MESSAGE_AREA_H
#define MERL_HOST_MESSAGE_AREA_H

typedef struct HostMessageArea HostMessageArea;

#ifdef __cplusplus

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/host/api/wvcc_types.h"

// One message as read back from an area.
struct HostMessageEntry {
  U2 severity = 0;
  std::string type;  // 2 characters
  std::string id;    // 7 characters
  std::string text;

  bool operator==(const HostMessageEntry&) const = default;
};

// Reads and writes the fields of a caller's area. Holds only the pointer; the caller keeps the
// block alive. Writes never pass the area's capacity.
class HostMessageAreaView {
 public:
  static constexpr U2 kHeaderLength = 6;
  static constexpr U2 kEntryFixedLength = 13;  // length, severity, type and id
  static constexpr std::size_t kTypeLength = 2;
  static constexpr std::size_t kIdLength = 7;

  // `area` must not be null and must hold at least its own capacity in bytes.
  explicit HostMessageAreaView(HostMessageArea* area)
      : bytes_(reinterpret_cast<unsigned char*>(area)) {}

  U2 capacity() const { return u2At(0); }
  U2 bytesUsed() const { return u2At(2); }
  void setBytesUsed(U2 value) { setU2At(2, value); }
  U2 count() const { return u2At(4); }
  void setCount(U2 value) { setU2At(4, value); }

  // Whether an entry with a text of `textLength` bytes fits at `offset`.
  bool entryFits(std::size_t offset, std::size_t textLength) const {
    return offset + kEntryFixedLength + textLength <= capacity();
  }

  // Writes one whole entry at `offset` (type and id blank-padded or cut to 2 and 7 characters) and
  // returns its length, or 0 without writing anything when it does not fit (see entryFits).
  U2 writeEntry(std::size_t offset, U2 severity, std::string_view type, std::string_view id,
                std::string_view text);

  // The entries stored, in order: at most count() of them, read within bytes used and capacity.
  // An entry whose length word is short (a cut last entry) gives what it holds.
  std::vector<HostMessageEntry> entries() const;

  // Raw access for writers that lay out entries of their own.
  unsigned char* bytes() const { return bytes_; }
  U2 u2At(std::size_t offset) const;
  void setU2At(std::size_t offset, U2 value);

 private:
  unsigned char* bytes_;
};

// A message area owned by C++ code (the daemon's, the request library's, the tests'): a zeroed
// block whose capacity word is set, ready to be passed as HostMessageArea*.
class HostMessageAreaBuffer {
 public:
  // The capacity the system's own callers use.
  static constexpr U2 kDefaultCapacity = 140;

  explicit HostMessageAreaBuffer(U2 capacity = kDefaultCapacity);

  HostMessageArea* area() { return reinterpret_cast<HostMessageArea*>(bytes_.data()); }
  HostMessageAreaView view() { return HostMessageAreaView(area()); }
  const std::vector<unsigned char>& bytes() const { return bytes_; }

 private:
  std::vector<unsigned char> bytes_;
};

#endif /* __cplusplus */
#endif /* MERL_HOST_MESSAGE_AREA_H */
