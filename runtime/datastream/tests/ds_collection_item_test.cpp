#include "runtime/datastream/ds_collection_item.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "runtime/datastream/wire_writer.h"
#include "runtime/host/frame/wvcc_exceptions.h"

namespace {

using Bytes = std::vector<unsigned char>;

// A leaf of the test family: one tag byte, one length byte n, then n bytes of value.
class Leaf : public DsItem {
 public:
  explicit Leaf(unsigned char tag = 0, std::string value = {})
      : tag_(tag), value_(std::move(value)) {}
  void write(WireWriter& out) const override {
    out.u1(tag_);
    out.u1(static_cast<U1>(value_.size()));
    out.bytes(value_.data(), value_.size());
  }
  void decompose(DsBytes data, U4& pos) override {
    requireBytes(data, pos, 2, "Leaf");
    tag_ = data[pos];
    const U4 n = data[pos + 1];
    requireBytes(data, pos + 2, n, "Leaf");
    value_.assign(reinterpret_cast<const char*>(data.data()) + pos + 2, n);
    pos += 2 + n;
  }
  U4 getLength() const override { return 2 + static_cast<U4>(value_.size()); }
  U2 codePoint() const override { return tag_; }
  DsItem* find(U2 cp) override { return cp == tag_ ? this : nullptr; }
  DsItem* extract(U2 cp) override { return find(cp); }
  DsItem* clone() const override { return new Leaf(*this); }
  const std::string& value() const { return value_; }

 private:
  unsigned char tag_;
  std::string value_;
};

// A compound of the test family: tag 'N', length byte n, then n bytes of children. Tag 'Z' makes
// an item that reads nothing.
class Node : public DsCollectionItem {
 public:
  explicit Node(unsigned char tag = 'N') : tag_(tag) {}
  std::unique_ptr<DsItem> createSubDsItem(DsBytes data, U4 pos) override {
    requireBytes(data, pos, 1, "tag");
    if (data[pos] == 'N') return std::make_unique<Node>();
    if (data[pos] == 'Z') return std::make_unique<Lazy>();
    return std::make_unique<Leaf>();
  }
  void decompose(DsBytes data, U4& pos) override {
    requireBytes(data, pos, 2, "Node");
    tag_ = data[pos];
    const U4 n = data[pos + 1];
    pos += 2;
    decomposeChildren(data, pos, n);
  }
  U4 getLength() const override { return 2 + childrenLength(); }
  void write(WireWriter& out) const override {
    out.u1(tag_);
    out.u1(static_cast<U1>(childrenLength()));
    writeChildren(out);
  }
  DsItem* find(U2 cp) override { return cp == tag_ ? this : findChild(cp); }
  DsItem* extract(U2 cp) override { return cp == tag_ ? this : extractChild(cp); }
  DsItem* clone() const override { return new Node(*this); }

