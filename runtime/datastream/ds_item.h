#pragma once
// The base of every data-stream item: something that knows its length on the wire, writes itself
// into a buffer at a running position and reads itself back from received bytes.
//
// Composing: write() puts the item's getLength() bytes through a WireWriter, which checks every
// write against its capacity; a compound writes its children through the same writer. compose()
// writes the outermost item into the getLength() bytes at buffer + pos and advances pos by them:
// an item that writes more or less than it announced is WireEncodeError, never a write past them.
// Decomposing: received bytes are a bounded span; decompose() reads at data[pos] and advances pos.
// A read that would pass the end of the span throws the decode error (see ds_decode_error.h), so
// no item ever reads beyond what was received.
//
// Items are heap objects; a compound owns its children. clone() and extract() hand ownership to
// the caller, find() does not. Items take no locks: one thread builds or reads one request.

#include <span>
#include <string>

#include "runtime/host/api/wvcc_types.h"

using DsBytes = std::span<const unsigned char>;

class WireWriter;

class DsItem {
 public:
  DsItem() = default;
  virtual ~DsItem() = default;

  // The defaults of write, decompose, getLength and clone log message 128 with the operation's
  // name and do nothing: a class that lacks the operation is reported, not thrown.
  // Writes the item into the getLength() bytes at buffer + pos through write(); pos is advanced.
  virtual void compose(unsigned char* buffer, U4& pos) const;
  // Writes the item's getLength() bytes.
  virtual void write(WireWriter& out) const;
  virtual void decompose(DsBytes data, U4& pos);
  virtual U4 getLength() const;
  // The item, or a descendant, carrying `codePoint`; not owned by the caller. Default: none.
  virtual DsItem* find(U2 codePoint);
  // As find(), but a matching child is removed from its parent; the caller owns it.
  virtual DsItem* extract(U2 codePoint);
  // 0 for items that have no code point.
  virtual U2 codePoint() const;
  // A new item of the same class with the same value; the caller owns it. Default: null.
  virtual DsItem* clone() const;

  static void logError(const char* text);
  static void logError(const std::string& text);

 protected:
  DsItem(const DsItem&) = default;
  DsItem& operator=(const DsItem&) = default;

  // Throws the decode error unless `count` bytes from `pos` lie within `data`.
  static void requireBytes(DsBytes data, U4 pos, std::size_t count, const char* what);
  // The received bytes of a length-first item that starts at data[start] and announces `length`
  // bytes, its header of headerLength bytes included: the decode error unless headerLength <=
  // length and the item lies within `data`. Its children read only within what is returned.
  static DsBytes itemBytes(DsBytes data, U4 start, U4 length, U4 headerLength, const char* item);
  // `length` as the length word of a composed item; a request longer than `limit` is refused
  // (IInvalidParameter) rather than sent with a cut length.
  static U2 lengthWord(U4 length, const char* item, U4 limit = 0xFFFF);
};

// Base of every leaf item.
class DsSimpleItem : public DsItem {
 public:
  // Reads the item from data[pos]; fixed-width leaves ignore the announced length and read their
  // own width, variable-length leaves override this to read exactly `length` bytes.
  virtual void decomposeValue(DsBytes data, U4& pos, U4 length);

 protected:
  DsSimpleItem() = default;
  DsSimpleItem(const DsSimpleItem&) = default;
  DsSimpleItem& operator=(const DsSimpleItem&) = default;
};
