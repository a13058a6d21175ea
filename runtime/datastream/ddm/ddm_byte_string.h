#pragma once
// DdmByteString: raw bytes (zero bytes included) carried as they are, e.g. the data of a DSS
// segment or the value of a parameter. Its length on the wire is its byte count; there is no
// header of its own.

#include <string>
#include <utility>

#include "runtime/datastream/ds_item.h"

class DdmByteString : public DsSimpleItem {
 public:
  DdmByteString() = default;
  explicit DdmByteString(std::string bytes) : bytes_(std::move(bytes)) {}
  DdmByteString(const DdmByteString&) = default;
  DdmByteString& operator=(const DdmByteString&) = default;

  // Writes exactly the held bytes.
  void write(WireWriter& out) const override;
  // decompose() stays the DsItem default: only decomposeValue knows how many bytes to take.
  // Takes exactly `length` bytes at data[pos].
  void decomposeValue(DsBytes data, U4& pos, U4 length) override;
  U4 getLength() const override { return static_cast<U4>(bytes_.size()); }
  DsItem* clone() const override { return new DdmByteString(*this); }

  const std::string& bytes() const { return bytes_; }

 protected:
  std::string bytes_;
};

// DdmByteView: bytes that the item does not own, written as they are; for record data that goes
// out of the caller's buffer without a copy of its own. The bytes must outlive the item. It is
// only sent.
class DdmByteView : public DsSimpleItem {
 public:
  DdmByteView(const unsigned char* data, U4 length) : data_(data), length_(length) {}
  DdmByteView(const DdmByteView&) = default;
  DdmByteView& operator=(const DdmByteView&) = default;

  void write(WireWriter& out) const override;
  U4 getLength() const override { return length_; }
  DsItem* clone() const override { return new DdmByteView(*this); }

 private:
  const unsigned char* data_;
  U4 length_;
};
