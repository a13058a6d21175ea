#pragma once
// One RST alias file in memory.
//
// An RST file names the host servers a client application uses (an alias, the server's remote
// location name and its network protocol) and gives aliases to host files, data areas, programs
// and user spaces on those servers; it may also hold one commitment-control and one NLSS-table
// setting:
//
//     DEFINE_SERVER  SERVER_ALIAS_NAME(SRV1)
//                    REMOTE_LOCATION_NAME(SYS1)
//                    NETWORK_PROTOCOL(*TCP)
//                    TEXT(Order host)
//
//     DEFINE_FILE  FILE_ALIAS_NAME(ORDERS)
//                  REMOTE_FILE_NAME(ORDLIB/ORDERS)
//                  SERVER_ALIAS_NAME(SRV1)
//                  TEXT()
//
// The reader (load) takes the entries into sequences in file order, the first definition of an
// alias winning, and records each server's protocol in the server protocol table; the first valid
// server entry is the default server. The writer (save) replaces the file whole and refreshes
// the copies of it that already exist (see save). Look-ups by alias are exact (case-sensitive).
//
// An object is used by one thread at a time (AliasManager serialises its own).

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/host/api/wvcc_types.h"
#include "runtime/host/definitions/am_elements.h"
#include "runtime/host/definitions/definition_file_save.h"
#include "runtime/host/definitions/entry_file_servers.h"

class GWQCWVC9_API DdmRstFile : public EntryFileServers {
 public:
  // Nothing is read; the file's path is located now (locateInputFile).
  explicit DdmRstFile(std::string rstFileName);
  DdmRstFile(const DdmRstFile&) = default;
  DdmRstFile& operator=(const DdmRstFile&) = default;
  ~DdmRstFile() override;

  // By RST file name.
  bool operator==(const DdmRstFile& other) const { return rstFileName_ == other.rstFileName_; }
  bool operator<(const DdmRstFile& other) const { return rstFileName_ < other.rstFileName_; }

  // The current directory followed by "/"; empty when it cannot be told (messages 108, 114).
  static std::string getExePath();

  // The RST file's path. A name holding '/' (or a ':' or '\' of the drive and network forms)
  // is a path as it stands; any other name is searched for in the current directory and then in
  // the directories of PATH. Where the name does not exist in a directory, a file whose name
  // differs from it only in case is taken (the alphabetically first of several). A name found
  // nowhere gives getExePath() followed by the name.
  std::string locateInputFile() override;

  // 1 when the file's modification time (in nanoseconds), size and identity are those recorded
  // by the last updateRstFileStatus, else 0.
  // Throws WvccRstFileNotFound (186) when the file is missing.
  int isRstFileUnchanged();
  // Records the file's status. Throws WvccRstFileNotFound (186) when the file is missing.
  void updateRstFileStatus();

  // Reads the file when it has changed since it was last read (always the first time).
  // Throws WvccRstFileNotFound (186) when the file is missing.
  void loadDataFromFile();
  // Reads the file, replacing the sequences. The commitment-control and NLSS-table entries are
  // kept when the file no longer defines them. Throws WvccRstFileNotFound (186) when the file is
  // missing. Problems in the file are logged; an unreadable file sets the status word to 1.
  void load();

  // Writes the entries to the file, which must exist (else WvccRstFileNotFound, 186). The file
  // is replaced whole, keeping its permission bits, so that a crash leaves the old one intact;
  // values that would not read back are written empty (message 231). When LMRGDIR is set, each
  // of these that already exists is then replaced by the same content: <dir>/RT_WIN32/<name>,
  // <dir>/RT_JAVA/<name>, $LMRGDIR/TEST/<name> and <shared test directory>/<name>. A file or
  // copy that cannot be written is logged (message 230); a file whose last read was incomplete
  // is not overwritten (message 233).
  void saveDataToFile();
  void save();

