#pragma once
// A compound item: an ordered list of owned child items, composed in order and searched
// depth-first. Each family of compounds decides in createSubDsItem which item the received bytes
// at a position become.
//
// Decoding is bounded: a compound hands its children only the bytes that its own header announces,
// a child that reads past them is the decode error, and so is a child that reads nothing (it would
// make the loop spin) or items nested deeper than kMaxNesting.
//
// Children are deleted with the collection; copies clone every child. Not thread-safe.

#include <cstddef>
#include <memory>
#include <vector>

#include "runtime/datastream/ds_item.h"

class DsCollectionItem : public DsItem {
 public:
  // Deeper nesting than any reply of the host has; received bytes that nest deeper are refused
  // before they can exhaust the stack.
  static constexpr int kMaxNesting = 32;

  DsCollectionItem() = default;
  DsCollectionItem(const DsCollectionItem& other);
  DsCollectionItem& operator=(const DsCollectionItem& other);
  ~DsCollectionItem() override = default;

  // A new item for the bytes at data[pos], chosen by the family's code points; pos is not moved.
  virtual std::unique_ptr<DsItem> createSubDsItem(DsBytes data, U4 pos) = 0;

  // Appends; the collection owns the child from now on.
  void addChild(DsItem* child);
  void addChild(std::unique_ptr<DsItem> child);
  std::size_t childCount() const { return children_.size(); }
  // The child at `index` (counted from 0), or null past the last; the cursor does not move.
  DsItem* childAt(std::size_t index) const {
    return index < children_.size() ? children_[index].get() : nullptr;
  }

  // Every child in order, through `out`.
  void writeChildren(WireWriter& out) const;
  // Creates and decodes children from data[pos] until `length` bytes are used (a length of 0 or 1
  // gives no child). The `length` bytes must lie within `data`; children read only within them.
  void decomposeChildren(DsBytes data, U4& pos, U4 length);
  U4 childrenLength() const;

  // Cursor over the children; each returns the child there, or null when there is none.
  DsItem* firstChild();
  DsItem* nextChild();
  DsItem* lastChild();
  // Takes the child at the cursor out of the list without deleting it; the caller owns it. The
  // cursor then stands on the child that followed. Null when the cursor is on no child.
  DsItem* removeCurrentChild();

  // The first match of the children's find(), in document order (depth-first); not owned.
  DsItem* findChild(U2 codePoint);
  // As findChild, but the match is taken out of its parent's list; the caller owns it.
  DsItem* extractChild(U2 codePoint);

 protected:
  // Decodes `child` from data[pos] and appends it. Refuses a child that reads no bytes and
  // nesting beyond kMaxNesting (the decode error).
  void decomposeChild(std::unique_ptr<DsItem> child, DsBytes data, U4& pos);

 private:
  std::vector<std::unique_ptr<DsItem>> children_;
  std::size_t cursor_ = 0;  // index into children_; children_.size() when on no child
};
