#include "platform/profile/named_profile.h"

#include <sqlite3.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/base/merl_home.h"
#include "platform/profile/kept_connections.h"

namespace merl {

namespace {

// Long enough never to expire while another process writes, short enough that a stuck writer is
// reported instead of hanging the caller for ever.
constexpr int kBusyTimeoutMs = 30'000;
constexpr std::size_t kMaxFileStem = 180;
constexpr int kSchemaVersion = 2;

// The tables compare names exactly; each look-up chooses its comparison (namesCompared).
#define MERL_PROFILE_TABLES                  \
  "CREATE TABLE IF NOT EXISTS applications(" \
  "  id INTEGER PRIMARY KEY AUTOINCREMENT,"  \
  "  name TEXT NOT NULL UNIQUE);"            \
  "CREATE TABLE IF NOT EXISTS entries("      \
  "  id INTEGER PRIMARY KEY AUTOINCREMENT,"  \
  "  application INTEGER NOT NULL,"          \
  "  name TEXT NOT NULL,"                    \
  "  kind INTEGER NOT NULL,"                 \
  "  value,"                                 \
  "  UNIQUE(application, name));"

constexpr const char* kSchema = MERL_PROFILE_TABLES "PRAGMA user_version = 2;";
// A store of the first version compared every name without regard to case in its tables: its
// rows move into tables of the present form.
constexpr const char* kUpgradeFromVersion1 =
    "ALTER TABLE entries RENAME TO entries_1;"
    "ALTER TABLE applications RENAME TO applications_1;" MERL_PROFILE_TABLES
    "INSERT INTO applications SELECT * FROM applications_1;"
    "INSERT INTO entries SELECT * FROM entries_1;"
    "DROP TABLE entries_1;"
    "DROP TABLE applications_1;"
    "PRAGMA user_version = 2;";
#undef MERL_PROFILE_TABLES

// The comparison of a name: a name that holds a local path (an application that is a file's
// path or an autosave entry's directory, and the keys under it; a key that is a path) compares
// exactly, as Linux file names do; every other name without regard to ASCII case.
const char* namesCompared(const std::string& application, const std::string& key = {}) {
  const bool path =
      application.find('/') != std::string::npos || key.find('/') != std::string::npos;
  return path ? " COLLATE BINARY" : " COLLATE NOCASE";
}

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool plainFileChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
}

std::uint64_t fnv1a(const std::string& text) {
  std::uint64_t hash = 14695981039346656037ull;
  for (char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  return hash;
}

}  // namespace

// One open database connection with its prepared-statement helper.
struct NamedProfile::Db {
  Db(std::string profileName, std::filesystem::path databaseFile)
      : profile(std::move(profileName)), file(std::move(databaseFile)), use(file) {}

  std::string profile;
  std::filesystem::path file;
  // Counted from before the connection is opened or taken until it is handed back.
  kept_connections::Use use;
  sqlite3* handle = nullptr;
  // Set once the connection is fully set up; until then it is closed, never kept.
  kept_connections::Opened opened;
  bool inWriteAll = false;  // the writes join the transaction of writeAll()
  // "PRAGMA data_version", prepared on first use and kept: changeStamp() is asked often.
  sqlite3_stmt* dataVersion = nullptr;

  ~Db() {
    // A connection of the parent of a fork is not touched (the use leaves it alone).
    if (!use.crossedFork()) sqlite3_finalize(dataVersion);
    // Kept for the next object of this store only when nothing of this one's use is left open.
    const bool idle = handle != nullptr && !use.crossedFork() &&
                      sqlite3_get_autocommit(handle) != 0 &&
                      sqlite3_next_stmt(handle, nullptr) == nullptr;
    use.end(handle, opened, idle);
  }

  // Refuses every use of a connection that crossed the fork which made this process, and the
  // opening of its file.
  void requireOwnConnection() const {
    if (use.crossedFork())
      throw located(ProfileError("settings store \"" + profile +
                                 "\": a connection to it was in use when this process was forked "
                                 "from its parent, so this process cannot use the store"));
  }

