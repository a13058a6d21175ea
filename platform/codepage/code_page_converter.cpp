#include "platform/codepage/code_page_converter.h"

#include <iconv.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "platform/text/iconv_open.h"
#include "platform/codepage/byte_table.h"
#include "platform/codepage/code_page_table.h"
#include "platform/codepage/codepage_results.h"

namespace merl::codepage {

namespace {

const iconv_t kNoDescriptor = reinterpret_cast<iconv_t>(-1);

std::atomic<int> forcedResult{0};

// The table that turns every byte `table` converts back into its source byte, when no two bytes
// convert to one and no byte but zero converts to zero; otherwise nothing.
std::optional<ByteTable> undoTable(const ByteTable& table) {
  ByteTable undo;
  std::array<bool, 256> taken{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    const std::uint8_t converted = table.bytes[byte];
    if (table.hasUnmapped && converted == table.marker) continue;
    if (taken[converted] || (converted == 0 && byte != 0)) return std::nullopt;
    taken[converted] = true;
    undo.bytes[converted] = static_cast<std::uint8_t>(byte);
  }
  return undo;
}

// The converter of one pair of code pages.
class PairConverter {
 public:
  PairConverter(const CodePage& from, const CodePage& to) : from_(from), to_(to) {}
  ~PairConverter() {
    for (iconv_t cd : idle_) iconv_close(cd);
  }

  // Opens the first descriptor and, for two single-byte code pages, builds the table. The
  // converter stays unusable when iconv has no conversion between the two.
  void prepare() {
    iconv_t cd = merl::openIconv(to_.iconvName, from_.iconvName);
    if (cd == kNoDescriptor) return;
    if (from_.singleByte && to_.singleByte) {
      if (std::optional<ByteTable> table = makeByteTable(cd)) {
        table_ = *table;
        routine_ = bestTableRoutine();
        undo_ = undoTable(table_);
      }
    }
    idle_.push_back(cd);
    usable_ = true;
  }

  bool usable() const { return usable_; }

  // Converts the text over itself when the pair converts by a table whose undo_ exists. Block
  // by block, each converted into a buffer in the first-level cache and copied back only when
  // every byte of it converted, so that a byte without conversion is found before it is
  // overwritten; the blocks before it are then converted back.
  int convertOverItself(unsigned char* text, std::uint32_t length) const {
    if (!undo_) return CODEPAGE_NO_TABLE;
    if (!table_.hasUnmapped) {
      routine_(table_, text, text, length);
      return CODEPAGE_OK;
    }
    constexpr std::uint32_t kBlock = 8 * 1024;
    unsigned char block[kBlock];
    for (std::uint32_t done = 0; done < length;) {
      const std::uint32_t n = std::min(kBlock, length - done);
      if (routine_(table_, text + done, block, n)) {
        routine_(*undo_, text, text, done);
        return CODEPAGE_INVALID_INPUT;
      }
      // A short text is converted once more rather than copied: a copy would read at once
      // what the vector routine has just stored, which the processor does not forward quickly.
      if (length < kBlock / 8) {
        routine_(table_, text + done, text + done, n);
      } else {
        std::memcpy(text + done, block, n);
      }
      done += n;
    }
    return CODEPAGE_OK;
  }

  void convert(const unsigned char* source, std::uint32_t sourceLength, unsigned char* target,
               std::uint32_t targetSize, ConversionResult& result) {
    if (routine_) {
      convertByTable(source, sourceLength, target, targetSize, result);
    } else {
      result = convertByIconv(source, sourceLength, target, targetSize);
    }
  }

 private:
  void convertByTable(const unsigned char* source, std::uint32_t sourceLength,
                      unsigned char* target, std::uint32_t targetSize,
                      ConversionResult& result) const {
    std::uint32_t n = sourceLength <= targetSize ? sourceLength : targetSize;
    result.code = n < sourceLength ? CODEPAGE_TARGET_TOO_SMALL : CODEPAGE_OK;
    if (routine_(table_, source, target, n) && table_.hasUnmapped) {
      // The marker stands exactly where the source held a byte without conversion.
      const auto* first = static_cast<const unsigned char*>(std::memchr(target, table_.marker, n));
      n = static_cast<std::uint32_t>(first - target);
      result.code = CODEPAGE_INVALID_INPUT;
    }
    result.sourceUsed = n;
    result.targetUsed = n;
  }

