#pragma once
// The unsigned scalar items: one value of 1, 2 or 4 bytes, big-endian on the wire, no code point.
// Every position advance goes through the virtual getLength().

#include "runtime/datastream/ds_item.h"

class DsU1Item : public DsSimpleItem {
 public:
  explicit DsU1Item(U1 value = 0) : value_(value) {}
  DsU1Item(const DsU1Item&) = default;
  DsU1Item& operator=(const DsU1Item&) = default;

  void write(WireWriter& out) const override;
  void decompose(DsBytes data, U4& pos) override;
  U4 getLength() const override { return 1; }
  DsItem* clone() const override { return new DsU1Item(*this); }

  U1 value() const { return value_; }
  unsigned int asUnsigned() const { return value_; }
  void setValue(U1 value) { value_ = value; }

  bool operator==(U1 other) const { return value_ == other; }
  bool operator==(const DsU1Item& other) const { return value_ == other.value_; }
  DsU1Item operator&(U1 mask) const { return DsU1Item(static_cast<U1>(value_ & mask)); }
  DsU1Item operator|(U1 mask) const { return DsU1Item(static_cast<U1>(value_ | mask)); }

 private:
  U1 value_;
};

class DsU2Item : public DsSimpleItem {
 public:
  explicit DsU2Item(U2 value = 0) : value_(value) {}
  DsU2Item(const DsU2Item&) = default;
  DsU2Item& operator=(const DsU2Item&) = default;
  DsU2Item& operator=(U2 value) {
    value_ = value;
    return *this;
  }

  void write(WireWriter& out) const override;
  void decompose(DsBytes data, U4& pos) override;
  U4 getLength() const override { return 2; }
  DsItem* clone() const override { return new DsU2Item(*this); }

  U2 value() const { return value_; }
  // Also gives `item & mask` and `item | mask` as plain U2 results that leave the item unchanged.
  operator U2() const { return value_; }
  void setValue(U2 value) { value_ = value; }

  DsU2Item& operator&=(U2 mask) {
    value_ = static_cast<U2>(value_ & mask);
    return *this;
  }
  DsU2Item& operator|=(U2 mask) {
    value_ = static_cast<U2>(value_ | mask);
    return *this;
  }

 private:
  U2 value_;
};

class DsU4Item : public DsSimpleItem {
 public:
  explicit DsU4Item(U4 value = 0) : value_(value) {}
  DsU4Item(const DsU4Item&) = default;
  DsU4Item& operator=(const DsU4Item&) = default;

  void write(WireWriter& out) const override;
  void decompose(DsBytes data, U4& pos) override;
  U4 getLength() const override { return 4; }
  DsItem* clone() const override { return new DsU4Item(*this); }

  U4 value() const { return value_; }
  void setValue(U4 value) { value_ = value; }

 private:
  U4 value_;
};
