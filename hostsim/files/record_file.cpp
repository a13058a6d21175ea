#include "hostsim/files/record_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <limits>
#include <stdexcept>

#include "hostsim/base/parse_number.h"
#include "platform/text/config_line.h"

namespace merl::hostsim {
namespace {

namespace fs = std::filesystem;

constexpr std::uint8_t kSlotEmpty = 0;
constexpr std::uint8_t kSlotRecord = 1;

std::string conf(const fs::path& dir) { return (dir / "file.conf").string(); }

RecordFormat readFormat(const fs::path& dir) {
  std::ifstream in(dir / "file.conf");
  if (!in) throw std::runtime_error("cannot read " + conf(dir));
  RecordFormat format;
  auto number = [&](const std::string& text, unsigned long max) {
    auto n = parseNumber(text, max);
    if (!n) throw std::runtime_error(conf(dir) + ": '" + text + "' is not a valid number");
    return static_cast<std::uint16_t>(*n);
  };
  std::string line;
  while (std::getline(in, line)) {
    auto words = configLineWords(line);
    if (words.empty()) continue;
    if (words[0] == "record-length" && words.size() == 2) {
      format.recordLength = number(words[1], kMaxRecordLength);
    } else if (words[0] == "key" && words.size() == 4 &&
               (words[3] == "unique" || words[3] == "duplicates")) {
      format.key = KeyDefinition{number(words[1], kMaxRecordLength),
                                 number(words[2], kMaxRecordLength), words[3] == "unique"};
    } else if (words[0] == "field") {
      continue;  // read by readDeclaredFields
    } else {
      throw std::runtime_error(conf(dir) + ": line '" + line + "' not understood");
    }
  }
  try {
    checkRecordFormat(format);
  } catch (const std::invalid_argument& e) {
    throw std::runtime_error(conf(dir) + ": " + e.what());
  }
  return format;
}

}  // namespace

void checkRecordFormat(const RecordFormat& format) {
  if (format.recordLength == 0 || format.recordLength > kMaxRecordLength) {
    throw std::invalid_argument("record length " + std::to_string(format.recordLength) +
                                " not from 1 to " + std::to_string(kMaxRecordLength));
  }
  if (format.key &&
      (format.key->length == 0 || format.key->offset + format.key->length > format.recordLength)) {
    throw std::invalid_argument("key of " + std::to_string(format.key->length) + " bytes at " +
                                std::to_string(format.key->offset) + " does not fit the record");
  }
}

RecordFile::RecordFile(std::string library, std::string name, RecordFormat format, fs::path dir)
    : RecordFile(std::move(library), std::move(name), format, std::move(dir), true) {}

RecordFile::RecordFile(std::string library, std::string name, RecordFormat format, fs::path dir,
                       bool create)
    : library_(std::move(library)), name_(std::move(name)), format_(format), dir_(std::move(dir)) {
  checkRecordFormat(format_);
  if (dir_.empty()) return;
  if (create) {
    fs::create_directories(dir_);
    if (fs::exists(dir_ / "file.conf")) throw std::runtime_error(conf(dir_) + " exists already");
    std::ofstream out(dir_ / "file.conf");
    out << "record-length " << format_.recordLength << "\n";
    if (format_.key) {
      out << "key " << format_.key->offset << ' ' << format_.key->length << ' '
          << (format_.key->unique ? "unique" : "duplicates") << "\n";
    }
    if (!out.flush()) throw std::runtime_error("cannot write " + conf(dir_));
  }
  const fs::path records = dir_ / "records";
  fd_ = ::open(records.c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT | O_TRUNC : 0), 0644);
  if (fd_ < 0) {
    throw std::runtime_error("cannot open " + records.string() + ": " + std::strerror(errno));
  }
}