  ConversionResult convertByIconv(const unsigned char* source, std::uint32_t sourceLength,
                                  unsigned char* target, std::uint32_t targetSize) {
    iconv_t cd = takeDescriptor();
    if (cd == kNoDescriptor) return {CODEPAGE_NO_TABLE, 0, 0};
    // iconv's interface takes non-const input pointers but never writes through them.
    char* in = const_cast<char*>(reinterpret_cast<const char*>(source));
    // glibc's iconv insists on a real output pointer even where there is no room.
    char noRoom = 0;
    char* out = target ? reinterpret_cast<char*>(target) : &noRoom;
    std::size_t inLeft = sourceLength, outLeft = targetSize;
    int code = CODEPAGE_OK;
    if (iconv(cd, &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1)) {
      code = errno == E2BIG ? CODEPAGE_TARGET_TOO_SMALL : CODEPAGE_INVALID_INPUT;
    } else if (iconv(cd, nullptr, nullptr, &out, &outLeft) == static_cast<std::size_t>(-1)) {
      // Returning to the initial shift state (a closing shift-in) did not fit.
      code = CODEPAGE_TARGET_TOO_SMALL;
    }
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    giveBack(cd);
    return {code, static_cast<std::uint32_t>(sourceLength - inLeft),
            static_cast<std::uint32_t>(targetSize - outLeft)};
  }

  iconv_t takeDescriptor() {
    {
      std::lock_guard guard(idleLock_);
      if (!idle_.empty()) {
        iconv_t cd = idle_.back();
        idle_.pop_back();
        return cd;
      }
    }
    return merl::openIconv(to_.iconvName, from_.iconvName);
  }

  void giveBack(iconv_t cd) {
    std::lock_guard guard(idleLock_);
    idle_.push_back(cd);
  }

  const CodePage& from_;
  const CodePage& to_;
  bool usable_ = false;
  TableRoutine routine_ = nullptr;  // set when the pair converts by table_
  ByteTable table_;
  // The table that gives back the bytes table_ converted, when there is one and table_ makes
  // zero of no byte but zero: the pair then converts text over itself.
  std::optional<ByteTable> undo_;
  std::mutex idleLock_;  // guards idle_
  std::vector<iconv_t> idle_;
};

// The converters made so far: one slot for each pair of known code pages, filled once, under
// makeLock_, and read without a lock, so that a conversion finds its converter with one atomic
// load however many threads convert. A pair that iconv cannot convert keeps its unusable
// converter, so that it is not tried again. Converters outlive every call.
class ConverterCache {
 public:
  ConverterCache() : pages_(codePages()), slots_(pages_.size() * pages_.size()) {}

  // The converter of the pair, or null with the reason in `code`.
  PairConverter* find(std::uint32_t from, std::uint32_t to, int& code) {
    const CodePage* fromPage = findCodePage(from);
    const CodePage* toPage = findCodePage(to);
    if (!fromPage || !toPage) {
      code = CODEPAGE_PAIR_NOT_SUPPORTED;
      return nullptr;
    }
    std::atomic<PairConverter*>& slot =
        slots_[static_cast<std::size_t>(fromPage - pages_.data()) * pages_.size() +
               static_cast<std::size_t>(toPage - pages_.data())];
    PairConverter* converter = slot.load(std::memory_order_acquire);
    if (!converter) converter = make(slot, *fromPage, *toPage);
    code = converter->usable() ? CODEPAGE_OK : CODEPAGE_NO_TABLE;
    return converter->usable() ? converter : nullptr;
  }

