#pragma once
// Writes big-endian fields one after another into a buffer of fixed capacity.
//
// Every write checks that it fits before it writes: one that does not throws WireEncodeError and
// leaves every byte outside the capacity untouched. A length field is opened where it stands and
// filled in when its scope closes, with the number of bytes from the field's own first byte to
// the last one written:
//
//     {
//       auto ll = w.beginLength16();   // two bytes kept here
//       w.u2(codePoint);
//       w.bytes(value.data(), value.size());
//     }                                // ll = 4 + value.size()
//
// While a length field is open, writes stop where its largest value would be passed, so a field
// never holds a cut length. Length scopes close in the order they were opened (they cannot be
// moved or copied) and must close before their writer goes.
//
// A composer whose getLength() is the size of the buffer calls finish() once it has written: a
// composer that writes more or less than it announced is the encode error, never a short or
// overrun buffer. A writer is used by one thread.

#include <cstddef>
#include <span>
#include <string_view>

#include "platform/base/i_exception.h"
#include "runtime/host/api/wvcc_types.h"

// What the writer throws: the bytes to send cannot be composed as announced.
MERL_DECLARE_EXCEPTION(WireEncodeError, IException);

class WireWriter {
 public:
  class Length;

  explicit WireWriter(std::span<unsigned char> out) : out_(out), limit_(out.size()) {}
  WireWriter(const WireWriter&) = delete;
  WireWriter& operator=(const WireWriter&) = delete;

  void u1(U1 value) { *reserve(1) = value; }
  void u2(U2 value);
  void u4(U4 value);
  void bytes(const void* data, std::size_t size);
  void fill(unsigned char value, std::size_t count);
  // `data` cut or padded with `pad` to exactly `width` bytes.
  void padded(std::string_view data, std::size_t width, unsigned char pad);

  // Opens a 2-byte or 4-byte length field here; it is filled in when the returned scope closes.
  // `maxLength` is the largest value the field may take (some protocols give the top bit another
  // meaning).
  [[nodiscard]] Length beginLength16(U2 maxLength = 0xFFFF);
  [[nodiscard]] Length beginLength32(U4 maxLength = 0xFFFFFFFF);

  // Throws the encode error unless exactly the whole capacity has been written.
  void finish() const;

  std::size_t written() const { return written_; }

 private:
  // The next `count` bytes, checked against the capacity and every open length field.
  unsigned char* reserve(std::size_t count);
  Length beginLength(std::size_t width, std::size_t maxLength);

  std::span<unsigned char> out_;
  std::size_t written_ = 0;
  std::size_t limit_;  // writes end here: the capacity, or sooner while a length field is open
};

class WireWriter::Length {
 public:
  Length(const Length&) = delete;
  Length& operator=(const Length&) = delete;
  // Fills in the field and lifts the limit it set.
  ~Length();

 private:
  friend class WireWriter;
  Length(WireWriter& writer, std::size_t start, std::size_t width, std::size_t outerLimit)
      : writer_(writer), start_(start), width_(width), outerLimit_(outerLimit) {}

  WireWriter& writer_;
  std::size_t start_;
  std::size_t width_;
  std::size_t outerLimit_;
};
