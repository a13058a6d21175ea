#pragma once
// The DDM compounds.
//
// DdmObject: a compound whose children are made from received bytes by the DDM object factory
// (createSubDsItem), chosen by the code point two bytes into each child.
// DdmCodePointObject: a DdmObject with a code point of its own: found by it, and the base of the
// commands, reply objects and reply messages, which share the LL/CP framing of their children:
//   0: U2 LL (the 4 header bytes included)  2: U2 CP  4: children
// DdmCompoundParameter: a parameter whose value is a flat list of U2 values (the manager-level
// list); its body is never read through the factory.
//
// Received items are read within their announced length and end at their start + LL.
// Not thread-safe: one request is built or read by one thread.

#include <memory>
#include <vector>

#include "runtime/datastream/ds_collection_item.h"
#include "runtime/datastream/ds_scalar_items.h"

class DdmObject : public DsCollectionItem {
 public:
  DdmObject() = default;
  DdmObject(const DdmObject&) = default;
  DdmObject& operator=(const DdmObject&) = default;

  // The DDM object factory: a new, empty item for the code point at data[pos + 2], to be
  // decoded by the caller; pos is not moved. Fewer than 4 bytes left is the decode error.
  std::unique_ptr<DsItem> createSubDsItem(DsBytes data, U4 pos) override;
};

class DdmCodePointObject : public DdmObject {
 public:
  static constexpr U4 kHeaderLength = 4;
  // The longest item an LL field without the extended form can frame.
  static constexpr U4 kMaxLength = 0x7FFF;

  explicit DdmCodePointObject(U2 codePoint) : codePoint_(codePoint) {}
  DdmCodePointObject(const DdmCodePointObject&) = default;
  DdmCodePointObject& operator=(const DdmCodePointObject&) = default;

  // Itself when the code point matches, else the first match among its children.
  DsItem* find(U2 codePoint) override;
  // Itself when the code point matches (its parent takes it out), else extractChild.
  DsItem* extract(U2 codePoint) override;
  U2 codePoint() const override { return codePoint_.value(); }

 protected:
  // LL (the children's length + 4), code point, children. An item longer than kMaxLength is
  // refused (IInvalidParameter) before anything is written: its LL would read as the extended
  // form.
  void writeWithChildren(WireWriter& out, const char* item) const;
  U4 lengthWithChildren() const { return childrenLength() + kHeaderLength; }
  // Reads LL and CP of the item at data[pos] and leaves pos behind them. Returns the item's
  // bytes (data up to the item's end); an LL below 4 or beyond `data` is the decode error.
  DsBytes decomposeHeader(DsBytes data, U4& pos, DsU2Item& codePoint, const char* item) const;
  // Reads LL and CP (the code point is not compared: the factory chose the class by it), then
  // the children, each made by the factory, within LL; ends at the item's start + LL.
  void decomposeWithChildren(DsBytes data, U4& pos, const char* item);

  DsU2Item codePoint_;
};

class DdmCompoundParameter : public DdmCodePointObject {
 public:
  explicit DdmCompoundParameter(U2 codePoint) : DdmCodePointObject(codePoint) {}
  DdmCompoundParameter(const DdmCompoundParameter&) = default;
  DdmCompoundParameter& operator=(const DdmCompoundParameter&) = default;

  void write(WireWriter& out) const override;
  // Reads LL and the code point (kept), then (LL - 4) / 2 U2 values as children; an odd
  // LL - 4 is the decode error.
  void decompose(DsBytes data, U4& pos) override;
  U4 getLength() const override { return lengthWithChildren(); }
  DsItem* clone() const override { return new DdmCompoundParameter(*this); }

  // Appends one value.
  void addValue(U2 value);
  // The values in order (the children that are U2 values).
  std::vector<U2> values() const;
};