  [[noreturn]] void fail(const std::string& what) const {
    std::string text = "settings store \"" + profile + "\": " + what;
    if (handle) text += ": " + std::string(sqlite3_errmsg(handle));
    throw located(ProfileError(text));
  }

  void exec(const char* sql) const {
    requireOwnConnection();
    char* message = nullptr;
    if (sqlite3_exec(handle, sql, nullptr, nullptr, &message) != SQLITE_OK) {
      std::string why = message ? message : "failed";
      sqlite3_free(message);
      throw located(ProfileError("settings store \"" + profile + "\": " + why));
    }
  }

  class Stmt {
   public:
    Stmt(const Db& db, const char* sql) : db_(db) {
      db.requireOwnConnection();
      if (sqlite3_prepare_v2(db.handle, sql, -1, &stmt_, nullptr) != SQLITE_OK)
        db.fail("cannot prepare a statement");
    }
    ~Stmt() { sqlite3_finalize(stmt_); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    Stmt& text(int index, const std::string& value) {
      check(sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()),
                              SQLITE_TRANSIENT));
      return *this;
    }
    Stmt& blob(int index, const std::string& value) {
      // A zero-length blob must still be a blob, not NULL: bind a non-null pointer.
      static const char kEmpty = 0;
      check(sqlite3_bind_blob(stmt_, index, value.empty() ? &kEmpty : value.data(),
                              static_cast<int>(value.size()), SQLITE_TRANSIENT));
      return *this;
    }
    Stmt& integer(int index, long long value) {
      check(sqlite3_bind_int64(stmt_, index, value));
      return *this;
    }
    // True while a row is available.
    bool step() {
      int rc = sqlite3_step(stmt_);
      if (rc == SQLITE_ROW) return true;
      if (rc == SQLITE_DONE) return false;
      db_.fail("statement failed");
    }
    std::string columnBytes(int column) const {
      const void* data = sqlite3_column_blob(stmt_, column);
      int size = sqlite3_column_bytes(stmt_, column);
      return data ? std::string(static_cast<const char*>(data), static_cast<std::size_t>(size))
                  : std::string();
    }
    long long columnInteger(int column) const { return sqlite3_column_int64(stmt_, column); }

   private:
    void check(int rc) const {
      if (rc != SQLITE_OK) db_.fail("cannot bind a value");
    }
    const Db& db_;
    sqlite3_stmt* stmt_ = nullptr;
  };

