#pragma once
// Conversion of text between two code pages, the engine of the conversion libraries.
//
// Pairs of single-byte code pages convert through a 256-entry table built once from iconv
// (byte_table.h); every other pair goes through iconv itself, with descriptors kept for reuse.
// Converters are made on a pair's first use and kept for the life of the process; finding one
// takes no lock. Thread-safe: any number of conversions may run at once.

#include <cstdint>
#include <string>

namespace merl::codepage {

struct ConversionResult {
  int code = 0;                  // a CODEPAGE_ result (codepage_results.h)
  std::uint32_t sourceUsed = 0;  // source bytes converted before the conversion stopped
  std::uint32_t targetUsed = 0;  // target bytes written
};

// Converts `sourceLength` bytes of `source` from code page `from` to code page `to` into
// `target` (room for `targetSize` bytes), and stores the outcome in `result`. On CODEPAGE_OK
// `targetUsed` is the converted text's length. On any other code the target's contents are
// unspecified. (The outcome is stored field by field rather than returned, so that a caller
// reading one field does not wait for a whole structure to be put together in memory.)
void convert(std::uint32_t from, std::uint32_t to, const unsigned char* source,
             std::uint32_t sourceLength, unsigned char* target, std::uint32_t targetSize,
             ConversionResult& result);

// Converts `length` bytes at `text` over themselves from code page `from` to code page `to`
// and returns CODEPAGE_OK when the pair converts byte for byte, no two bytes to one and no byte
// but zero to zero (the two being one known page leaves the text as it is). Returns
// CODEPAGE_INVALID_INPUT, the text as it was, when it holds a byte without conversion, and
// CODEPAGE_NO_TABLE, the text untouched, for any other pair and while a result is forced:
// convert() then gives the outcome.
int convertOverItself(std::uint32_t from, std::uint32_t to, unsigned char* text,
                      std::uint32_t length);

// Whether `from` converts to `to`: CODEPAGE_OK, CODEPAGE_PAIR_NOT_SUPPORTED for an unknown code
// page, CODEPAGE_NO_TABLE for two known pages without a conversion. Not affected by forceResult.
int checkPair(std::uint32_t from, std::uint32_t to);

// A one-line description of a failed conversion, for error texts.
std::string describeFailure(int code, std::uint32_t from, std::uint32_t to,
                            const ConversionResult& result);

// Test hook: while `code` is non-zero every conversion fails with it (counts 0 and the source
// length); 0 restores normal working. Each library that links this engine has its own setting.
void forceResult(int code);

}  // namespace merl::codepage
