#pragma once
// The code-point-first items of remote-operation requests and replies (U2 code point first, then
// the item's own fields; numbers big-endian):
//
//   0x4000 RocStatusItem         2: U2 value                                       reply
//   0x4001 RocReturnCodeItem     2: U4 host return code  6: U2 count k  8: k items reply
//   0x4002 RocDataItem           2: U2 value length n (header not counted)  4: n bytes  both
//   0x4003 RocIntegerItem        2: U2 width w (1, 2 or 4)  4: value of w bytes    both
//   0x4005 RocDataItem           as 0x4002                                         reply
//   0x4008 RocDataItem           as 0x4002 (program parameter data)                both
//   0x4009 RocParameterListItem  2: U2 byte length of the values  4: U2 values      request
//   0x400B RocAttributeItem      2: U2 (not used)  4: U4 value (the host CCSID)    reply
//
// Request-side items are built with their values and composed; reply-side items are built empty
// by the factory and filled by decompose. Every read is bounded by the received bytes.

#include <memory>
#include <string>

#include "runtime/datastream/roc/roc_compound_ds_item.h"

// A leaf of exactly n bytes (names, command text, program data, message fields).
class RocFixedLengthItem : public DsSimpleItem {
 public:
  RocFixedLengthItem() = default;
  // Copies `length` bytes from `bytes` (which may be null only when length is 0).
  RocFixedLengthItem(const char* bytes, U4 length);

  void write(WireWriter& out) const override;
  // Copies the next n bytes, n set beforehand with setLength.
  void decompose(DsBytes data, U4& pos) override;
  // Sets the length to `length`, then reads that many bytes.
  void decomposeValue(DsBytes data, U4& pos, U4 length) override;
  U4 getLength() const override { return length_; }
  DsItem* clone() const override { return new RocFixedLengthItem(*this); }

  void setLength(U4 length) { length_ = length; }
  // The bytes held (exactly getLength() of them once composed or decoded).
  const char* text() const { return bytes_.data(); }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
  U4 length_ = 0;
};

// A value of n bytes under a code point. The value may be absent (an empty item, length 0).
class RocDataItem : public RocCompoundDsItem {
 public:
  static constexpr U4 kHeaderLength = 4;

  void write(WireWriter& out) const override;
  // Reads the value length and always consumes that many bytes into the value.
  void decompose(DsBytes data, U4& pos) override;
  U4 getLength() const override { return valueLength() + kHeaderLength; }
  // Itself when the code point matches; its children are never searched.
  DsItem* find(U2 codePoint) override;
  U2 codePoint() const override { return codePoint_; }

  U4 valueLength() const { return value_ ? value_->getLength() : 0; }
  // The value, or null when the item is empty; still owned by the item.
  const RocFixedLengthItem* value() const { return value_.get(); }

 protected:
  // The bytes are copied; `bytes` may be null with length 0 (an empty item).
  RocDataItem(U2 codePoint, const char* bytes, U2 length);

 private:
  DsU2Item codePoint_;
  std::unique_ptr<RocFixedLengthItem> value_;
};

// One data item class per code point; each only fixes its code point.
template <U2 kCodePointValue>
class RocDataItemFor : public RocDataItem {
 public:
  static constexpr U2 kCodePoint = kCodePointValue;
  explicit RocDataItemFor(const char* bytes = nullptr, U2 length = 0)
      : RocDataItem(kCodePoint, bytes, length) {}
};
using RocTextItem = RocDataItemFor<0x4002>;         // names and command text
using RocReplyDataItem = RocDataItemFor<0x4005>;    // reply data no caller reads
using RocProgramDataItem = RocDataItemFor<0x4008>;  // program parameter data

// An unsigned integer of width 1, 2 or 4.
class RocIntegerItem : public RocCodePointItem {
 public:
  static constexpr U2 kCodePoint = 0x4003;

  RocIntegerItem() : RocCodePointItem(kCodePoint) {}
  // Refuses (IInvalidParameter) a width other than 1, 2 or 4, or a value that does not fit it.
  RocIntegerItem(U2 width, U4 value);

  // Another width (only from received bytes) composes as that many zero bytes.
  void write(WireWriter& out) const override;
  // A width other than 1, 2 or 4 skips its bytes and leaves the value 0.
  void decompose(DsBytes data, U4& pos) override;
  U4 getLength() const override { return U4{width_.value()} + 4; }

  U2 width() const { return width_; }
  U4 value() const;

 private:
  // The scalar that the width selects, or null for another width.
  const DsSimpleItem* valueItem() const;

  DsU2Item width_;
  DsU1Item u1_;
  DsU2Item u2_;
  DsU4Item u4_;
};

// A list of U2 values (a program call's parameter descriptor words); children are DsU2Items
// added with addChild.
class RocParameterListItem : public RocCompoundDsItem {
 public:
  static constexpr U2 kCodePoint = 0x4009;
  static constexpr U4 kHeaderLength = 4;

  RocParameterListItem() = default;
  RocParameterListItem(const RocParameterListItem&) = default;

  // The code point, the children's total length, the children.
  void write(WireWriter& out) const override;
  // Reads the byte length and that many bytes as U2 values; an odd length is the decode error.
  void decompose(DsBytes data, U4& pos) override;
  U4 getLength() const override { return childrenLength() + kHeaderLength; }
  U2 codePoint() const override { return kCodePoint; }
  DsItem* clone() const override { return new RocParameterListItem(*this); }
};

class RocStatusItem : public RocCodePointItem {
 public:
  static constexpr U2 kCodePoint = 0x4000;

  RocStatusItem() : RocCodePointItem(kCodePoint) {}
  void decompose(DsBytes data, U4& pos) override;
  U4 getLength() const override { return 4; }
  U2 value() const { return value_; }

 private:
  DsU2Item value_;
};

// The host's report of a failed command or program call, with its host messages below it.
class RocReturnCodeItem : public RocCodePointItem {
 public:
  static constexpr U2 kCodePoint = 0x4001;
  static constexpr U4 kHeaderLength = 8;

  RocReturnCodeItem() : RocCodePointItem(kCodePoint) {}
  void decompose(DsBytes data, U4& pos) override;
  U4 getLength() const override { return childrenLength() + kHeaderLength; }
  U4 returnCode() const { return returnCode_.value(); }

 private:
  DsU4Item returnCode_;
  DsU2Item count_;
};

class RocAttributeItem : public RocCodePointItem {
 public:
  static constexpr U2 kCodePoint = 0x400B;

  RocAttributeItem() : RocCodePointItem(kCodePoint) {}
  void decompose(DsBytes data, U4& pos) override;
  U4 getLength() const override { return 8; }
  // The host CCSID in an attribute reply.
  U4 value() const { return value_.value(); }

 private:
  DsU2Item unused_;
  DsU4Item value_;
};
