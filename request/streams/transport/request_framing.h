#pragma once
// The bytes of requests to a host server job and of its answers (layout in
// common/request_protocol.h): a bounded writer of requests and a bounded reader of answers, each
// working in one of two variants:
//
//   - classic (names beginning ade, read, write): numbers byte by byte, text through AdeXlate;
//   - daemon path (names beginning vde, swap): numbers through the run-time library's byte swaps,
//     text through VDEXlate.
//
// Both variants produce the same bytes; a daemon-path function uses only the daemon-path variant, a
// classic one only the classic variant. The writer never writes past its buffer and the reader
// never reads past its source: what does not fit or is not there is refused with 133.
//
// Nothing here keeps state between calls; a writer or reader belongs to one thread.

#include <cstddef>
#include <cstdint>
#include <span>

#include "common/request_protocol.h"
#include "request/streams/translation/text_translation.h"

struct XCB;

namespace merl::request {

// ---- Fixed-width numbers at p (no bounds: the caller has checked the room) ----
void writeU16BE(std::uint16_t value, std::uint8_t* p);
void writeU32BE(std::uint32_t value, std::uint8_t* p);
void swapU2Store(std::uint16_t value, std::uint8_t* p);
void swapU4Store(std::uint32_t value, std::uint8_t* p);
std::uint16_t readU16BE(const std::uint8_t* p);
std::uint32_t readU32BE(const std::uint8_t* p);
std::uint32_t readU32Swapped(const std::uint8_t* p);

// What sets the two variants apart. 16-bit values are read with readU16BE in both.
struct VariantPolicy {
  Translator translate;
  void (*putU16)(std::uint16_t value, std::uint8_t* p);
  void (*putU32)(std::uint32_t value, std::uint8_t* p);
  std::uint32_t (*getU32)(const std::uint8_t* p);
};
extern const VariantPolicy kClassicPolicy;
extern const VariantPolicy kDaemonPolicy;

// Translation directions (only bit 0 counts).
inline constexpr std::uint16_t kToHost = 0;
inline constexpr std::uint16_t kFromHost = 1;

// Translates `text` into `target` through the variant's translator, with the target's size as the
// room. 0 with *produced the translated length; 133 when the text does not fit the room (or is
// longer than a translator takes, 32,767 bytes); otherwise the translator's failure code (328
// classic). Nothing is written past the target.
std::uint16_t translateInto(const VariantPolicy& policy, std::uint16_t flags,
                            std::span<const char> text, std::span<char> target, XCB* xcb,
                            std::size_t* produced);

// Writes a request into a caller's buffer. The first failure sticks: later calls write nothing,
// and rc() tells why (133 no room, or a translation failure). `xcb` is the connection record
// whose CCSID texts are translated to; it may be null when no text is written.
class RequestWriter {
 public:
  RequestWriter(const VariantPolicy& policy, std::span<std::uint8_t> buffer, XCB* xcb = nullptr);

  void header(AdeRequestCode code);
  void u16(std::uint16_t value);
  void u32(std::uint32_t value);
  void byte(std::uint8_t value);
  void bytes(std::span<const std::uint8_t> data);
  // An LL string of the text translated to the host CCSID. A null text, and an empty one, put a
  // zero length; `length` 0 takes the text as NUL-terminated. The translation may take up to
  // three times the text's length, within the room left.
  void llString(const char* text, std::uint16_t length = 0);
  // An LL field of `length` bytes of `data`, untranslated; null data puts an empty field. With
  // `length` 0 the data is itself a whole LL field (u16 big-endian length and its bytes), which
  // is copied as it is.
  void llBytes(const void* data, std::uint16_t length);
  // A whole LL field from a bounded source (a received answer): 133 when the source does not
  // hold the field its length announces.
  void llField(std::span<const std::uint8_t> source);

  std::uint16_t rc() const { return rc_; }
  // The bytes written so far.
  std::size_t size() const { return size_; }
  std::span<const std::uint8_t> written() const { return buffer_.first(size_); }

