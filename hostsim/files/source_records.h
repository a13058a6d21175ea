#pragma once
// A member's records held compactly: their data one after the other in blocks of about 1 MiB (a
// record lies whole in one block), and per record its sequence number, its date and where its
// data end. A record costs its bytes and 12 more, where a heap block of its own per record costs
// about twice its bytes; a full block is never moved, so a member grows without copying what it
// holds. Not thread safe; a member shared between threads is only read.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <span>
#include <vector>

namespace merl::hostsim {

struct SourceRecord {
  std::uint32_t sequence = 0;  // 0 to 999999: 1.00 is 100
  std::uint32_t date = 0;      // YYMMDD, 0 when not known
  std::vector<std::uint8_t> data;
  bool operator==(const SourceRecord&) const = default;
};

// A record as the store holds it; `data` is valid while the store lives and is not added to.
struct SourceRecordView {
  std::uint32_t sequence = 0;
  std::uint32_t date = 0;
  std::span<const std::uint8_t> data;
};

class SourceRecords {
 public:
  SourceRecords() = default;
  SourceRecords(std::initializer_list<SourceRecord> records);
  explicit SourceRecords(const std::vector<SourceRecord>& records);

  void add(std::uint32_t sequence, std::uint32_t date, std::span<const std::uint8_t> data);
  void add(const SourceRecord& record) { add(record.sequence, record.date, record.data); }

  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  // Record i (below size()) as held, and as a copy of its own.
  SourceRecordView view(std::size_t i) const;
  SourceRecord operator[](std::size_t i) const;
  std::vector<SourceRecord> copies() const;

  // Walks the records as copies (for tests and small members; view() copies nothing).
  class Iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = SourceRecord;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = SourceRecord;
    Iterator(const SourceRecords* records, std::size_t at) : records_(records), at_(at) {}
    SourceRecord operator*() const { return (*records_)[at_]; }
    Iterator& operator++() {
      ++at_;
      return *this;
    }
    bool operator==(const Iterator&) const = default;

   private:
    const SourceRecords* records_;
    std::size_t at_;
  };
  Iterator begin() const { return {this, 0}; }
  Iterator end() const { return {this, count_}; }

  friend bool operator==(const SourceRecords& a, const SourceRecords& b);
  friend bool operator==(const SourceRecords& a, const std::vector<SourceRecord>& b);

 private:
  struct Entry {
    std::uint32_t sequence;
    std::uint32_t date;
    std::uint32_t end;  // of the record's data in its block; it begins where the one before ends
  };
  struct Block {
    std::size_t first = 0;  // the index of its first record
    std::vector<std::uint8_t> bytes;
    std::vector<Entry> entries;
  };

  std::vector<Block> blocks_;
  std::size_t count_ = 0;
};

}  // namespace merl::hostsim
