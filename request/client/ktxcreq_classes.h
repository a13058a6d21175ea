/* The C++ part: the current library, the threaded wrapper classes of client programs, the
   library-list window and the kind of a configured server. One area of the client header
   request/ktxcreq.h. */
#ifndef MERL_KTXCREQ_CLASSES_H
#define MERL_KTXCREQ_CLASSES_H

#include "request/client/ktxcreq_common.h"
#include "request/client/ktxcreq_projects.h"

#ifdef __cplusplus
#include <string>

#include "request/services/host_commands/cmd_window_server.h"

/* The user's current library on the server of adecb->server: refresh 0 gives the one kept in the
   server's logon block (empty when none is known); otherwise the host is asked again (after
   signon) and the answer kept. 0; 133 no active entry, no sign-on yet, or a refused sign-on. A
   user without a current library gets an empty name. */
KTXCREQ_API uint16_t GetCurLib(ADECB* adecb, std::string& library, int refresh);

namespace merl::ui {
class Window;
class ComboBox;
}

/* ---- Threaded wrapper classes ----

   For client programs: each operation that runs a request runs it on a thread of its own, waits
   for it and keeps its code (getrc). A thread that cannot be started leaves 13 and sends nothing.
   Objects that hold a stream close it (on a thread) when they go; a second list on one HSRVFile
   or HSRVPart closes the stream of the first before it opens the new one. All but HSRVExecute
   call the classic Ade functions. `stamp` arguments are MemberStamp areas. */

/* Compiles at once (AdeBlockOpenCompile with these arguments). */
class KTXCREQ_API HSRVBldPgm {
 public:
  HSRVBldPgm(char* server, char* command, char* member, unsigned long options, long* value,
             int* indicator, int* logged, char* info);
  ~HSRVBldPgm();
  HSRVBldPgm(const HSRVBldPgm&) = delete;
  HSRVBldPgm& operator=(const HSRVBldPgm&) = delete;
  long getrc();

 private:
  long rc;
  ADECB* handle;
};

/* Runs a host command at once (VDEExecute with these arguments). */
class KTXCREQ_API HSRVExecute {
 public:
  HSRVExecute(char* server, char* command, char* second, unsigned long flags, long* value,
              int* indicator, int* logged);
  ~HSRVExecute();
  long getrc();

 private:
  long rc;
};

/* Opens a stream at once (AdeOpen); open() only marks it opened and gives the open's code. read
   and write before open give 133 and send nothing. */
class KTXCREQ_API HSRVReadWrite {
 public:
  HSRVReadWrite(char* server, char opcode, unsigned long flags, void* data);
  ~HSRVReadWrite();
  HSRVReadWrite(const HSRVReadWrite&) = delete;
  HSRVReadWrite& operator=(const HSRVReadWrite&) = delete;
  long open();
  long read(char* buffer, unsigned short length, unsigned short* outLength);
  long write(char* buffer, unsigned short length, unsigned short* outLength);
  long getrc();

 private:
  int opened;
  long rc;
  ADECB* handle;
};

/* Member lists (AdeOpenList, AdeOpenList2) read with read (AdeRead), and whole-member transfers
   (AdeGetFile, AdePutFile). */
class KTXCREQ_API HSRVFile {
 public:
  HSRVFile();
  ~HSRVFile();
  HSRVFile(const HSRVFile&) = delete;
  HSRVFile& operator=(const HSRVFile&) = delete;
  long list(char* server, char* selection, unsigned long options);
  long list(char* server, ADELIBIN* in);
  long read(char* buffer, unsigned short length, unsigned short* outLength);
  long get(char* server, char* member, char* localFile, unsigned long options, char* stamp);
  long put(char* server, char* localFile, char* member, unsigned long options, char* stamp);
  long getrc();

 private:
  long rc;
  ADECB* handle;
};

/* Project-manager lists (AdeOpenList, AdeOpenList2) and parts: get (AdeLibGetPart), put
   (AdeLibCheckInPart, run on the caller's thread). */
class KTXCREQ_API HSRVPart {
 public:
  HSRVPart();
  ~HSRVPart();
  HSRVPart(const HSRVPart&) = delete;
  HSRVPart& operator=(const HSRVPart&) = delete;
  long list(char* server, char* selection, unsigned long options);
  long list(char* server, ADELIBIN* in);
  long get(char* server, unsigned long flags, char* serverType, char* partText, char* out);
  long put(char* a, char* b, char* c, char* d);
  long getrc();

 private:
  long rc;
  ADECB* handle;
};

/* The active servers as a list of blank-separated names (AdeAlias of all servers), read once
   when made and again by refresh: the workstation's "LOCAL" with includeLocal; each name with
   pjmOnly 0; each name followed by "/PJM" with pjmEntries. Runs no thread. */
class KTXCREQ_API HSRVServers {
 public:
  HSRVServers(const int includeLocal, const int dropDownMarkers, const int pjmEntries,
              const int pjmOnly);
  /* The number of entries of AdeAlias's answer. */
  int refresh();
  /* The list; with marked each word as "<word> ". */
  std::string getAll(const int marked);
  /* The first server after the workstation at the latest refresh that had one. */
  std::string getFirst();
  /* 1 for "LOCAL" and for a word of the list (case-sensitive), else 0. */
  int isActive(const std::string& name);
  /* Adds "<>" (dropDownMarkers, pjmOnly 0), "</PJM>" (dropDownMarkers and pjmEntries) and
     "<word>" for each word; the number of words. */
  int loadDropDown(merl::ui::ComboBox* box);
  /* The number of words of the list. */
  int count();

 private:
  std::string list;
  std::string first;
  int includeLocal;
  int dropDownMarkers;
  int pjmEntries;
  int pjmOnly;
};

/* Opens the library-list window over `owner` (may be null), on the GUI thread of the back end in
   use, and returns once it closes; with a server name (may be null) that server is shown,
   its wanted list applied and loaded, before the user acts. Without a display the window closes
   at once. 0. */
extern "C" KTXCREQ_API int VDELibl(const char* server, merl::ui::Window* owner);

/* The kind of the configured server `name` (taken up to its first '/'): "*TCP" when the host-API
   library lists it among the TCP/IP servers, "*SNA" among the APPC ones, else "*MERL". */
KTXCREQ_API std::string WhichServer(const std::string& name);
#endif

#endif
