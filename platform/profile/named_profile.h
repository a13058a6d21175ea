#pragma once
// The named settings store: a profile (named like a path) holds applications, an application
// holds keys, a key holds a text, integer or binary value.
//
// Each profile name is one SQLite database in merl::settingsDir() (write-ahead log, busy timeout,
// every write one transaction), so processes and threads that open the same profile at once
// lose nothing. Profile, application and key names are opaque text, compared without regard to
// ASCII case and stored as first written ("File Settings" and "File settings" are one profile;
// a look-up of "rpgle" finds the key "RPGLE" and reports it so), except names that hold a local
// path: an application with a '/' in it (a file's path, an autosave entry's directory) and its
// keys, and a key with a '/', compare exactly, as Linux file names do ("/src/a.rpg" and
// "/src/A.rpg" are two applications). Keys and applications keep the
// order in which they were first added; replacing a value keeps its place. Text and binary
// values are byte strings and may hold zero bytes.
//
// Every failure (a missing application or key where one is required, an unusable database, an
// integer read of a value that is not a number) is thrown as ProfileError. An object is meant
// for one thread; open one per use.
//
// A process opens each store once: the connection of an object that ends serves the next object
// of the same store (kept_connections.h); objects alive at once each have their own. No
// connection crosses a fork: an object alive in another thread holds fork() up until it ends
// (kept_connections.h), so keep an object no longer than its use.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/i_exception.h"

namespace merl {

// Every failure of the settings store.
MERL_DECLARE_EXCEPTION(ProfileError, IException);

class NamedProfile;

// Walks a snapshot of names (the keys of one application or the applications of a profile), in
// store order, taken when the cursor is set to its first element.
class ProfileCursor {
 public:
  virtual ~ProfileCursor() = default;
  // Reads the names afresh; false when there are none.
  bool setToFirst();
  // Advances; false when it moved past the last name.
  bool setToNext();
  bool isValid() const { return position_ < names_.size(); }
  // The name under the cursor; throws ProfileError when the cursor is not valid.
  const std::string& name() const;

 protected:
  explicit ProfileCursor(const NamedProfile& profile) : profile_(profile) {}
  virtual std::vector<std::string> readNames() const = 0;
  const NamedProfile& profile_;

 private:
  std::vector<std::string> names_;
  std::size_t position_ = 0;
};

// The keys of one application (null: the profile's default application at construction).
class KeyCursor : public ProfileCursor {
 public:
  explicit KeyCursor(const NamedProfile& profile, const char* application = nullptr);

 private:
  std::vector<std::string> readNames() const override;
  std::string application_;
};

// The applications of the profile.
class ApplicationCursor : public ProfileCursor {
 public:
  explicit ApplicationCursor(const NamedProfile& profile) : ProfileCursor(profile) {}

 private:
  std::vector<std::string> readNames() const override;
};

class NamedProfile {
 public:
  enum class ValueKind { kText = 0, kInteger = 1, kBinary = 2 };

  // Opens (creating when needed) the store of that profile name. Throws ProfileError.
  explicit NamedProfile(const std::string& profileName);
  virtual ~NamedProfile();
  NamedProfile(const NamedProfile&) = delete;
  NamedProfile& operator=(const NamedProfile&) = delete;

  const std::string& profileName() const { return name_; }
  // The database file that holds this profile.
  static std::filesystem::path databaseFile(const std::string& profileName);

  // Wherever an operation takes an application, null means the default application set last on
  // this object; null with no default set is a ProfileError.
  void setDefaultApplication(const char* application);
  const std::string& defaultApplication() const { return defaultApplication_; }
  // The application itself, or the default when it is null.
  std::string applicationOrDefault(const char* application) const;

  // Where the store stands, as this object's connection sees it. A stamp equals one taken
  // earlier in this process, by this object or another of the same store, only when the store
  // has not changed since, through any object (of any thread or process): a reader that keeps
  // what it read can tell whether to read again. Stamps of two connections never compare equal.
  // Throws ProfileError.
  struct ChangeStamp {
    std::uint64_t connection = 0;  // the connection's number in the process
    std::uint64_t others = 0;      // the commits of other connections it has seen
    std::uint64_t own = 0;         // the rows it has changed itself
    bool operator==(const ChangeStamp&) const = default;
  };
  ChangeStamp changeStamp() const;

  bool containsApplication(const char* application) const;
  bool containsKey(const char* key, const char* application = nullptr) const;

  // Values. A missing key or application is a ProfileError. Text of an integer value is its
  // decimal form; the integer of a text value is its number, and text that is no whole number
  // is a ProfileError.
  std::string textWithKey(const char* key, const char* application = nullptr) const;
  long long integerWithKey(const char* key, const char* application = nullptr) const;
  ValueKind kindOfKey(const char* key, const char* application = nullptr) const;

  // Add or replace; the application is created when missing. A replaced key keeps its place
  // and its stored spelling.
  void setText(const char* key, const std::string& value, const char* application = nullptr);
  void setInteger(const char* key, long long value, const char* application = nullptr);
  void setBinary(const char* key, const std::string& bytes, const char* application = nullptr);

  // Runs `writes` (calls on this object) as one transaction: when it returns, every change it
  // made is stored at once; when it throws, none is, and the exception passes on. Many writes
  // go much faster so, since each write on its own is a transaction that waits for the disk.
  // Another object of the same profile cannot write until it ends.
  void writeAll(const std::function<void()>& writes);

  // Removal of a key or application that does not exist is a ProfileError. Removing the last
  // key leaves the (empty) application in place.
  void removeKey(const char* key, const char* application = nullptr);
  void removeApplication(const char* application);

  // Names in store order, as stored.
  std::vector<std::string> keyNames(const char* application = nullptr) const;
  std::vector<std::string> applicationNames() const;
  // The stored spelling of a key, or of an application; ProfileError when missing.
  std::string keyName(const char* key, const char* application = nullptr) const;
  std::string applicationName(const char* application) const;

 private:
  struct Db;
  struct Value;
  Value readValue(const char* key, const char* application) const;
  void setValue(const char* key, ValueKind kind, const std::string& bytes, long long number,
                const char* application);
  std::string name_;
  std::string defaultApplication_;
  bool hasDefault_ = false;
  std::unique_ptr<Db> db_;
};

}  // namespace merl