 private:
  PairConverter* make(std::atomic<PairConverter*>& slot, const CodePage& from, const CodePage& to) {
    std::lock_guard guard(makeLock_);
    PairConverter* converter = slot.load(std::memory_order_relaxed);
    if (!converter) {
      made_.push_back(std::make_unique<PairConverter>(from, to));
      converter = made_.back().get();
      converter->prepare();
      // Published complete: a reader that sees the pointer sees the table behind it.
      slot.store(converter, std::memory_order_release);
    }
    return converter;
  }

  const std::span<const CodePage> pages_;
  std::vector<std::atomic<PairConverter*>> slots_;  // by from-page index * pages + to-page index
  std::mutex makeLock_;                             // guards made_ and the filling of slots_
  std::vector<std::unique_ptr<PairConverter>> made_;
};

// Never destroyed: conversions of other threads may still run while the process ends. The
// libraries built on it are never unloaded, so it is made once per process.
ConverterCache& cache() {
  static auto* theCache = new ConverterCache;
  return *theCache;
}

}  // namespace

void convert(std::uint32_t from, std::uint32_t to, const unsigned char* source,
             std::uint32_t sourceLength, unsigned char* target, std::uint32_t targetSize,
             ConversionResult& result) {
  if ((!source && sourceLength) || (!target && targetSize)) {
    result = {CODEPAGE_REQUEST_REJECTED};
  } else if (int forced = forcedResult.load(std::memory_order_relaxed)) {
    result = {forced, 0, sourceLength};
  } else if (from == to) {
    if (!findCodePage(from)) {
      result = {CODEPAGE_PAIR_NOT_SUPPORTED};
      return;
    }
    std::uint32_t n = sourceLength <= targetSize ? sourceLength : targetSize;
    if (n) std::memcpy(target, source, n);
    result = {n < sourceLength ? CODEPAGE_TARGET_TOO_SMALL : CODEPAGE_OK, n, n};
  } else if (PairConverter* converter = cache().find(from, to, result.code)) {
    converter->convert(source, sourceLength, target, targetSize, result);
  } else {
    result.sourceUsed = result.targetUsed = 0;
  }
}

int convertOverItself(std::uint32_t from, std::uint32_t to, unsigned char* text,
                      std::uint32_t length) {
  if ((!text && length) || forcedResult.load(std::memory_order_relaxed)) return CODEPAGE_NO_TABLE;
  if (from == to) return findCodePage(from) ? CODEPAGE_OK : CODEPAGE_NO_TABLE;
  int code = CODEPAGE_OK;
  const PairConverter* converter = cache().find(from, to, code);
  return converter ? converter->convertOverItself(text, length) : CODEPAGE_NO_TABLE;
}

int checkPair(std::uint32_t from, std::uint32_t to) {
  if (from == to) return findCodePage(from) ? CODEPAGE_OK : CODEPAGE_PAIR_NOT_SUPPORTED;
  int code = CODEPAGE_OK;
  cache().find(from, to, code);
  return code;
}

std::string describeFailure(int code, std::uint32_t from, std::uint32_t to,
                            const ConversionResult& result) {
  const std::string pair = "from code page " + std::to_string(from) + " to " + std::to_string(to);
  switch (code) {
    case CODEPAGE_INVALID_INPUT:
      return "Conversion " + pair + " stopped at source byte " + std::to_string(result.sourceUsed) +
             ": the byte sequence there cannot be converted.";
    case CODEPAGE_REQUEST_REJECTED:
      return "Conversion " + pair + " was rejected: a buffer or result pointer is missing.";
    case CODEPAGE_TARGET_TOO_SMALL:
      return "Conversion " + pair + " stopped after " + std::to_string(result.sourceUsed) +
             " source bytes: the target buffer is too small.";
    case CODEPAGE_PAIR_NOT_SUPPORTED:
      return "Conversion " + pair + " is not supported.";
    case CODEPAGE_NO_TABLE:
      return "No conversion table " + pair + " is available.";
    default:
      return "Conversion " + pair + " failed with result " + std::to_string(code) + ".";
  }
}

void forceResult(int code) { forcedResult.store(code, std::memory_order_relaxed); }

}  // namespace merl::codepage
