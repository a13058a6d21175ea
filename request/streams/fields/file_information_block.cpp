// AdeGetFIB and AdePutFIB.

#include "request/streams/fields/file_information_block.h"

#include <cstring>
#include <limits>

#include "platform/base/byte_order.h"
#include "request/export_frame.h"

namespace merl::request {

namespace {

constexpr std::uint32_t kItemName = 0x00100000;
constexpr std::uint32_t kItemDateTime = 0x80000000;
constexpr std::uint32_t kItemSize = 0x40000000;
constexpr std::uint32_t kItemRecordLength = 0x20000000;
constexpr std::uint32_t kItemFormat = 0x10000000;
constexpr std::uint32_t kItemType = 0x08000000;
constexpr std::uint32_t kItemOtherText = 0x04000000;
constexpr std::uint32_t kItemText = 0x02000000;
constexpr std::size_t kDateTimeSize = 8;
constexpr std::size_t kNumberSize = 4;
constexpr std::size_t kUnbounded = std::numeric_limits<std::size_t>::max();

// A field of the date or time words: its width and lowest bit.
struct BitField {
  unsigned shift;
  unsigned width;
  std::uint32_t mask() const { return ((std::uint32_t{1} << width) - 1) << shift; }
  std::uint32_t get(std::uint32_t word) const { return (word & mask()) >> shift; }
  void set(std::uint32_t& word, std::uint32_t value) const {
    word = (word & ~mask()) | ((value << shift) & mask());
  }
};
constexpr BitField kDay{0, 5};
constexpr BitField kMonth{5, 4};
constexpr BitField kYear{9, 12};
constexpr BitField kSecond{0, 6};
constexpr BitField kMinute{6, 6};
constexpr BitField kHour{12, 5};

// A walk over the stream that never passes its end.
class StreamCursor {
 public:
  StreamCursor(const char* begin, std::size_t size) : begin_(begin), at_(begin), size_(size) {}
  std::size_t consumed() const { return static_cast<std::size_t>(at_ - begin_); }
  // The next n bytes, or null when the stream ends before them.
  const char* take(std::size_t n) {
    if (size_ != kUnbounded && size_ - consumed() < n) return nullptr;
    const char* p = at_;
    at_ += n;
    return p;
  }
  // The text at the cursor, stepped over with its NUL; null when its NUL is not within the
  // stream.
  char* text() {
    std::size_t length;
    if (size_ == kUnbounded) {
      length = std::strlen(at_);
    } else {
      const void* nul = std::memchr(at_, '\0', size_ - consumed());
      if (nul == nullptr) return nullptr;
      length = static_cast<std::size_t>(static_cast<const char*>(nul) - at_);
    }
    // The block's text fields point into the caller's stream, as the caller's block wants them.
    return const_cast<char*>(take(length + 1));
  }

 private:
  const char* begin_;
  const char* at_;
  std::size_t size_;
};

}  // namespace

std::optional<std::uint32_t> readFib(std::uint32_t mask, const char* stream, std::size_t size,
                                     FIB& fib) {
  StreamCursor cursor(stream, size);
  auto text = [&](char*& field) {
    char* p = cursor.text();
    if (p != nullptr) field = p;
    return p != nullptr;
  };
  if ((mask & kItemName) && !text(fib.name)) return std::nullopt;
  if (mask & kItemDateTime) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(cursor.take(kDateTimeSize));
    if (p == nullptr) return std::nullopt;
    kYear.set(fib.date, getU16LE(p));
    kMonth.set(fib.date, p[2]);
    kDay.set(fib.date, p[3]);
    kHour.set(fib.time, p[4]);
    kMinute.set(fib.time, p[5]);
    kSecond.set(fib.time, p[6]);
  }
  if (mask & kItemSize) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(cursor.take(kNumberSize));
    if (p == nullptr) return std::nullopt;
    fib.size = getU32LE(p);
  }
  if (mask & kItemRecordLength) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(cursor.take(kNumberSize));
    if (p == nullptr) return std::nullopt;
    fib.recordLength = static_cast<std::uint16_t>(getU32LE(p));
  }
  if (mask & kItemFormat) {
    const char* p = cursor.take(1);
    if (p == nullptr) return std::nullopt;
    fib.variableFormat = *p == 'F' ? 0 : 1;
  }
  if ((mask & kItemType) && !text(fib.type)) return std::nullopt;
  char* skipped = nullptr;
  if ((mask & kItemOtherText) && !text(skipped)) return std::nullopt;
  if ((mask & kItemText) && !text(fib.text)) return std::nullopt;
  return static_cast<std::uint32_t>(cursor.consumed());
}

}  // namespace merl::request

using namespace merl::request;

extern "C" std::uint32_t AdeGetFIB(std::uint32_t mask, const char* stream, FIB* fib) {
  return runExport("AdeGetFIB", 0, 0, [&]() -> std::uint32_t {
    if (stream == nullptr || fib == nullptr) return 0;
    // The caller vouches for the stream holding every item of the mask.
    return readFib(mask, stream, kUnbounded, *fib).value_or(0);
  });
}

extern "C" std::uint32_t AdePutFIB(std::uint32_t mask, const FIB* fib, char* target,
                                   std::uint16_t capacity) {
  return runExport("AdePutFIB", 0, 0, [&]() -> std::uint32_t {
    if (fib == nullptr || target == nullptr) return 0;
    auto* out = reinterpret_cast<std::uint8_t*>(target);
    const std::uint8_t* end = out + capacity;
    auto room = [&](std::size_t n) { return static_cast<std::size_t>(end - out) >= n; };
    auto putText = [&](const char* text) {
      const std::size_t length = text ? std::strlen(text) : 0;
      if (!room(length + 1)) return false;
      if (length != 0) std::memcpy(out, text, length);
      out[length] = '\0';
      out += length + 1;
      return true;
    };
    if (mask & kItemDateTime) {
      if (!room(kDateTimeSize)) return 0;
      merl::putU16LE(out, static_cast<std::uint16_t>(kYear.get(fib->date)));
      out[2] = static_cast<std::uint8_t>(kMonth.get(fib->date));
      out[3] = static_cast<std::uint8_t>(kDay.get(fib->date));
      out[4] = static_cast<std::uint8_t>(kHour.get(fib->time));
      out[5] = static_cast<std::uint8_t>(kMinute.get(fib->time));
      out[6] = static_cast<std::uint8_t>(kSecond.get(fib->time));
      out += kDateTimeSize;  // the spare byte stays as it was
    }
    if (mask & kItemSize) {
      if (!room(kNumberSize)) return 0;
      merl::putU32BE(out, fib->size);
      out += kNumberSize;
    }
    if (mask & kItemRecordLength) {
      if (!room(kNumberSize)) return 0;
      merl::putU32BE(out, fib->recordLength);
      out += kNumberSize;
    }
    if (mask & kItemFormat) {
      if (!room(1)) return 0;
      *out++ = fib->variableFormat == 0 ? 1 : 0;
    }
    if ((mask & kItemType) && !putText(fib->type)) return 0;
    if ((mask & kItemText) && !putText(fib->text)) return 0;
    return static_cast<std::uint32_t>(out - reinterpret_cast<std::uint8_t*>(target));
  });
}