 private:
  class Lazy : public DsItem {
    void decompose(DsBytes, U4&) override {}
  };
  unsigned char tag_;
};

std::string leafValue(DsItem* item) { return item ? dynamic_cast<Leaf&>(*item).value() : "<none>"; }

void expectDecodeError(const Bytes& wire, const std::string& label) {
  Node node;
  U4 pos = 0;
  try {
    node.decompose(wire, pos);
    ADD_FAILURE() << label << ": decoded";
  } catch (const WvccCommException& e) {
    EXPECT_EQ(e.errorId(), 5u) << label;
  }
}

TEST(DsCollectionItem, DecodesChildrenUntilTheLengthIsUsed) {
  // Length 0 and 1 give no child; a last single byte is not taken for a child.
  for (const Bytes& wire : {Bytes{'N', 0}, Bytes{'N', 1, 'a'}}) {
    Node node;
    U4 pos = 0;
    node.decompose(wire, pos);
    EXPECT_EQ(node.childCount(), 0u);
    EXPECT_EQ(pos, 2u);
  }
  const Bytes wire{'N', 10, 'a', 1, 'x', 'N', 3, 'b', 1, 'y', 'c', 0, 0xEE};
  Node node;
  U4 pos = 0;
  node.decompose(wire, pos);
  EXPECT_EQ(pos, 12u);
  ASSERT_EQ(node.childCount(), 3u);
  EXPECT_EQ(leafValue(node.findChild('b')), "y");
  EXPECT_EQ(node.getLength(), 12u);
  Bytes again(node.getLength());
  U4 end = 0;
  node.compose(again.data(), end);
  EXPECT_EQ(again, Bytes(wire.begin(), wire.begin() + 12));
}

TEST(DsCollectionItem, MalformedChildrenAreTheDecodeError) {
  const struct {
    Bytes wire;
    const char* label;
  } cases[] = {
      {{'N', 6, 'a', 1, 'x'}, "length beyond the received bytes"},
      {{'N', 3, 'a', 2, 'x', 'y'}, "child reads past its parent's length"},
      {{'N', 4, 'N', 2, 'a', 3, 'x', 'y', 'z'}, "grandchild reads past its parent"},
      {{'N', 4, 'Z', 0, 0, 0}, "child reads nothing"},
  };
  for (const auto& c : cases) expectDecodeError(c.wire, c.label);
}

TEST(DsCollectionItem, DeepNestingIsRefused) {
  auto nested = [](int depth) {
    Bytes wire;
    for (int i = 0; i < depth; ++i) wire.insert(wire.end(), {'N', 0});
    for (int i = 0; i < depth; ++i)
      wire[2 * i + 1] = static_cast<unsigned char>(2 * (depth - i - 1));
    return wire;
  };
  Node ok;
  U4 pos = 0;
  ok.decompose(nested(DsCollectionItem::kMaxNesting), pos);
  EXPECT_EQ(pos, 2u * DsCollectionItem::kMaxNesting);
  expectDecodeError(nested(DsCollectionItem::kMaxNesting + 2), "too deep");
}

TEST(DsCollectionItem, FindIsDepthFirstAndExtractRemovesFromTheDirectParent) {
  Node root;
  auto* middle = new Node('M');
  middle->addChild(new Leaf('a', "deep"));
  middle->addChild(new Leaf('b', "mid"));
  root.addChild(middle);
  root.addChild(new Leaf('a', "late"));

  EXPECT_EQ(leafValue(root.findChild('a')), "deep");  // first in document order
  EXPECT_EQ(root.findChild('q'), nullptr);

  std::unique_ptr<DsItem> taken(root.extractChild('a'));
  EXPECT_EQ(leafValue(taken.get()), "deep");
  EXPECT_EQ(root.childCount(), 2u);  // the intermediate node stays
  EXPECT_EQ(middle->childCount(), 1u);
  EXPECT_EQ(leafValue(root.findChild('a')), "late");

  std::unique_ptr<DsItem> direct(root.extractChild('a'));
  EXPECT_EQ(leafValue(direct.get()), "late");
  EXPECT_EQ(root.childCount(), 1u);
}

TEST(DsCollectionItem, CopiesAreDeepAndTheCursorWalksTheChildren) {
  Node original;
  original.addChild(new Leaf('a', "1"));
  original.addChild(new Leaf('b', "2"));
  original.addChild(new Leaf('c', "3"));
  Node copy(original);
  std::unique_ptr<DsItem> removed(copy.extractChild('b'));
  EXPECT_EQ(original.childCount(), 3u);
  EXPECT_NE(original.findChild('a'), copy.findChild('a'));

  std::string walk;
  for (DsItem* child = original.firstChild(); child; child = original.nextChild())
    walk += leafValue(child);
  EXPECT_EQ(walk, "123");
  EXPECT_EQ(original.nextChild(), nullptr);
  EXPECT_EQ(original.removeCurrentChild(), nullptr);
  EXPECT_EQ(leafValue(original.lastChild()), "3");
  original.firstChild();
  std::unique_ptr<DsItem> first(original.removeCurrentChild());
  EXPECT_EQ(leafValue(first.get()), "1");
  EXPECT_EQ(original.childCount(), 2u);

  copy = original;
  EXPECT_EQ(copy.childCount(), 2u);
  EXPECT_EQ(leafValue(copy.findChild('c')), "3");
  EXPECT_NE(copy.findChild('c'), original.findChild('c'));
}

TEST(DsCollectionItem, CopiesLeaveOutChildrenThatCannotCloneThemselves) {
  class NoClone : public DsItem {};  // clone() is the logging default, which gives none
  Node original;
  original.addChild(new Leaf('a', "1"));
  original.addChild(new NoClone);
  Node copy(original);
  EXPECT_EQ(copy.childCount(), 1u);
  EXPECT_EQ(copy.getLength(), 5u);
  copy = original;
  EXPECT_EQ(copy.childCount(), 1u);
}

}  // namespace
