#pragma once
// A database file of the simulated host: fixed-length records by relative record number (1 up;
// a deleted record leaves its number empty, and new records go after the last number ever used),
// optionally keyed (offset, length, unique or not; keys compare bytewise, equal keys by record
// number).
//
// Jobs see the file through their own changes: a change made under commitment control stays the
// job's (locked and unseen by other jobs) until the job commits or rolls back. A job also locks
// a record it reads for update until it unlocks it. A record locked or changed by one job cannot
// be locked or changed by another.
//
// Kept in a directory (DIR/file.conf: "record-length N", "key OFFSET LENGTH unique|duplicates"
// and the fields of the record, "field ..." lines of database_fields.h;
// DIR/records: a slot per record number, one state byte, 1 for a record, then the record) or in
// memory. Committed changes are written at once. Thread safe: every member takes the file's lock.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "hostsim/files/database_fields.h"

namespace merl::hostsim {

struct KeyDefinition {
  std::uint16_t offset = 0;
  std::uint16_t length = 0;
  bool unique = false;
};

struct RecordFormat {
  std::uint16_t recordLength = 0;
  std::optional<KeyDefinition> key;
};

inline constexpr std::uint16_t kMaxRecordLength = 32766;
inline constexpr std::uint32_t kMaxRecordNumber = 0x00FFFFFF;

// Throws std::invalid_argument for a record length of 0 or beyond kMaxRecordLength, or a key
// that is empty or reaches beyond the record.
void checkRecordFormat(const RecordFormat& format);

// One record as a job sees it.
struct FoundRecord {
  std::uint32_t number = 0;
  std::vector<std::uint8_t> bytes;
};

// Where a job's reading stands in a file: before the first record, at one, after the last. In a
// keyed file records follow in key order, else in record number order.
struct RecordCursor {
  enum class Where { kBeforeFirst, kAt, kAfterLast };
  Where where = Where::kBeforeFirst;
  std::string key;  // at a record of a keyed file
  std::uint32_t number = 0;
};

enum class KeyRelation { kEqual, kNotLess, kGreater };

enum class RecordChange {
  kDone,
  kDuplicateKey,  // a unique key that the job would see twice
  kInUse,         // locked or changed by another job
  kOccupied,      // put at a number that holds a record
  kBadNumber,     // 0 or beyond kMaxRecordNumber
  kNoRecord,      // nothing at the number to change
};

class RecordFile {
 public:
  using JobId = std::uint32_t;

  // A file in memory (`dir` empty) or a new one kept in `dir` (created with its format).
  // Throws std::invalid_argument for a bad format, std::runtime_error when the files cannot be
  // written.
  RecordFile(std::string library, std::string name, RecordFormat format,
             std::filesystem::path dir = {});
  // A file kept in `dir`; throws std::runtime_error for files that cannot be read or make no sense.
  static std::unique_ptr<RecordFile> load(std::string library, std::string name,
                                          const std::filesystem::path& dir);
  ~RecordFile();
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  const std::string& library() const { return library_; }
  const std::string& name() const { return name_; }
  const RecordFormat& format() const { return format_; }
  // The fields file.conf declares (none for a file made in memory or by a client).
  const std::vector<DeclaredField>& fields() const { return fields_; }
  // The key bytes of a record (empty for a file without key).
  std::string keyOf(std::span<const std::uint8_t> record) const;

  // Reading as `job` sees the file. step: the record after (forward) or before the cursor;
  // nullopt at the end. byKey: the first record in key order whose key relates so to `key` (of
  // the key's length). byNumber: the record at the number.
  std::optional<FoundRecord> step(const RecordCursor& cursor, bool forward, JobId job) const;
  // The records after (forward) or before the cursor, up to `most` of them, handed to `take` in
  // that order under one lock, with one search of the file; returns how many there were.
  std::size_t stepEach(
      const RecordCursor& cursor, bool forward, JobId job, std::size_t most,
      const std::function<void(std::uint32_t, std::span<const std::uint8_t>)>& take) const;
  std::optional<FoundRecord> byKey(std::span<const std::uint8_t> key, KeyRelation relation,
                                   JobId job) const;
  std::optional<FoundRecord> byNumber(std::uint32_t number, JobId job) const;
  // The cursor standing at a record the job read.
  RecordCursor cursorAt(const FoundRecord& record) const;

  // Record locks, counted per job. lock is false when another job holds a lock on the record or
  // has an uncommitted change to it.
  bool lock(std::uint32_t number, JobId job);
  void unlock(std::uint32_t number, JobId job);

  // Changes by `job`; `pending` (under commitment control) keeps them the job's until commit or
  // rollback. append and putAt set `number` to where the record went.
  RecordChange append(std::span<const std::uint8_t> record, JobId job, bool pending,
                      std::uint32_t& number);
  RecordChange putAt(std::uint32_t number, std::span<const std::uint8_t> record, JobId job,
                     bool pending);
  // Of a record the job holds locked.
  RecordChange update(std::uint32_t number, std::span<const std::uint8_t> record, JobId job,
                      bool pending);
  RecordChange erase(std::uint32_t number, JobId job, bool pending);

  void commit(JobId job);
  void rollback(JobId job);

 private:
  using Image = std::optional<std::vector<std::uint8_t>>;
  struct Slot {
    Image committed;
    Image pending;  // the owner's version while owner != 0 (nullopt: deleted by the owner)
    JobId owner = 0;
  };

  // Opens DIR/records, created new or as it is.
  RecordFile(std::string library, std::string name, RecordFormat format, std::filesystem::path dir,
             bool create);
  const Image& visible(const Slot& slot, JobId job) const;
  std::optional<FoundRecord> found(std::uint32_t number, const Slot& slot, JobId job) const;
  // Keys this slot holds in the index (of both images).
  std::vector<std::string> indexKeys(const Slot& slot) const;
  void unindex(std::uint32_t number, const Slot& slot);
  void index(std::uint32_t number, const Slot& slot);
  bool duplicateFor(std::span<const std::uint8_t> record, std::uint32_t number, JobId job) const;
  bool usedByOther(std::uint32_t number, JobId job) const;
  // Sets the image the job's change makes, committed or pending.
  void change(std::uint32_t number, Image image, JobId job, bool pending);
  void writeSlot(std::uint32_t number) const;

  const std::string library_;
  const std::string name_;
  const RecordFormat format_;
  std::vector<DeclaredField> fields_;  // set by load, not changed after
  std::filesystem::path dir_;
  int fd_ = -1;  // DIR/records, when kept in a directory

  mutable std::mutex mutex_;  // guards everything below
  std::map<std::uint32_t, Slot> slots_;
  std::set<std::pair<std::string, std::uint32_t>> keyIndex_;  // keyed files only
  std::uint32_t lastNumber_ = 0;                              // the last number ever used
  std::map<std::uint32_t, std::pair<JobId, unsigned>> locks_;
};

}  // namespace merl::hostsim