 private:
  // The next n bytes of the buffer, or an empty span after setting 133 when they do not fit.
  std::span<std::uint8_t> take(std::size_t n);

  const VariantPolicy& policy_;
  std::span<std::uint8_t> buffer_;
  XCB* xcb_;
  std::size_t size_ = 0;
  std::uint16_t rc_ = kAdeOk;
};

// Reads an answer from a bounded source. The first failure sticks: later reads give zeros and
// empty spans, and rc() tells why (133 for bytes the source does not hold).
class ReplyReader {
 public:
  ReplyReader(const VariantPolicy& policy, std::span<const std::uint8_t> source,
              XCB* xcb = nullptr);

  std::uint8_t byte();
  std::uint16_t u16();
  std::uint32_t u32();
  std::span<const std::uint8_t> bytes(std::size_t n);
  void skip(std::size_t n) { bytes(n); }
  // The n bytes of an LL field.
  std::span<const std::uint8_t> llBytes();
  // A whole LL field, its length included.
  std::span<const std::uint8_t> llField();
  // An LL string translated from the host CCSID into `out` and NUL-terminated; its translated
  // length. 133 when the text and its NUL do not fit `out`; a translation failure's code.
  std::size_t llString(std::span<char> out);
  // Translates the bytes from the host CCSID into `out` (no NUL); the translated length, or 0
  // with rc() set as translateInto says.
  std::size_t translate(std::span<const std::uint8_t> text, std::span<char> out);

  std::uint16_t rc() const { return rc_; }
  void fail(std::uint16_t rc) {
    if (rc_ == kAdeOk) rc_ = rc;
  }
  std::size_t consumed() const { return position_; }
  std::size_t remaining() const { return source_.size() - position_; }
  const VariantPolicy& policy() const { return policy_; }

 private:
  const VariantPolicy& policy_;
  std::span<const std::uint8_t> source_;
  XCB* xcb_;
  std::size_t position_ = 0;
  std::uint16_t rc_ = kAdeOk;
};

// ---- The encoders and decoders of single fields ----

// A return code and, when it is 0, the bytes written (encoders) or consumed (decoders), length
// field included.
struct FieldResult {
  std::uint16_t rc = kAdeOk;
  std::size_t size = 0;
  bool operator==(const FieldResult&) const = default;
};

// The 4-byte header at the start of `buffer` (which holds at least 4 bytes); returns 4.
std::size_t AdePutRequestHeader(std::uint8_t* buffer, std::uint16_t requestClass,
                                std::uint16_t function);
std::size_t VDEPutRequestHeader(std::uint8_t* buffer, std::uint16_t requestClass,
                                std::uint16_t function);

// RequestWriter::llString into `room`.
FieldResult adePutLLString(const char* text, std::span<std::uint8_t> room, std::uint16_t length,
                           XCB* xcb);
FieldResult vdePutLLString(const char* text, std::span<std::uint8_t> room, std::uint16_t length,
                           XCB* xcb);
// ReplyReader::llString from the start of `source`.
FieldResult adeGetLLString(std::span<const std::uint8_t> source, std::span<char> out, XCB* xcb);
FieldResult vdeGetLLString(std::span<const std::uint8_t> source, std::span<char> out, XCB* xcb);
// RequestWriter::llBytes into `room`.
FieldResult adePutLLBytes(const void* data, std::span<std::uint8_t> room, std::uint16_t length);
FieldResult vdePutLLBytes(const void* data, std::span<std::uint8_t> room, std::uint16_t length);
// The whole LL field at the start of `source` copied unchanged into `target`.
FieldResult adeCopyLLField(std::span<const std::uint8_t> source, std::span<std::uint8_t> target);
FieldResult vdeCopyLLField(std::span<const std::uint8_t> source, std::span<std::uint8_t> target);

}  // namespace merl::request
