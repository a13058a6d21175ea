#pragma once
// Host messages of a remote-operation reply.
//
// 0x400A RocMessageListItem: U2 code point, U2 message count, then that many host-message records.
// Host-message record (RocMessage; no header of its own):
//   0 id (7 characters, host CCSID)   7 type (2 characters)   9 U2 severity
//   11 and 21 two 10-character name fields (read, not used)
//   31 U2 data length d   33 message data (read, not used)   33 + d U2 text length m
//   35 + d message text (m characters, host CCSID)
//
// A message is written to the error log (logMessage) or stored in the caller's HostMessageArea
// (storeInArea), its characters converted from the host CCSID to the workstation code page.

#include <string>

#include "runtime/datastream/roc/roc_value_items.h"

// The caller's message block (runtime/datastream/hostserver/host_message_area.h).
struct HostMessageArea;

class RocMessageListItem : public RocCodePointItem {
 public:
  static constexpr U2 kCodePoint = 0x400A;
  static constexpr U4 kHeaderLength = 4;

  RocMessageListItem() : RocCodePointItem(kCodePoint) {}
  // Reads the count and that many RocMessage records.
  void decompose(DsBytes data, U4& pos) override;
  U4 getLength() const override { return childrenLength() + kHeaderLength; }
  U2 count() const { return count_; }

 private:
  DsU2Item count_;
};

class RocMessage : public RocMessageListItem {
 public:
  static constexpr U2 kIdLength = 7;
  static constexpr U2 kTypeLength = 2;
  static constexpr U2 kNameLength = 10;

  RocMessage() = default;

  void decompose(DsBytes data, U4& pos) override;
  U4 getLength() const override;
  // A message is never found itself: it searches its children only (it has none).
  DsItem* find(U2 codePoint) override { return findChild(codePoint); }

  // Converts the id and then the text from `ccsid`. Writes "id  text" as one error-log line, or
  // message 179 when a conversion failed; returns 0 or the conversion's result.
  int logMessage(U2 ccsid);
  // Logs the message (logMessage), converts its type and stores it as an entry in `area` at
  // `offset`, which the messages of one reply share (pass 0 for the first). A message that does
  // not fit whole is cut into the remaining space and closes the area for the rest of the reply;
  // one for which no space is left, or whose type does not convert, is only logged, with message
  // 180. `area` must not be null.
  void storeInArea(U2 ccsid, HostMessageArea* area, U2& offset);

  // The record's fields as received.
  const std::string& id() const { return id_.bytes(); }
  const std::string& type() const { return type_.bytes(); }
  U2 severity() const { return severity_; }
  const std::string& data() const { return data_.bytes(); }
  const std::string& text() const { return text_.bytes(); }
  // The fields converted by logMessage and storeInArea.
  const std::string& convertedId() const { return convertedId_; }
  const std::string& convertedType() const { return convertedType_; }
  const std::string& convertedText() const { return convertedText_; }

 private:
  RocFixedLengthItem id_;
  RocFixedLengthItem type_;
  DsU2Item severity_;
  RocFixedLengthItem firstName_;
  RocFixedLengthItem secondName_;
  DsU2Item dataLength_;
  RocFixedLengthItem data_;
  DsU2Item textLength_;
  RocFixedLengthItem text_;

  std::string convertedId_;
  std::string convertedType_;
  std::string convertedText_;
};
