#include "hostsim/files/source_records.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace merl::hostsim {
namespace {

// A block's size: small against a large member, large against a record.
constexpr std::size_t kBlockBytes = std::size_t{1} << 20;

// Whether `a` holds the `count` records of which `viewOf(i)` gives record i.
template <typename ViewOf>
bool equalRecords(const SourceRecords& a, std::size_t count, ViewOf viewOf) {
  if (a.size() != count) return false;
  for (std::size_t i = 0; i < count; ++i) {
    const SourceRecordView x = a.view(i);
    const SourceRecordView y = viewOf(i);
    if (x.sequence != y.sequence || x.date != y.date || !std::ranges::equal(x.data, y.data))
      return false;
  }
  return true;
}

}  // namespace

SourceRecords::SourceRecords(std::initializer_list<SourceRecord> records) {
  for (const SourceRecord& r : records) add(r);
}

SourceRecords::SourceRecords(const std::vector<SourceRecord>& records) {
  for (const SourceRecord& r : records) add(r);
}

void SourceRecords::add(std::uint32_t sequence, std::uint32_t date,
                        std::span<const std::uint8_t> data) {
  if (data.size() > std::numeric_limits<std::uint32_t>::max())
    throw std::length_error("a record of " + std::to_string(data.size()) + " bytes");
  if (blocks_.empty() ||
      (!blocks_.back().bytes.empty() && blocks_.back().bytes.size() + data.size() > kBlockBytes)) {
    // The full block keeps no spare room for entries it will never get.
    if (!blocks_.empty()) blocks_.back().entries.shrink_to_fit();
    blocks_.emplace_back().first = count_;
  }
  Block& block = blocks_.back();
  const std::size_t needed = block.bytes.size() + data.size();
  if (needed > block.bytes.capacity()) {
    // Grows by doubling up to the block's size, never beyond it: a small member stays small and
    // a large one copies at most a block's bytes on the way.
    block.bytes.reserve(std::max(needed, std::min(2 * block.bytes.capacity(), kBlockBytes)));
  }
  block.bytes.insert(block.bytes.end(), data.begin(), data.end());
  block.entries.push_back({sequence, date, static_cast<std::uint32_t>(block.bytes.size())});
  ++count_;
}

SourceRecordView SourceRecords::view(std::size_t i) const {
  const auto after = std::upper_bound(blocks_.begin(), blocks_.end(), i,
                                      [](std::size_t n, const Block& b) { return n < b.first; });
  const Block& block = *std::prev(after);
  const std::size_t at = i - block.first;
  const Entry& entry = block.entries[at];
  const std::size_t begin = at == 0 ? 0 : block.entries[at - 1].end;
  return {entry.sequence, entry.date, std::span(block.bytes).subspan(begin, entry.end - begin)};
}

SourceRecord SourceRecords::operator[](std::size_t i) const {
  const SourceRecordView v = view(i);
  return {v.sequence, v.date, {v.data.begin(), v.data.end()}};
}

std::vector<SourceRecord> SourceRecords::copies() const { return {begin(), end()}; }

bool operator==(const SourceRecords& a, const SourceRecords& b) {
  return equalRecords(a, b.size(), [&](std::size_t i) { return b.view(i); });
}

bool operator==(const SourceRecords& a, const std::vector<SourceRecord>& b) {
  return equalRecords(a, b.size(), [&](std::size_t i) {
    return SourceRecordView{b[i].sequence, b[i].date, b[i].data};
  });
}

}  // namespace merl::hostsim
