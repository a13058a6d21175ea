#include "hostsim/ddm/ddm_dss.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "hostsim/base/record_reader.h"
#include "hostsim/ddm/ddm_code_points.h"
#include "platform/base/byte_order.h"

namespace merl::hostsim::ddm {
namespace {

constexpr std::uint16_t kContinued = 0x8000;
constexpr std::size_t kDssHeader = 6;
constexpr std::size_t kSegmentHeader = 2;
constexpr std::size_t kSegmentData = kMaxDssPart - kSegmentHeader;  // 0x7FFD

[[noreturn]] void malformed(const std::string& text) { throw MalformedRecord(text); }

}  // namespace

std::uint8_t Dss::type() const { return format & kDssTypeMask; }
bool Dss::chained() const { return (format & kDssChained) != 0; }

std::optional<std::vector<Dss>> readDssChain(const ReadExact& read) {
  std::vector<Dss> chain;
  std::size_t total = 0;
  auto take = [&](std::size_t n, const char* what) {
    total += n;
    if (total > kMaxChainBytes) {
      malformed("chain beyond " + std::to_string(kMaxChainBytes) + " bytes at its " + what);
    }
  };
  while (true) {
    std::uint8_t header[kDssHeader];
    if (!read(header, 2, chain.empty())) {
      if (chain.empty()) return std::nullopt;
      malformed("chain ends after " + std::to_string(chain.size()) + " DSS");
    }
    if (!read(header + 2, kDssHeader - 2, false)) malformed("DSS header incomplete");
    const std::uint16_t field = getU16BE(header);
    bool continued = (field & kContinued) != 0;
    const std::size_t length = field & ~kContinued;
    if (length < kDssHeader) malformed("DSS length " + std::to_string(length) + " below 6");
    if (header[2] != kDssMagic) malformed("DSS without 0xD0 (" + std::to_string(header[2]) + ")");
    take(length, "DSS");
    Dss dss;
    dss.format = header[3];
    dss.correlation = getU16BE(header + 4);
    dss.body.resize(length - kDssHeader);
    if (!read(dss.body.data(), dss.body.size(), false)) malformed("DSS body incomplete");
    while (continued) {
      std::uint8_t segment[kSegmentHeader];
      if (!read(segment, kSegmentHeader, false)) malformed("segment header incomplete");
      const std::uint16_t s = getU16BE(segment);
      continued = (s & kContinued) != 0;
      const std::size_t segmentLength = s & ~kContinued;
      // An empty segment that announces more would let a peer keep the reader busy for nothing.
      if (segmentLength < kSegmentHeader || (continued && segmentLength == kSegmentHeader)) {
        malformed("segment length " + std::to_string(segmentLength));
      }
      take(segmentLength, "segment");
      const std::size_t at = dss.body.size();
      dss.body.resize(at + segmentLength - kSegmentHeader);
      if (!read(dss.body.data() + at, segmentLength - kSegmentHeader, false)) {
        malformed("segment incomplete");
      }
    }
    const bool more = dss.chained();
    chain.push_back(std::move(dss));
    if (!more) return chain;
  }
}

ReadExact readFromMemory(std::span<const std::uint8_t>& bytes) {
  return [&bytes](std::uint8_t* out, std::size_t n, bool) {
    if (n > bytes.size()) return false;
    if (n > 0) std::memcpy(out, bytes.data(), n);
    bytes = bytes.subspan(n);
    return true;
  };
}

std::vector<std::vector<std::uint8_t>> chainPieces(const std::vector<Dss>& chain) {
  std::vector<std::vector<std::uint8_t>> pieces;
  for (std::size_t i = 0; i < chain.size(); ++i) {
    const Dss& dss = chain[i];
    std::uint8_t format = dss.type();
    if (i + 1 < chain.size()) {
      format |= kDssChained;
      if (chain[i + 1].correlation == dss.correlation) format |= kDssSameCorrelator;
    }
    const std::size_t length = kDssHeader + dss.body.size();
    std::vector<std::uint8_t> whole(length);
    whole[2] = kDssMagic;
    whole[3] = format;
    putU16BE(whole.data() + 4, dss.correlation);
    std::copy(dss.body.begin(), dss.body.end(), whole.begin() + kDssHeader);
    if (length <= kMaxDssPart) {
      putU16BE(whole.data(), static_cast<std::uint16_t>(length));
      pieces.push_back(std::move(whole));
      continue;
    }
    // Everything after the length field goes in segments; the first stands where the DSS
    // header's length was.
    std::size_t at = kSegmentHeader;
    while (at < length) {
      const std::size_t n = std::min(kSegmentData, length - at);
      const bool last = at + n == length;
      std::vector<std::uint8_t> piece(kSegmentHeader + n);
      putU16BE(piece.data(),
               static_cast<std::uint16_t>((kSegmentHeader + n) | (last ? 0 : kContinued)));
      std::copy_n(whole.begin() + static_cast<std::ptrdiff_t>(at), n, piece.begin() + 2);
      pieces.push_back(std::move(piece));
      at += n;
    }
  }
  return pieces;
}

void shortenChain(std::vector<Dss>& chain, std::size_t bytes) {
  std::size_t used = 0;
  for (std::size_t i = 0; i < chain.size(); ++i) {
    const std::size_t length = kDssHeader + chain[i].body.size();
    if (used + length <= bytes) {
      used += length;
      continue;
    }
    const std::size_t left = bytes - used;
    if (left >= kDssHeader) {
      chain[i].body.resize(left - kDssHeader);
      ++i;
    }
    chain.resize(i);
    return;
  }
}

bool truncatePieces(std::vector<std::vector<std::uint8_t>>& pieces, std::size_t bytes) {
  std::size_t used = 0;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (used + pieces[i].size() <= bytes) {
      used += pieces[i].size();
      continue;
    }
    pieces[i].resize(bytes - used);
    pieces.resize(pieces[i].empty() ? i : i + 1);
    return true;
  }
  return false;
}

}  // namespace merl::hostsim::ddm
