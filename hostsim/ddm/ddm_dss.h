#pragma once
// DDM framing: the data-stream structures (DSS) in which every DDM request and reply travels.
//
//   offset 0  U2  length of the DSS, these 6 header bytes included; bit 15 set: the DSS is
//                 continued, and its low 15 bits are the length of this first part
//          2  U1  0xD0
//          3  U1  format: 0x40 another DSS of the chain follows, 0x10 it carries the same
//                 correlation id; low two bits the type (1 request, 2 reply, 3 object)
//          4  U2  correlation id
//          6  ..  body
//
// A continued DSS goes on in segments, each a U2 length (its own 2 bytes included; bit 15 set:
// another segment follows) and the next bytes of the body. A chain is the DSS up to one without
// the chain bit; a sender splits a DSS longer than 0x7FFF bytes after its length field into
// pieces of 0x7FFD bytes, each sent as a segment, the first taking the DSS header's place.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace merl::hostsim::ddm {

// The most bytes one chain may hold, headers and segments included.
inline constexpr std::size_t kMaxChainBytes = std::size_t{16} << 20;
// The longest DSS or segment on the wire.
inline constexpr std::size_t kMaxDssPart = 0x7FFF;

struct Dss {
  std::uint8_t format = 0;  // received: as on the wire; to send: the type, flags are set
  std::uint16_t correlation = 0;
  std::vector<std::uint8_t> body;

  std::uint8_t type() const;
  bool chained() const;
};

// Fills `out` with exactly n bytes; false when the source ended, failed or timed out. `idle` is
// true while the reader waits for the first byte of a chain, where a quiet peer is no fault.
using ReadExact = std::function<bool(std::uint8_t* out, std::size_t n, bool idle)>;

// Reads one chain, continued DSS joined with their segments. nullopt when the source ends before
// a chain starts. Throws MalformedRecord for a length below its header, a DSS without 0xD0, a
// continued segment without data, a chain beyond kMaxChainBytes, or a source that ends inside the
// chain.
std::optional<std::vector<Dss>> readDssChain(const ReadExact& read);

// A ReadExact over bytes in memory; it consumes them from the front of `bytes`.
ReadExact readFromMemory(std::span<const std::uint8_t>& bytes);

// The wire form of a chain to send: one piece per DSS, and per segment of a DSS longer than
// 0x7FFF bytes. Each DSS gets the chain bit but the last, and the same-correlator bit when the DSS
// after it carries the same correlation id.
std::vector<std::vector<std::uint8_t>> chainPieces(const std::vector<Dss>& chain);

// Cuts a chain to send to `bytes` (headers counted, segments not): whole DSS while they fit,
// then the one that crosses the limit with a body cut to fit, when its header fits.
void shortenChain(std::vector<Dss>& chain, std::size_t bytes);

// Cuts the pieces to `bytes` in all; true when anything was cut.
bool truncatePieces(std::vector<std::vector<std::uint8_t>>& pieces, std::size_t bytes);

}  // namespace merl::hostsim::ddm
