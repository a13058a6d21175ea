#include "platform/codepage/code_page_converter.h"

#include <iconv.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <utility>
#include <vector>

#include "platform/codepage/code_page_table.h"
#include "platform/codepage/codepage_results.h"

namespace merl::codepage {

namespace {

const iconv_t kNoDescriptor = reinterpret_cast<iconv_t>(-1);

std::atomic<int> forcedResult{0};

// The converter of one pair of code pages.
class PairConverter {
 public:
  PairConverter(const CodePage& from, const CodePage& to) : from_(from), to_(to) {}
  ~PairConverter() {
    for (iconv_t cd : idle_) iconv_close(cd);
  }

  // Opens the first descriptor and, for two single-byte code pages, builds the table.
  // False when iconv has no conversion between the two.
  bool prepare() {
    iconv_t cd = iconv_open(to_.iconvName, from_.iconvName);
    if (cd == kNoDescriptor) return false;
    if (from_.singleByte && to_.singleByte) buildTable(cd);
    idle_.push_back(cd);
    return true;
  }

  ConversionResult convert(const unsigned char* source, std::uint32_t sourceLength,
                           unsigned char* target, std::uint32_t targetSize) {
    return hasTable_ ? convertByTable(source, sourceLength, target, targetSize)
                     : convertByIconv(source, sourceLength, target, targetSize);
  }

 private:
  // An entry is the target byte, or kUnmapped for a byte that has no conversion.
  static constexpr std::uint16_t kUnmapped = 0x100;

  void buildTable(iconv_t cd) {
    for (unsigned byte = 0; byte < 256; ++byte) {
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      char in = static_cast<char>(byte);
      char out[8];
      char* inp = &in;
      char* outp = out;
      std::size_t inLeft = 1, outLeft = sizeof out;
      std::size_t rc = iconv(cd, &inp, &inLeft, &outp, &outLeft);
      if (rc != static_cast<std::size_t>(-1))
        rc = iconv(cd, nullptr, nullptr, &outp, &outLeft);  // a stateful end would show here
      std::size_t produced = sizeof out - outLeft;
      if (rc == static_cast<std::size_t>(-1) || inLeft != 0) {
        table_[byte] = kUnmapped;
      } else if (produced == 1) {
        table_[byte] = static_cast<unsigned char>(out[0]);
      } else {
        return;  // not one byte per byte after all: leave the pair to iconv
      }
    }
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    hasTable_ = true;
  }

  ConversionResult convertByTable(const unsigned char* source, std::uint32_t sourceLength,
                                  unsigned char* target, std::uint32_t targetSize) const {
    std::uint32_t n = sourceLength <= targetSize ? sourceLength : targetSize;
    // Map without a branch per byte; the unmapped bit collects in `seen`.
    std::uint16_t seen = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
      std::uint16_t entry = table_[source[i]];
      seen |= entry;
      target[i] = static_cast<unsigned char>(entry);
    }
    if (seen & kUnmapped) {
      std::uint32_t bad = 0;
      while (!(table_[source[bad]] & kUnmapped)) ++bad;
      return {CODEPAGE_INVALID_INPUT, bad, bad};
    }
    if (n < sourceLength) return {CODEPAGE_TARGET_TOO_SMALL, n, n};
    return {CODEPAGE_OK, n, n};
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
    return iconv_open(to_.iconvName, from_.iconvName);
  }

  void giveBack(iconv_t cd) {
    std::lock_guard guard(idleLock_);
    idle_.push_back(cd);
  }

  const CodePage& from_;
  const CodePage& to_;
  bool hasTable_ = false;
  std::array<std::uint16_t, 256> table_{};
  std::mutex idleLock_;  // guards idle_
  std::vector<iconv_t> idle_;
};

// The converters made so far, by pair. A pair that iconv cannot convert is kept as null, so
// that it is not tried again. Entries are never removed: converters outlive every call.
class ConverterCache {
 public:
  // The converter of the pair, or null with the reason in `code`.
  PairConverter* find(std::uint32_t from, std::uint32_t to, int& code) {
    const std::uint64_t key = (std::uint64_t{from} << 32) | to;
    {
      std::shared_lock guard(lock_);
      if (auto it = converters_.find(key); it != converters_.end()) {
        code = it->second ? CODEPAGE_OK : CODEPAGE_NO_TABLE;
        return it->second.get();
      }
    }
    const CodePage* fromPage = findCodePage(from);
    const CodePage* toPage = findCodePage(to);
    if (!fromPage || !toPage) {
      code = CODEPAGE_PAIR_NOT_SUPPORTED;
      return nullptr;
    }
    std::unique_lock guard(lock_);
    auto& slot = converters_[key];
    if (!slot) {
      auto made = std::make_unique<PairConverter>(*fromPage, *toPage);
      if (made->prepare()) slot = std::move(made);
    }
    code = slot ? CODEPAGE_OK : CODEPAGE_NO_TABLE;
    return slot.get();
  }

 private:
  std::shared_mutex lock_;  // guards converters_
  std::map<std::uint64_t, std::unique_ptr<PairConverter>> converters_;
};

// Never destroyed: conversions of other threads may still run while the process ends. The
// libraries built on it are never unloaded, so it is made once per process.
ConverterCache& cache() {
  static auto* theCache = new ConverterCache;
  return *theCache;
}

}  // namespace

ConversionResult convert(std::uint32_t from, std::uint32_t to, const unsigned char* source,
                         std::uint32_t sourceLength, unsigned char* target,
                         std::uint32_t targetSize) {
  if ((!source && sourceLength) || (!target && targetSize)) return {CODEPAGE_REQUEST_REJECTED};
  if (int forced = forcedResult.load(std::memory_order_relaxed)) return {forced, 0, sourceLength};
  int code = CODEPAGE_OK;
  PairConverter* converter = nullptr;
  if (from == to) {
    if (!findCodePage(from)) return {CODEPAGE_PAIR_NOT_SUPPORTED};
    std::uint32_t n = sourceLength <= targetSize ? sourceLength : targetSize;
    if (n) std::memcpy(target, source, n);
    return {n < sourceLength ? CODEPAGE_TARGET_TOO_SMALL : CODEPAGE_OK, n, n};
  }
  converter = cache().find(from, to, code);
  if (!converter) return {code};
  return converter->convert(source, sourceLength, target, targetSize);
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
