#include "runtime/datastream/ds_collection_item.h"

#include <string>
#include <utility>

#include "runtime/datastream/ds_decode_error.h"

namespace {

// How deep the decoding of nested compounds has gone on this thread.
thread_local int decodeDepth = 0;

class NestingGuard {
 public:
  NestingGuard() {
    if (decodeDepth >= DsCollectionItem::kMaxNesting)
      wvcc::throwDecodeError("items nested deeper than " +
                             std::to_string(DsCollectionItem::kMaxNesting) + " levels");
    ++decodeDepth;
  }
  ~NestingGuard() { --decodeDepth; }
  NestingGuard(const NestingGuard&) = delete;
  NestingGuard& operator=(const NestingGuard&) = delete;
};

// Copies of `children` in order. A child whose class cannot clone itself (its clone() logged
// message 128 and gave none) is left out rather than kept as an empty slot.
std::vector<std::unique_ptr<DsItem>> cloneChildren(
    const std::vector<std::unique_ptr<DsItem>>& children) {
  std::vector<std::unique_ptr<DsItem>> copies;
  copies.reserve(children.size());
  for (const auto& child : children)
    if (DsItem* copy = child->clone()) copies.emplace_back(copy);
  return copies;
}

}  // namespace

DsCollectionItem::DsCollectionItem(const DsCollectionItem& other) : DsItem(other) {
  children_ = cloneChildren(other.children_);
  cursor_ = children_.size();
}

DsCollectionItem& DsCollectionItem::operator=(const DsCollectionItem& other) {
  if (this == &other) return *this;
  children_ = cloneChildren(other.children_);
  cursor_ = children_.size();
  return *this;
}

void DsCollectionItem::addChild(DsItem* child) { addChild(std::unique_ptr<DsItem>(child)); }

void DsCollectionItem::addChild(std::unique_ptr<DsItem> child) {
  const bool cursorAtEnd = cursor_ == children_.size();
  children_.push_back(std::move(child));
  if (cursorAtEnd) cursor_ = children_.size();
}

void DsCollectionItem::writeChildren(WireWriter& out) const {
  for (const auto& child : children_) child->write(out);
}

void DsCollectionItem::decomposeChildren(DsBytes data, U4& pos, U4 length) {
  requireBytes(data, pos, length, "item list");
  const DsBytes window = data.first(std::size_t{pos} + length);
  const U4 start = pos;
  // Counting from 1 means a last single byte is not taken for a child.
  for (U4 consumed = 1; consumed < length; consumed = pos - start)
    decomposeChild(createSubDsItem(window, pos), window, pos);
}

void DsCollectionItem::decomposeChild(std::unique_ptr<DsItem> child, DsBytes data, U4& pos) {
  NestingGuard nesting;
  const U4 start = pos;
  child->decompose(data, pos);
  if (pos == start)
    wvcc::throwDecodeError("item with code point " + std::to_string(child->codePoint()) +
                           " at offset " + std::to_string(start) + " read no bytes");
  addChild(std::move(child));
}

U4 DsCollectionItem::childrenLength() const {
  U4 length = 0;
  for (const auto& child : children_) length += child->getLength();
  return length;
}

DsItem* DsCollectionItem::firstChild() {
  cursor_ = 0;
  return cursor_ < children_.size() ? children_[cursor_].get() : nullptr;
}

DsItem* DsCollectionItem::nextChild() {
  if (cursor_ < children_.size()) ++cursor_;
  return cursor_ < children_.size() ? children_[cursor_].get() : nullptr;
}

DsItem* DsCollectionItem::lastChild() {
  if (children_.empty()) return nullptr;
  cursor_ = children_.size() - 1;
  return children_[cursor_].get();
}

DsItem* DsCollectionItem::removeCurrentChild() {
  if (cursor_ >= children_.size()) return nullptr;
  DsItem* child = children_[cursor_].release();
  children_.erase(children_.begin() + static_cast<std::ptrdiff_t>(cursor_));
  return child;
}

DsItem* DsCollectionItem::findChild(U2 codePoint) {
  for (const auto& child : children_)
    if (DsItem* found = child->find(codePoint)) return found;
  return nullptr;
}

DsItem* DsCollectionItem::extractChild(U2 codePoint) {
  for (std::size_t i = 0; i < children_.size(); ++i) {
    DsItem* found = children_[i]->extract(codePoint);
    if (found == nullptr) continue;
    if (found == children_[i].get()) {
      cursor_ = i;
      return removeCurrentChild();
    }
    return found;
  }
  return nullptr;
}