std::unique_ptr<RecordFile> RecordFile::load(std::string library, std::string name,
                                             const fs::path& dir) {
  std::unique_ptr<RecordFile> file(
      new RecordFile(std::move(library), std::move(name), readFormat(dir), dir, false));
  file->fields_ = readDeclaredFields(dir / "file.conf");
  const std::size_t slotSize = 1 + file->format_.recordLength;
  struct stat st {};
  if (::fstat(file->fd_, &st) != 0) throw std::runtime_error("cannot read " + dir.string());
  const auto size = static_cast<std::size_t>(st.st_size);
  if (size % slotSize != 0 || size / slotSize > kMaxRecordNumber) {
    throw std::runtime_error((dir / "records").string() + ": " + std::to_string(size) +
                             " bytes is no whole number of " + std::to_string(slotSize) +
                             "-byte slots");
  }
  std::vector<std::uint8_t> slot(slotSize);
  file->lastNumber_ = static_cast<std::uint32_t>(size / slotSize);
  for (std::uint32_t n = 1; n <= file->lastNumber_; ++n) {
    if (::pread(file->fd_, slot.data(), slotSize, static_cast<off_t>((n - 1) * slotSize)) !=
        static_cast<ssize_t>(slotSize)) {
      throw std::runtime_error("cannot read " + (dir / "records").string());
    }
    if (slot[0] == kSlotEmpty) continue;
    if (slot[0] != kSlotRecord) {
      throw std::runtime_error((dir / "records").string() + ": record " + std::to_string(n) +
                               " has state " + std::to_string(slot[0]));
    }
    Slot& s = file->slots_[n];
    s.committed = std::vector<std::uint8_t>(slot.begin() + 1, slot.end());
    file->index(n, s);
  }
  return file;
}

RecordFile::~RecordFile() {
  if (fd_ >= 0) ::close(fd_);
}

void RecordFile::writeSlot(std::uint32_t number) const {
  if (fd_ < 0) return;
  const std::size_t slotSize = 1 + format_.recordLength;
  std::vector<std::uint8_t> slot(slotSize, 0);
  auto it = slots_.find(number);
  if (it != slots_.end() && it->second.committed) {
    slot[0] = kSlotRecord;
    std::copy(it->second.committed->begin(), it->second.committed->end(), slot.begin() + 1);
  }
  if (::pwrite(fd_, slot.data(), slotSize, static_cast<off_t>((number - 1) * slotSize)) !=
      static_cast<ssize_t>(slotSize)) {
    throw std::runtime_error("cannot write record " + std::to_string(number) + " of " +
                             (dir_ / "records").string());
  }
}

std::string RecordFile::keyOf(std::span<const std::uint8_t> record) const {
  if (!format_.key || record.size() < format_.key->offset + format_.key->length) return {};
  auto key = record.subspan(format_.key->offset, format_.key->length);
  return std::string(key.begin(), key.end());
}

const RecordFile::Image& RecordFile::visible(const Slot& slot, JobId job) const {
  return slot.owner != 0 && slot.owner == job ? slot.pending : slot.committed;
}

std::optional<FoundRecord> RecordFile::found(std::uint32_t number, const Slot& slot,
                                             JobId job) const {
  const Image& image = visible(slot, job);
  if (!image) return std::nullopt;
  return FoundRecord{number, *image};
}

RecordCursor RecordFile::cursorAt(const FoundRecord& record) const {
  return {RecordCursor::Where::kAt, keyOf(record.bytes), record.number};
}

std::optional<FoundRecord> RecordFile::step(const RecordCursor& cursor, bool forward,
                                            JobId job) const {
  std::optional<FoundRecord> record;
  stepEach(cursor, forward, job, 1, [&](std::uint32_t number, std::span<const std::uint8_t> bytes) {
    record = FoundRecord{number, {bytes.begin(), bytes.end()}};
  });
  return record;
}

