#pragma once
// A conversion table between two single-byte code pages, and the routines that apply it.
//
// Every routine gives the same bytes as the plain loop (translatePlain), which is the reference;
// the others use vector instructions and are offered only where the CPU has them. The routine
// that converts is chosen once, by CPU, when first needed. All routines are thread-safe: they
// read the table and the source and write only the target.

#include <iconv.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace merl::codepage {

struct ByteTable {
  // The converted byte of every source byte; `marker` for a byte that has no conversion.
  std::array<std::uint8_t, 256> bytes{};
  // Whether some source byte has no conversion. Only then is `marker` chosen to be a byte that
  // no convertible byte becomes, so that it appears in a result exactly where the source held
  // an unconvertible byte.
  bool hasUnmapped = false;
  std::uint8_t marker = 0;
};

// The table of an iconv descriptor between two single-byte code pages, or nothing when some
// byte converts to more or less than one byte. Leaves the descriptor in its initial state.
std::optional<ByteTable> makeByteTable(iconv_t cd);

// Converts `length` bytes of `source` into `target` (the two may be the same or disjoint, not
// partly overlapping). Returns whether `marker` was written, that is, when the table has
// unmapped bytes, whether the source held one.
using TableRoutine = bool (*)(const ByteTable& table, const std::uint8_t* source,
                              std::uint8_t* target, std::size_t length);

struct NamedTableRoutine {
  const char* name;
  TableRoutine routine;
};

// The reference: one byte at a time.
bool translatePlain(const ByteTable& table, const std::uint8_t* source, std::uint8_t* target,
                    std::size_t length);

// Every routine this CPU can run, the plain loop first and the one chosen for conversions last.
std::span<const NamedTableRoutine> tableRoutines();

// The routine chosen for conversions on this CPU.
TableRoutine bestTableRoutine();

}  // namespace merl::codepage
