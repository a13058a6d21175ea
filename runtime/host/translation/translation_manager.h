#pragma once
// The run-time library's one place for character conversion between the workstation code page
// and host CCSIDs, for zoned and packed decimal fields between host and workstation form, and
// for byte-order reversal of binary fields.
//
// Character conversion goes through the conversion libraries (conversion_library.h), bound once
// per process at the first successful construction. Every conversion uses a work buffer of the
// calling thread (freed when the thread ends) and takes no lock, so any number of threads may
// convert at once through one manager.
//
// Failures throw (each logged before it is thrown): DdmTranslationFailure (188: no conversion
// library; 200: a conversion or CCSID lookup failed; 202: the request was rejected),
// DdmUnsupportedCcsid (a pair of code pages without conversion), DdmInvalidSignZone (102: a bad
// sign in a zoned or packed field).

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/host/api/wvcc_types.h"
#include "runtime/host/translation/conversion_library.h"

class TranslationManager {
 public:
  // Binds the process's conversion libraries on first use (throws DdmTranslationFailure 188
  // when none loads; the next construction tries again) and takes the workstation code page.
  // `bufferSize` is the starting size of each thread's work buffer.
  explicit TranslationManager(unsigned long bufferSize);
  // The same over libraries of the given names, bound for this object alone.
  TranslationManager(unsigned long bufferSize, const ConversionLibraryNames& names);
  ~TranslationManager();
  TranslationManager(const TranslationManager&) = delete;
  TranslationManager& operator=(const TranslationManager&) = delete;

  // The workstation code page through adjustCcsid.
  U2 workstationCcsid() const;
  unsigned long workstationCodePage() const { return workstationCodePage_; }
  bool usesConnectivityLibrary() const { return library_->usesConnectivityLibrary(); }

  // 930 becomes 5026, 939 becomes 5035; any other value is returned cut to 16 bits.
  static U2 adjustCcsid(unsigned long ccsid);

  // The code page of a CCSID. With the connectivity library a CCSID it cannot map is used as
  // the code page itself (the failure logged); with GWQCCPXL it throws DdmTranslationFailure
  // 200 with an empty text.
  unsigned long ccsidToCodepage(const int ccsid) const;

  // Converts `text` in place from one code page to another; equal code pages leave it as it
  // is. On failure the text is unchanged.
  void translateCodepages(std::string& text, unsigned long from, unsigned long to) const;

  // From the workstation code page to the CCSID's, and back.
  void toCcsid(std::string& text, U2 ccsid) const;
  void fromCcsid(std::string& text, U2 ccsid) const;

  // The same conversions without changing `text`: the result lies in the calling thread's work
  // buffer and stays valid until the thread's next conversion (equal code pages give `text`
  // itself). They throw what the in-place forms throw.
  std::string_view translated(std::string_view text, unsigned long from, unsigned long to) const;
  std::string_view translatedToCcsid(std::string_view text, U2 ccsid) const;
  std::string_view translatedFromCcsid(std::string_view text, U2 ccsid) const;

  // Converts `length` bytes at `text` over themselves, to the CCSID or from it, and returns true
  // when the libraries can do so: the pair converts byte for byte, no two bytes to one and no
  // byte but zero to zero (or the two code pages are one), and the text holds no byte without
  // conversion. The result then has the text's length and its zero bytes where the text had
  // them. Otherwise returns false with the text as it was (nothing logged), and the forms above
  // convert it or report why not. Throws what they throw for the CCSID's code page.
  bool convertedOverItselfToCcsid(char* text, std::size_t length, U2 ccsid) const;
  bool convertedOverItselfFromCcsid(char* text, std::size_t length, U2 ccsid) const;

  // Zoned and packed decimal fields of `length` bytes, converted in place; the last byte
  // carries the sign. A length of 0 (or less) leaves the field untouched. toZonedAscii,
  // toPackedAscii and toPackedEbcdic throw DdmInvalidSignZone 102 for a bad sign, the field
  // unchanged except that a zoned field's digits are already converted.
  void toZonedAscii(unsigned char* field, int length) const;
  void toZonedEbcdic(unsigned char* field, int length) const;
  void toPackedAscii(unsigned char* field, int length) const;
  void toPackedEbcdic(unsigned char* field, int length) const;

  // Byte-order reversal; none needs a manager object or a conversion library.
  static constexpr U2 swapU2(U2 value) { return static_cast<U2>((value >> 8) | (value << 8)); }
  static constexpr std::int16_t swapS2(std::int16_t value) {
    return static_cast<std::int16_t>(swapU2(static_cast<U2>(value)));
  }
  static constexpr U4 swapU4(U4 value) {
    return (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24);
  }
  static constexpr std::int32_t swapS4(std::int32_t value) {
    return static_cast<std::int32_t>(swapU4(static_cast<U4>(value)));
  }
  // Write the 4 or 8 bytes at source in reverse order to target (the two may be the same).
  static void swapFloat4(const void* source, void* target) { reverseBytes<4>(source, target); }
  static void swapFloat8(const void* source, void* target) { reverseBytes<8>(source, target); }

  // The size of the calling thread's work buffer (0 before its first conversion).
  static std::size_t workBufferSize();

 private:
  template <std::size_t N>
  static void reverseBytes(const void* source, void* target) {
    unsigned char bytes[N];
    std::memcpy(bytes, source, N);
    for (std::size_t i = 0; i < N; ++i) static_cast<unsigned char*>(target)[i] = bytes[N - 1 - i];
  }

  // The process's conversion libraries, bound on first success.
  static std::shared_ptr<const ConversionLibrary> initFunctionPointers();
  void takeWorkstationCodePage();
  bool convertedOverItself(char* text, std::size_t length, unsigned long from,
                           unsigned long to) const;
  [[noreturn]] void throwConversionFailure(const ConversionCall& call, unsigned long from,
                                           unsigned long to) const;

  std::shared_ptr<const ConversionLibrary> library_;
  unsigned long bufferSize_;
  unsigned long workstationCodePage_ = 0;
  // The code pages that the library gave for CCSIDs, so that it is asked once per CCSID: a slot
  // holds kKnownCodePage | CCSID << 32 | code page, or 0. A lookup that fails is not kept, so it
  // is repeated, and its failure reported, every time.
  static constexpr std::uint64_t kKnownCodePage = std::uint64_t{1} << 63;
  mutable std::array<std::atomic<std::uint64_t>, 64> knownCodePages_{};
};
