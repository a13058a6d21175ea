#pragma once
// The values that DDM parameters carry (besides DsU1Item, DsU2Item and DdmByteString):
//
//   DdmU4Item                4 bytes big-endian
//   DdmBoolean               1 byte: 0xF1 true, 0xF0 false; received, only 0xF0 is false
//   DdmCharString            exactly its bytes (zero bytes included), no terminator, no padding
//   DdmSecretCharString      as DdmCharString; its bytes are wiped when it goes (credentials)
//   DdmLengthPrefixedString  received as a U2 byte count and that many bytes; composed as the
//                            bytes only (it is only received)
//
// Each is read by decomposeValue within the bytes its parameter announces.

#include <string>

#include "runtime/datastream/ddm/ddm_byte_string.h"
#include "runtime/datastream/ds_scalar_items.h"

class DdmU4Item : public DsU4Item {
 public:
  explicit DdmU4Item(U4 value = 0) : DsU4Item(value) {}
  DsItem* clone() const override { return new DdmU4Item(*this); }
};

class DdmBoolean : public DsSimpleItem {
 public:
  static constexpr U1 kTrue = 0xF1;
  static constexpr U1 kFalse = 0xF0;

  explicit DdmBoolean(bool value = false) : value_(value) {}
  DdmBoolean(const DdmBoolean&) = default;
  DdmBoolean& operator=(const DdmBoolean&) = default;

  void write(WireWriter& out) const override;
  void decompose(DsBytes data, U4& pos) override;
  U4 getLength() const override { return 1; }
  DsItem* clone() const override { return new DdmBoolean(*this); }

  bool value() const { return value_; }
  void setValue(bool value) { value_ = value; }

 private:
  bool value_;
};

class DdmCharString : public DdmByteString {
 public:
  DdmCharString() = default;
  // The text up to its terminating zero byte.
  explicit DdmCharString(const char* text) : DdmByteString(std::string(text)) {}
  explicit DdmCharString(std::string text) : DdmByteString(std::move(text)) {}
  DdmCharString(const DdmCharString&) = default;
  DdmCharString& operator=(const DdmCharString&) = default;

  DsItem* clone() const override { return new DdmCharString(*this); }

  // Converts the text in place from `hostCcsid` to the workstation code page; the byte count
  // follows the converted text. Throws what the translation manager throws.
  void translate(U2 hostCcsid);
  std::string text() const { return bytes_; }
  void setText(std::string text) { bytes_ = std::move(text); }
};

class DdmSecretCharString : public DdmCharString {
 public:
  using DdmCharString::DdmCharString;
  DdmSecretCharString(const DdmSecretCharString&) = default;
  DdmSecretCharString& operator=(const DdmSecretCharString&) = delete;
  ~DdmSecretCharString() override;

  DsItem* clone() const override { return new DdmSecretCharString(*this); }
};

class DdmLengthPrefixedString : public DdmCharString {
 public:
  DdmLengthPrefixedString() = default;
  DdmLengthPrefixedString(const DdmLengthPrefixedString&) = default;
  DdmLengthPrefixedString& operator=(const DdmLengthPrefixedString&) = default;

  // Reads the count, then that many bytes; a count beyond `data` is the decode error.
  void decompose(DsBytes data, U4& pos) override;
  // Reads as decompose() within the `length` bytes at data[pos] and ends behind them.
  void decomposeValue(DsBytes data, U4& pos, U4 length) override;
  DsItem* clone() const override { return new DdmLengthPrefixedString(*this); }
};