std::size_t RecordFile::stepEach(
    const RecordCursor& cursor, bool forward, JobId job, std::size_t most,
    const std::function<void(std::uint32_t, std::span<const std::uint8_t>)>& take) const {
  using Where = RecordCursor::Where;
  std::lock_guard lock(mutex_);
  if (most == 0 || (forward && cursor.where == Where::kAfterLast) ||
      (!forward && cursor.where == Where::kBeforeFirst)) {
    return 0;
  }
  std::size_t taken = 0;
  // Hands the record on when the job sees one at the number (in a keyed file: one that still
  // has the index entry's key); true when `most` are taken.
  auto offer = [&](std::uint32_t number, const Slot& slot, const std::string* key) {
    const Image& image = visible(slot, job);
    if (!image || (key && keyOf(*image) != *key)) return false;
    take(number, *image);
    return ++taken == most;
  };
  if (format_.key) {
    const std::pair<std::string, std::uint32_t> at{cursor.key, cursor.number};
    if (forward) {
      auto it = cursor.where == Where::kBeforeFirst ? keyIndex_.begin() : keyIndex_.upper_bound(at);
      for (; it != keyIndex_.end(); ++it) {
        if (offer(it->second, slots_.at(it->second), &it->first)) break;
      }
    } else {
      auto it = cursor.where == Where::kAfterLast ? keyIndex_.end() : keyIndex_.lower_bound(at);
      while (it != keyIndex_.begin()) {
        --it;
        if (offer(it->second, slots_.at(it->second), &it->first)) break;
      }
    }
    return taken;
  }
  if (forward) {
    auto it =
        cursor.where == Where::kBeforeFirst ? slots_.begin() : slots_.upper_bound(cursor.number);
    for (; it != slots_.end(); ++it) {
      if (offer(it->first, it->second, nullptr)) break;
    }
  } else {
    auto it = cursor.where == Where::kAfterLast ? slots_.end() : slots_.lower_bound(cursor.number);
    while (it != slots_.begin()) {
      --it;
      if (offer(it->first, it->second, nullptr)) break;
    }
  }
  return taken;
}

std::optional<FoundRecord> RecordFile::byKey(std::span<const std::uint8_t> key,
                                             KeyRelation relation, JobId job) const {
  std::lock_guard lock(mutex_);
  if (!format_.key) return std::nullopt;
  const std::string k(key.begin(), key.end());
  auto it = relation == KeyRelation::kGreater
                ? keyIndex_.upper_bound({k, std::numeric_limits<std::uint32_t>::max()})
                : keyIndex_.lower_bound({k, 0});
  for (; it != keyIndex_.end(); ++it) {
    if (relation == KeyRelation::kEqual && it->first != k) return std::nullopt;
    auto record = found(it->second, slots_.at(it->second), job);
    if (record && keyOf(record->bytes) == it->first) return record;
  }
  return std::nullopt;
}

std::optional<FoundRecord> RecordFile::byNumber(std::uint32_t number, JobId job) const {
  std::lock_guard lock(mutex_);
  auto it = slots_.find(number);
  if (it == slots_.end()) return std::nullopt;
  return found(number, it->second, job);
}

bool RecordFile::usedByOther(std::uint32_t number, JobId job) const {
  if (auto l = locks_.find(number); l != locks_.end() && l->second.first != job) return true;
  auto it = slots_.find(number);
  return it != slots_.end() && it->second.owner != 0 && it->second.owner != job;
}

bool RecordFile::lock(std::uint32_t number, JobId job) {
  std::lock_guard lock(mutex_);
  if (usedByOther(number, job)) return false;
  auto& entry = locks_[number];
  entry.first = job;
  ++entry.second;
  return true;
}

void RecordFile::unlock(std::uint32_t number, JobId job) {
  std::lock_guard lock(mutex_);
  auto it = locks_.find(number);
  if (it == locks_.end() || it->second.first != job) return;
  if (--it->second.second == 0) locks_.erase(it);
}

std::vector<std::string> RecordFile::indexKeys(const Slot& slot) const {
  std::vector<std::string> keys;
  if (!format_.key) return keys;
  if (slot.committed) keys.push_back(keyOf(*slot.committed));
  if (slot.owner != 0 && slot.pending) {
    std::string k = keyOf(*slot.pending);
    if (keys.empty() || keys[0] != k) keys.push_back(std::move(k));
  }
  return keys;
}

void RecordFile::unindex(std::uint32_t number, const Slot& slot) {
  for (auto& k : indexKeys(slot)) keyIndex_.erase({std::move(k), number});
}

void RecordFile::index(std::uint32_t number, const Slot& slot) {
  for (auto& k : indexKeys(slot)) keyIndex_.insert({std::move(k), number});
}

