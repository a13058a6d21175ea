#pragma once
// The keeper of the RST alias files a process uses.
//
// It holds one DdmRstFile per RST file name, reads a file the first time it is named, and answers
// the alias questions of the library from it. Every operation takes the RST file name first. A
// name whose last component has no "." gets ".RST" appended; the file is opened by that name as
// given (see DdmRstFile::locateInputFile), and it is held under a key whose last component is
// upper-cased, so that "orders", "Orders" and "ORDERS.RST" in one directory name the same file.
//
// A file is read when an operation first names it; afterwards only loadRstFile re-reads it, and
// only when it has changed. A file that could not be read (missing) is not held, so the next
// operation naming it tries again; a held file stays held.
//
// All members may be called from several threads: one lock serialises them.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "runtime/host/api/wvcc_types.h"
#include "runtime/host/definitions/ddm_rst_file.h"

class GWQCWVC9_API AliasManager {
 public:
  AliasManager();

  // Appends ".RST" when the name's last component holds no ".".
  static void prepareRstFileName(std::string& name);

  // Reads the file when it is not held yet, or when it has changed since it was read. Throws
  // WvccRstFileNotFound (186) when it is missing; a file not yet held is then not added.
  void loadRstFile(std::string rstFile);
  // Writes a held file (DdmRstFile::save); a file that is not held is left alone.
  void saveRstFile(std::string rstFile);

  // The following load the file when it is not held (throwing as loadRstFile does); a held file
  // is not re-read.
  std::vector<AmServElem> requestSetofAmSEntries(std::string rstFile);
  std::vector<AmFileElem> requestSetofAmFEntries(std::string rstFile);
  std::vector<AmDataElem> requestSetofAmDEntries(std::string rstFile);
  std::vector<AmProgElem> requestSetofAmPEntries(std::string rstFile);
  std::vector<AmUserElem> requestSetofAmUEntries(std::string rstFile);
  AmCCtlElem requestAmCEntry(std::string rstFile);
  AmNlssElem requestAmNlssEntry(std::string rstFile);

  // Replace the held file's entries in memory; saveRstFile writes them.
  void resetSetofAmSEntries(std::string rstFile, const std::vector<AmServElem>& entries);
  void resetSetofAmFEntries(std::string rstFile, const std::vector<AmFileElem>& entries);
  void resetSetofAmDEntries(std::string rstFile, const std::vector<AmDataElem>& entries);
  void resetSetofAmPEntries(std::string rstFile, const std::vector<AmProgElem>& entries);
  void resetSetofAmUEntries(std::string rstFile, const std::vector<AmUserElem>& entries);
  void resetAmCEntry(std::string rstFile, const AmCCtlElem& entry);
  void resetAmNlssEntry(std::string rstFile, const AmNlssElem& entry);

  // The look-ups of DdmRstFile, with its rules (default server, "*CLIENT",
  // WvccNoDefaultServer 122). The results are set only when the look-up succeeds.
  void requestRemLoc(std::string rstFile, const std::string& serverAlias,
                     std::string& remoteLocation);
  void requestRfnRloc(std::string rstFile, const std::string& fileAlias,
                      std::string& remoteFileName, std::string& remoteLocation);
  void requestRdnRloc(std::string rstFile, const std::string& dataAreaAlias,
                      std::string& remoteDataAreaName, std::string& remoteLocation);
  void requestRpnRloc(std::string rstFile, const std::string& programAlias,
                      std::string& remoteProgramName, std::string& remoteLocation);
  void requestRunRloc(std::string rstFile, const std::string& userSpaceAlias,
                      std::string& remoteUserSpaceName, std::string& remoteLocation);
  void requestCommitControlInfo(std::string rstFile, std::string& remoteLocation,
                                std::string& lockLevel);
  void requestNlssTableInfo(std::string rstFile, std::string& remoteLocation);

  // The status word (always 0).
  std::int32_t operator!() const { return status_; }
  operator void*() { return reinterpret_cast<void*>(static_cast<std::intptr_t>(status_)); }
  operator const void*() const {
    return reinterpret_cast<const void*>(static_cast<std::intptr_t>(status_));
  }

 private:
  // The key of a prepared name: its last component upper-cased.
  static std::string keyOf(const std::string& preparedName);
  // Prepares the name, reads the file when it is not held and returns the held file. The
  // caller holds lock_.
  DdmRstFile& held(std::string& rstFile);
  // Runs `use` on the held file under the lock.
  template <class Use>
  auto withFile(std::string rstFile, Use&& use);

  std::mutex lock_;                          // guards files_
  std::map<std::string, DdmRstFile> files_;  // by key
  std::int32_t status_ = 0;
};
