// Converts arbitrary bytes between arbitrary pairs of known code pages into targets of arbitrary
// size: no conversion may write past its target or report more than it had. The same bytes,
// converted over themselves, must become what the conversion into a target of their size gives,
// or stay as they were. The same bytes go through every single-byte table routine of this CPU,
// which must give the plain loop's result.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "platform/codepage/byte_table.h"
#include "platform/codepage/code_page_converter.h"
#include "platform/codepage/code_page_table.h"
#include "platform/codepage/codepage_results.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::span<const merl::codepage::CodePage> pages = merl::codepage::codePages();
  const std::uint32_t from = pages[data[0] % pages.size()].number;
  const std::uint32_t to = pages[data[1] % pages.size()].number;
  const std::uint8_t room = data[2];
  data += 3;
  size -= 3;
  // Room for 0 to 3 times the source, in quarter steps.
  const std::size_t targetSize = size * (room % 13) / 4;
  std::vector<unsigned char> target(targetSize);
  merl::codepage::ConversionResult result;
  merl::codepage::convert(from, to, data, static_cast<std::uint32_t>(size), target.data(),
                          static_cast<std::uint32_t>(targetSize), result);
  if (result.sourceUsed > size || result.targetUsed > targetSize) std::abort();
  if (result.code == CODEPAGE_OK && result.sourceUsed != size) std::abort();
  if (result.code == CODEPAGE_PAIR_NOT_SUPPORTED) std::abort();  // every page here is known

  std::vector<unsigned char> text(data, data + size), elsewhere(size);
  const int overItself = merl::codepage::convertOverItself(from, to, text.data(),
                                                           static_cast<std::uint32_t>(size));
  merl::codepage::convert(from, to, data, static_cast<std::uint32_t>(size), elsewhere.data(),
                          static_cast<std::uint32_t>(size), result);
  if (overItself == CODEPAGE_OK &&
      (result.code != CODEPAGE_OK || result.targetUsed != size || text != elsewhere))
    std::abort();
  if (overItself != CODEPAGE_OK && (size && std::memcmp(text.data(), data, size) != 0))
    std::abort();
  if (overItself == CODEPAGE_INVALID_INPUT && result.code != CODEPAGE_INVALID_INPUT) std::abort();

  // A table shuffled by the input's first bytes, with a marker when the third is odd.
  merl::codepage::ByteTable table;
  for (unsigned byte = 0; byte < 256; ++byte)
    table.bytes[byte] = static_cast<std::uint8_t>(byte * 167 + from + to);
  table.hasUnmapped = room & 1;
  table.marker = static_cast<std::uint8_t>(to);
  std::vector<unsigned char> expected(size), converted(size);
  const bool seen = merl::codepage::translatePlain(table, data, expected.data(), size);
  for (const merl::codepage::NamedTableRoutine& routine : merl::codepage::tableRoutines()) {
    if (routine.routine(table, data, converted.data(), size) != seen) std::abort();
    if (size && std::memcmp(converted.data(), expected.data(), size) != 0) std::abort();
  }
  return 0;
}