bool RecordFile::duplicateFor(std::span<const std::uint8_t> record, std::uint32_t number,
                              JobId job) const {
  if (!format_.key || !format_.key->unique) return false;
  const std::string k = keyOf(record);
  for (auto it = keyIndex_.lower_bound({k, 0}); it != keyIndex_.end() && it->first == k; ++it) {
    if (it->second == number) continue;
    const Slot& slot = slots_.at(it->second);
    // The job's own change stands for its record; another job's change may yet be committed,
    // so both of its images count.
    if (slot.owner == job) {
      if (slot.pending && keyOf(*slot.pending) == k) return true;
    } else if ((slot.committed && keyOf(*slot.committed) == k) ||
               (slot.owner != 0 && slot.pending && keyOf(*slot.pending) == k)) {
      return true;
    }
  }
  return false;
}

void RecordFile::change(std::uint32_t number, Image image, JobId job, bool pending) {
  Slot& slot = slots_[number];
  unindex(number, slot);
  if (pending || (slot.owner != 0 && slot.owner == job)) {
    slot.owner = job;
    slot.pending = std::move(image);
  } else {
    slot.committed = std::move(image);
  }
  index(number, slot);
  writeSlot(number);
  if (!slot.committed && slot.owner == 0) slots_.erase(number);
}

RecordChange RecordFile::append(std::span<const std::uint8_t> record, JobId job, bool pending,
                                std::uint32_t& number) {
  std::lock_guard lock(mutex_);
  if (lastNumber_ >= kMaxRecordNumber) return RecordChange::kBadNumber;
  if (duplicateFor(record, 0, job)) return RecordChange::kDuplicateKey;
  number = ++lastNumber_;
  change(number, std::vector<std::uint8_t>(record.begin(), record.end()), job, pending);
  return RecordChange::kDone;
}

RecordChange RecordFile::putAt(std::uint32_t number, std::span<const std::uint8_t> record,
                               JobId job, bool pending) {
  std::lock_guard lock(mutex_);
  if (number == 0 || number > kMaxRecordNumber) return RecordChange::kBadNumber;
  if (usedByOther(number, job)) return RecordChange::kInUse;
  if (auto it = slots_.find(number); it != slots_.end() && visible(it->second, job)) {
    return RecordChange::kOccupied;
  }
  if (duplicateFor(record, number, job)) return RecordChange::kDuplicateKey;
  lastNumber_ = std::max(lastNumber_, number);
  change(number, std::vector<std::uint8_t>(record.begin(), record.end()), job, pending);
  return RecordChange::kDone;
}

RecordChange RecordFile::update(std::uint32_t number, std::span<const std::uint8_t> record,
                                JobId job, bool pending) {
  std::lock_guard lock(mutex_);
  auto it = slots_.find(number);
  if (it == slots_.end() || !visible(it->second, job)) return RecordChange::kNoRecord;
  if (usedByOther(number, job)) return RecordChange::kInUse;
  if (duplicateFor(record, number, job)) return RecordChange::kDuplicateKey;
  change(number, std::vector<std::uint8_t>(record.begin(), record.end()), job, pending);
  return RecordChange::kDone;
}

RecordChange RecordFile::erase(std::uint32_t number, JobId job, bool pending) {
  std::lock_guard lock(mutex_);
  auto it = slots_.find(number);
  if (it == slots_.end() || !visible(it->second, job)) return RecordChange::kNoRecord;
  if (usedByOther(number, job)) return RecordChange::kInUse;
  change(number, std::nullopt, job, pending);
  return RecordChange::kDone;
}

void RecordFile::commit(JobId job) {
  std::lock_guard lock(mutex_);
  for (auto it = slots_.begin(); it != slots_.end();) {
    Slot& slot = it->second;
    const std::uint32_t number = it->first;
    if (slot.owner == 0 || slot.owner != job) {
      ++it;
      continue;
    }
    unindex(number, slot);
    slot.committed = std::move(slot.pending);
    slot.pending.reset();
    slot.owner = 0;
    index(number, slot);
    writeSlot(number);
    it = slot.committed ? std::next(it) : slots_.erase(it);
  }
}

void RecordFile::rollback(JobId job) {
  std::lock_guard lock(mutex_);
  for (auto it = slots_.begin(); it != slots_.end();) {
    Slot& slot = it->second;
    if (slot.owner == 0 || slot.owner != job) {
      ++it;
      continue;
    }
    unindex(it->first, slot);
    slot.pending.reset();
    slot.owner = 0;
    index(it->first, slot);
    it = slot.committed ? std::next(it) : slots_.erase(it);
  }
}

}  // namespace merl::hostsim
