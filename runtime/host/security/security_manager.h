#pragma once
// The security manager: user ids and passwords for host connections.
//
// It reads the logon file $MERL_HOME/NVKCOM/GWQCSEC.TXT, a keyword definition file of one entry
// per remote location:
//
//     DEFINE_USER  REMOTE_USER_NAME(JOE)
//                  REMOTE_LOGON_PASSWORD(<password scrambled by VDEScramble>)
//                  REMOTE_LOCATION_NAME(SYS1)
//                  TEXT(Order host)
//
// and answers requests for credentials from the last ones given, from its entries, or by asking
// the user through the logon prompt (platform/ui/logon_prompt.h). The entries as read are kept
// twice: the working entries answer every look-up and also take the prompted credentials and
// those given by setUserPwd; the saved entries are what save() writes, and change only through
// resetSetofEntries.
//
// The last credentials supplied (tempUid, tempPwd and the location they are for, rmtLoc) are
// shared by all instances of the process. All members are safe to call from several threads; a
// prompt is shown by one thread at a time, and only requests that must prompt wait for it.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "runtime/host/api/wvcc_types.h"
#include "runtime/host/definitions/entry_file_servers.h"
#include "runtime/host/security/sm_element.h"

class GWQCWVC9_API SecurityManager : public EntryFileServers {
 public:
  // Reads the logon file. File problems are logged, never thrown; they leave the entries empty
  // or partial (and the status word 1 when reading failed). A missing file is no problem.
  SecurityManager();
  ~SecurityManager() override;

  // The logon file's path.
  std::string locateInputFile() override;

  // The user id of the location's working entry, or "0" when there is none.
  std::string getUsrId(std::string location);

  // Credentials for a sign-on to `location`: the last ones supplied when they are for this
  // location; else the working entry's; else (or when the entry has no password) what the user
  // enters at the prompt. Throws DdmSmgrLogonCancel (129) when the user cancels.
  void RequestUidPwd(std::string location, std::string& userId, std::string& password);
  // Credentials after the host refused the previous ones: the location's working entry is
  // dropped and the user is asked again with `userId` (the refused one) filled in. Throws
  // DdmSmgrLogonCancel (129) when the user cancels.
  void retryRequestUidPwd(std::string location, std::string& userId, std::string& password);

  // Adds a working entry for the location, or replaces the user id and password of the existing
  // one (its text is kept). The file is not written.
  void setUserPwd(std::string location, std::string userId, std::string password);

  // A copy of the saved entries; replacing them; writing them to the logon file.
  std::vector<SMelement> requestSetofEntries();
  void resetSetofEntries(std::vector<SMelement>& entries);
  // Writes the saved entries to the logon file, replacing it whole (mode 0600) so that a crash
  // leaves the old file intact. A password that would not read back is left out (the user is
  // asked for it at the next logon). A failure is logged. A logon file that was present but could
  // not be read completely is not overwritten.
  void save();
  void saveLogonFile();

  // The first 10 characters of the text with each printable character (0x20-0x7E) replaced by
  // its substitute; ' ', '(', ')' and '/' stay as they are, so that a scrambled password keeps
  // the syntax of the logon file. VDEDescramble undoes VDEScramble.
  static std::string VDEScramble(const char* text);
  static std::string VDEDescramble(const char* text);

  // The last credentials supplied and the location they are for (copies).
  static std::string tempUid();
  static std::string tempPwd();
  static std::string rmtLoc();
  static void setTempUid(const std::string& userId);
  static void setTempPwd(const std::string& password);
  // All three at once: a password is never recorded under another location.
  static void setTempLogon(const std::string& userId, const std::string& password,
                           const std::string& location);
  // The last user id and password supplied, when they were supplied for `location`; read
  // together, so that a logon to another location meanwhile cannot mix in its values.
  struct TempLogon {
    std::string userId;
    std::string password;
  };
  static std::optional<TempLogon> tempLogonFor(const std::string& location);

  // The status word: 1 when reading the logon file failed, else 0.
  std::int32_t operator!() const { return status_; }
  operator void*() { return reinterpret_cast<void*>(static_cast<std::intptr_t>(status_)); }
  operator const void*() const {
    return reinterpret_cast<const void*>(static_cast<std::intptr_t>(status_));
  }

 private:
  std::vector<SMelement>::iterator findWorking(const std::string& location);
  // The credentials that need no prompt: the last ones supplied when they are for the location
  // (those for another are forgotten), else the working entry's when it has a password. False
  // when the user must be asked; `entry` is then the location's working entry, if any.
  bool answerWithoutPrompt(const std::string& location, std::string& userId, std::string& password,
                           std::optional<SMelement>& entry);
  void storeWorking(const SMelement& entry);

  mutable std::mutex lock_;  // guards working_, saved_
  std::vector<SMelement> working_;
  std::vector<SMelement> saved_;
  std::int32_t status_ = 0;
  bool readIncomplete_ = false;  // the file was present but could not be read whole
};

namespace wvcc {

// The logon file's path.
std::string logonFilePath();

// Replaces the user id and password of the logon file's entry for `location` (its text is kept),
// or adds an entry for it. The file is read and written under its lock, so that entries saved
// meanwhile by other threads and processes are kept. A failure is logged.
void saveLogonEntry(const std::string& location, const std::string& userId,
                    const std::string& password);

}  // namespace wvcc