  // One write transaction: begun immediately (so that the busy timeout covers the whole wait for
  // the write lock), rolled back unless committed. Inside writeAll() it is part of that one.
  class Transaction {
   public:
    explicit Transaction(const Db& db) : db_(db), joined_(db.inWriteAll) {
      if (!joined_) db.exec("BEGIN IMMEDIATE");
    }
    ~Transaction() {
      if (!done_ && !joined_ && !db_.use.crossedFork())
        sqlite3_exec(db_.handle, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void commit() {
      if (!joined_) db_.exec("COMMIT");
      done_ = true;
    }

   private:
    const Db& db_;
    const bool joined_;
    bool done_ = false;
  };

  // The id of an application, or 0 when it does not exist.
  long long applicationId(const std::string& application) const {
    const std::string sql =
        std::string("SELECT id FROM applications WHERE name = ?1") + namesCompared(application);
    Stmt find(*this, sql.c_str());
    find.text(1, application);
    return find.step() ? find.columnInteger(0) : 0;
  }

  // The id of the application's key, or 0 when it does not exist.
  long long entryId(long long applicationId, const std::string& application,
                    const std::string& key) const {
    const std::string sql =
        std::string("SELECT id FROM entries WHERE application = ?1 AND name = ?2") +
        namesCompared(application, key);
    Stmt find(*this, sql.c_str());
    find.integer(1, applicationId).text(2, key);
    return find.step() ? find.columnInteger(0) : 0;
  }
};

std::filesystem::path NamedProfile::databaseFile(const std::string& profileName) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string stem;
  for (char c : profileName) {
    char lower = lowerAscii(c);
    if (plainFileChar(lower)) {
      stem += lower;
    } else {
      auto byte = static_cast<unsigned char>(lower);
      stem += '%';
      stem += kHex[byte >> 4];
      stem += kHex[byte & 15];
    }
  }
  if (stem.size() > kMaxFileStem) {
    // Keep file names within NAME_MAX; the hash of the case-folded name keeps them distinct.
    std::string folded;
    for (char c : profileName) folded += lowerAscii(c);
    char hash[20];
    std::snprintf(hash, sizeof hash, "~%016llx", static_cast<unsigned long long>(fnv1a(folded)));
    stem = stem.substr(0, kMaxFileStem) + hash;
  }
  return settingsDir() / (stem + ".db");
}

NamedProfile::NamedProfile(const std::string& profileName)
    : name_(profileName), db_(std::make_unique<Db>(profileName, databaseFile(profileName))) {
  const auto& file = db_->file;
  db_->requireOwnConnection();
  // A connection kept from an earlier object of this store is set up already.
  db_->handle = db_->use.take(db_->opened);
  if (db_->handle) return;
  std::error_code ec;
  std::filesystem::create_directories(settingsDir(), ec);
  if (ec) db_->fail("cannot create " + settingsDir().string() + ": " + ec.message());
  if (sqlite3_open_v2(file.c_str(), &db_->handle,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK)
    db_->fail("cannot open " + file.string());
  sqlite3_busy_timeout(db_->handle, kBusyTimeoutMs);

  // Switching a new database to the write-ahead log needs a moment of exclusive access; when
  // another process is doing the same, wait (bounded) and try again.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
  for (;;) {
    try {
      Db::Stmt mode(*db_, "PRAGMA journal_mode = WAL");
      if (mode.step() && mode.columnBytes(0) == "wal") break;
      db_->fail("cannot switch to the write-ahead log");
    } catch (const ProfileError&) {
      int rc = sqlite3_errcode(db_->handle);
      if ((rc != SQLITE_BUSY && rc != SQLITE_LOCKED) || std::chrono::steady_clock::now() > deadline)
        throw;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Every committed write reaches the disk before the call returns.
  db_->exec("PRAGMA synchronous = FULL");

  long long schema = 0;
  {
    // Finished before the write below: a statement left open would hold an old snapshot, and
    // the write could then not start.
    Db::Stmt version(*db_, "PRAGMA user_version");
    if (version.step()) schema = version.columnInteger(0);
  }
  if (schema < kSchemaVersion) {
    Db::Transaction create(*db_);
    // Read again under the write lock: another process may have made or upgraded it meanwhile.
    {
      Db::Stmt version(*db_, "PRAGMA user_version");
      schema = version.step() ? version.columnInteger(0) : 0;
    }
    if (schema == 0) db_->exec(kSchema);
    if (schema == 1) db_->exec(kUpgradeFromVersion1);
    create.commit();
  }
  db_->use.identify(db_->opened);
}

NamedProfile::~NamedProfile() = default;

struct NamedProfile::Value {
  ValueKind kind = ValueKind::kText;
  std::string bytes;
  long long number = 0;
};

void NamedProfile::setDefaultApplication(const char* application) {
  if (!application) throw located(ProfileError("no application name given"));
  defaultApplication_ = application;
  hasDefault_ = true;
}

std::string NamedProfile::applicationOrDefault(const char* application) const {
  if (application) return application;
  if (!hasDefault_)
    throw located(ProfileError("settings store \"" + name_ + "\": no default application set"));
  return defaultApplication_;
}

namespace {

std::string keyText(const char* key) {
  if (!key) throw located(ProfileError("no key name given"));
  return key;
}

}  // namespace

NamedProfile::ChangeStamp NamedProfile::changeStamp() const {
  db_->requireOwnConnection();
  // The version counts the commits of other connections, the total the rows this one changed.
  if (db_->dataVersion == nullptr && sqlite3_prepare_v2(db_->handle, "PRAGMA data_version", -1,
                                                        &db_->dataVersion, nullptr) != SQLITE_OK)
    db_->fail("cannot prepare a statement");
  const int rc = sqlite3_step(db_->dataVersion);
  ChangeStamp stamp;
  stamp.connection = db_->opened.connection;
  stamp.others = static_cast<std::uint64_t>(sqlite3_column_int64(db_->dataVersion, 0));
  stamp.own = static_cast<std::uint64_t>(sqlite3_total_changes64(db_->handle));
  sqlite3_reset(db_->dataVersion);
  if (rc != SQLITE_ROW) db_->fail("cannot read the data version");
  return stamp;
}

bool NamedProfile::containsApplication(const char* application) const {
  return db_->applicationId(applicationOrDefault(application)) != 0;
}

bool NamedProfile::containsKey(const char* key, const char* application) const {
  const std::string app = applicationOrDefault(application);
  const std::string name = keyText(key);
  const long long appId = db_->applicationId(app);
  return appId != 0 && db_->entryId(appId, app, name) != 0;
}

NamedProfile::Value NamedProfile::readValue(const char* key, const char* application) const {
  const std::string app = applicationOrDefault(application);
  const std::string name = keyText(key);
  const long long appId = db_->applicationId(app);
  Db::Stmt find(*db_, "SELECT kind, value FROM entries WHERE id = ?1");
  find.integer(1, appId != 0 ? db_->entryId(appId, app, name) : 0);
  if (!find.step())
    throw located(ProfileError("settings store \"" + name_ + "\": no key \"" + name +
                               "\" in application \"" + app + "\""));
  Value value;
  value.kind = static_cast<ValueKind>(find.columnInteger(0));
  if (value.kind == ValueKind::kInteger)
    value.number = find.columnInteger(1);
  else
    value.bytes = find.columnBytes(1);
  return value;
}

std::string NamedProfile::textWithKey(const char* key, const char* application) const {
  Value value = readValue(key, application);
  return value.kind == ValueKind::kInteger ? std::to_string(value.number) : value.bytes;
}

long long NamedProfile::integerWithKey(const char* key, const char* application) const {
  Value value = readValue(key, application);
  if (value.kind == ValueKind::kInteger) return value.number;
  const std::string& text = value.bytes;
  const char* first = text.data();
  const char* last = first + text.size();
  if (first != last && *first == '+') ++first;
  long long number = 0;
  auto [end, ec] = std::from_chars(first, last, number);
  if (ec != std::errc() || end != last || first == last)
    throw located(ProfileError("settings store \"" + name_ + "\": the value of key \"" +
                               std::string(key) + "\" is not a whole number"));
  return number;
}

NamedProfile::ValueKind NamedProfile::kindOfKey(const char* key, const char* application) const {
  return readValue(key, application).kind;
}

void NamedProfile::setValue(const char* key, ValueKind kind, const std::string& bytes,
                            long long number, const char* application) {
  const std::string app = applicationOrDefault(application);
  const std::string name = keyText(key);
  Db::Transaction write(*db_);
  long long appId = db_->applicationId(app);
  if (appId == 0) {
    Db::Stmt addApplication(*db_, "INSERT INTO applications(name) VALUES(?1)");
    addApplication.text(1, app).step();
    appId = sqlite3_last_insert_rowid(db_->handle);
  }
  // An existing key keeps its row: its place in the order and its spelling.
  const long long entry = db_->entryId(appId, app, name);
  Db::Stmt put(*db_, entry != 0 ? "UPDATE entries SET kind = ?3, value = ?4 WHERE id = ?5"
                                : "INSERT INTO entries(application, name, kind, value) "
                                  "VALUES(?1, ?2, ?3, ?4)");
  if (entry != 0)
    put.integer(5, entry);
  else
    put.integer(1, appId).text(2, name);
  put.integer(3, static_cast<long long>(kind));
  if (kind == ValueKind::kInteger)
    put.integer(4, number);
  else
    put.blob(4, bytes);
  put.step();
  write.commit();
}

void NamedProfile::writeAll(const std::function<void()>& writes) {
  if (db_->inWriteAll) {
    writes();
    return;
  }
  Db::Transaction all(*db_);
  db_->inWriteAll = true;
  try {
    writes();
  } catch (...) {
    db_->inWriteAll = false;
    throw;
  }
  db_->inWriteAll = false;
  all.commit();
}

void NamedProfile::setText(const char* key, const std::string& value, const char* application) {
  setValue(key, ValueKind::kText, value, 0, application);
}

void NamedProfile::setInteger(const char* key, long long value, const char* application) {
  setValue(key, ValueKind::kInteger, {}, value, application);
}

void NamedProfile::setBinary(const char* key, const std::string& bytes, const char* application) {
  setValue(key, ValueKind::kBinary, bytes, 0, application);
}

void NamedProfile::removeKey(const char* key, const char* application) {
  const std::string app = applicationOrDefault(application);
  const std::string name = keyText(key);
  Db::Transaction write(*db_);
  const long long appId = db_->applicationId(app);
  Db::Stmt remove(*db_, "DELETE FROM entries WHERE id = ?1");
  remove.integer(1, appId != 0 ? db_->entryId(appId, app, name) : 0).step();
  if (sqlite3_changes(db_->handle) == 0)
    throw located(ProfileError("settings store \"" + name_ + "\": no key \"" + name +
                               "\" in application \"" + app + "\" to remove"));
  write.commit();
}

void NamedProfile::removeApplication(const char* application) {
  const std::string app = applicationOrDefault(application);
  Db::Transaction write(*db_);
  const long long appId = db_->applicationId(app);
  if (appId == 0)
    throw located(
        ProfileError("settings store \"" + name_ + "\": no application \"" + app + "\" to remove"));
  Db::Stmt keys(*db_, "DELETE FROM entries WHERE application = ?1");
  keys.integer(1, appId).step();
  Db::Stmt remove(*db_, "DELETE FROM applications WHERE id = ?1");
  remove.integer(1, appId).step();
  write.commit();
}

std::vector<std::string> NamedProfile::keyNames(const char* application) const {
  Db::Stmt list(*db_, "SELECT name FROM entries WHERE application = ?1 ORDER BY id");
  list.integer(1, db_->applicationId(applicationOrDefault(application)));
  std::vector<std::string> names;
  while (list.step()) names.push_back(list.columnBytes(0));
  return names;
}

std::vector<std::string> NamedProfile::applicationNames() const {
  Db::Stmt list(*db_, "SELECT name FROM applications ORDER BY id");
  std::vector<std::string> names;
  while (list.step()) names.push_back(list.columnBytes(0));
  return names;
}

std::string NamedProfile::keyName(const char* key, const char* application) const {
  const std::string app = applicationOrDefault(application);
  const std::string name = keyText(key);
  const long long appId = db_->applicationId(app);
  Db::Stmt find(*db_, "SELECT name FROM entries WHERE id = ?1");
  find.integer(1, appId != 0 ? db_->entryId(appId, app, name) : 0);
  if (!find.step())
    throw located(ProfileError("settings store \"" + name_ + "\": no key \"" + name +
                               "\" in application \"" + app + "\""));
  return find.columnBytes(0);
}

std::string NamedProfile::applicationName(const char* application) const {
  const std::string app = applicationOrDefault(application);
  Db::Stmt find(*db_, "SELECT name FROM applications WHERE id = ?1");
  find.integer(1, db_->applicationId(app));
  if (!find.step())
    throw located(ProfileError("settings store \"" + name_ + "\": no application \"" + app + "\""));
  return find.columnBytes(0);
}

bool ProfileCursor::setToFirst() {
  names_ = readNames();
  position_ = 0;
  return isValid();
}

bool ProfileCursor::setToNext() {
  if (position_ < names_.size()) ++position_;
  return isValid();
}

const std::string& ProfileCursor::name() const {
  if (!isValid()) throw located(ProfileError("the cursor is not on a name"));
  return names_[position_];
}

KeyCursor::KeyCursor(const NamedProfile& profile, const char* application)
    : ProfileCursor(profile), application_(profile.applicationOrDefault(application)) {}

std::vector<std::string> KeyCursor::readNames() const {
  return profile_.keyNames(application_.c_str());
}

std::vector<std::string> ApplicationCursor::readNames() const {
  return profile_.applicationNames();
}

}  // namespace merl