  // Copies of the entries.
  std::vector<AmServElem> requestSetofAmSEntries() const { return servers_; }
  std::vector<AmFileElem> requestSetofAmFEntries() const { return files_; }
  std::vector<AmDataElem> requestSetofAmDEntries() const { return dataAreas_; }
  std::vector<AmProgElem> requestSetofAmPEntries() const { return programs_; }
  std::vector<AmUserElem> requestSetofAmUEntries() const { return userSpaces_; }
  AmCCtlElem requestAmCEntry() const { return commitmentControl_; }
  AmNlssElem requestAmNlssEntry() const { return nlssTable_; }

  // Replace the entries in memory, unchecked; save() writes them.
  void resetSetofAmSEntries(const std::vector<AmServElem>& entries) { servers_ = entries; }
  void resetSetofAmFEntries(const std::vector<AmFileElem>& entries) { files_ = entries; }
  void resetSetofAmDEntries(const std::vector<AmDataElem>& entries) { dataAreas_ = entries; }
  void resetSetofAmPEntries(const std::vector<AmProgElem>& entries) { programs_ = entries; }
  void resetSetofAmUEntries(const std::vector<AmUserElem>& entries) { userSpaces_ = entries; }
  void resetAmCEntry(const AmCCtlElem& entry) { commitmentControl_ = entry; }
  void resetAmNlssEntry(const AmNlssElem& entry) { nlssTable_ = entry; }

  // The remote location of a server alias; an unknown or empty alias gives the default server's.
  // Throws WvccNoDefaultServer (122) when there is none.
  void requestRemLoc(std::string serverAlias, std::string& remoteLocation);
  // The remote name and location of a file, data-area, program or user-space alias. An unknown
  // alias stands for itself on the default server. A file whose server alias is "*CLIENT" is on
  // "*CLIENT"; otherwise the entry's server alias is resolved by requestRemLoc. Throws
  // WvccNoDefaultServer (122) where a default server is needed and there is none.
  void requestRfnRloc(std::string fileAlias, std::string& remoteFileName,
                      std::string& remoteLocation);
  void requestRdnRloc(std::string dataAreaAlias, std::string& remoteDataAreaName,
                      std::string& remoteLocation);
  void requestRpnRloc(std::string programAlias, std::string& remoteProgramName,
                      std::string& remoteLocation);
  void requestRunRloc(std::string userSpaceAlias, std::string& remoteUserSpaceName,
                      std::string& remoteLocation);
  // The remote location of the commitment-control entry's server and its lock level; both
  // empty when the file has no valid entry.
  void requestCommitControlInfo(std::string& remoteLocation, std::string& lockLevel);
  // The remote location of the NLSS-table entry's server; empty when there is no valid entry.
  void requestNlssTableInfo(std::string& remoteLocation);

  // The status word: 1 once a read of the file has failed, for the life of the object.
  std::int32_t status() const { return status_; }

 private:
  template <class Elem>
  void resolve(const std::vector<Elem>& entries, const std::string& alias, bool clientAllowed,
               std::string& remoteName, std::string& remoteLocation);
  // The file's status; throws WvccRstFileNotFound (186) when it is missing.
  wvcc::FileStamp existingFileStatus() const;
  // The default server's remote location; throws WvccNoDefaultServer (122) when there is none.
  std::string defaultRemoteLocation() const;
  // Reads the entries; false when reading had to stop.
  bool readEntries();
  std::string composeText() const;
  void refreshCopies(const std::string& text) const;

  std::vector<AmServElem> servers_;
  std::vector<AmFileElem> files_;
  std::vector<AmDataElem> dataAreas_;
  std::vector<AmProgElem> programs_;
  std::vector<AmUserElem> userSpaces_;
  AmCCtlElem commitmentControl_;
  AmNlssElem nlssTable_;
  std::int32_t status_ = 0;
  bool hasDefault_ = false;
  std::string defaultRemoteLocation_;
  std::string rstFileName_;
  std::string fullPath_;
  wvcc::FileStamp fileStatus_;  // of the last updateRstFileStatus; none at construction
  bool lastReadIncomplete_ = false;
};
