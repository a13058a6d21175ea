#pragma once
// The record requests and commitment control of one signed-on DDM job, in the record dialect of
// common/ddm_record_dialect.h: its open files by declared name, each with its cursor, blocking
// and the record it holds locked, and whether the job runs under commitment control.
//
// - Open (0xD011) finds the file of the UFCB (a library, or the job's library list) and answers
//   with the open feedback (0xD404); a file opened after commitment control started is under it.
// - Reads (get 0xD00C, by record number 0xD00D, by key 0xD00E) answer records (0xD405) and the
//   I/O feedback (0xD402); a file opened for update locks the record it reads until its next read,
//   update, delete, release or close; end of file is 0x120B of severity 4 with none processed.
// - Put (0xD012), put direct (0xD01C), update (0xD019), delete (0xD007), release (0xD016), force
//   end of data (0xD00B), close (0xD004); a blocked put stores its records in order and stops at
//   a duplicate key (0x1209, with the count it stored).
// - Start commitment control (0x105C), commit (0x105A) and rollback (0x105B, both answered with
//   0x220C and 0x2115 = 1 or 2).
//
// Every refusal of severity 8 also carries a host message 0xD201 of type "15". The job's locks
// and uncommitted changes end with the object (as when a job ends).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "hostsim/ddm/ddm_reply.h"
#include "hostsim/files/record_file.h"
#include "hostsim/hostserver/host_server_session.h"
#include "hostsim/model/job.h"

namespace merl::hostsim {

class DdmRecordAccess {
 public:
  using Log = std::function<void(const std::string&)>;

  // `job` is the session's, and outlives this object.
  DdmRecordAccess(HostServices& services, const Job& job, Log log);
  ~DdmRecordAccess();
  DdmRecordAccess(const DdmRecordAccess&) = delete;
  DdmRecordAccess& operator=(const DdmRecordAccess&) = delete;

  // Whether a command is one of these.
  static bool handles(std::uint16_t codePoint);
  // Answers one of them. Throws MalformedRecord for a malformed parameter or object.
  DdmReply answer(const DdmRequest& request);

 private:
  struct OpenFile {
    std::shared_ptr<RecordFile> file;
    bool input = false, output = false, update = false;
    std::uint16_t recordsPerBlock = 1;
    bool underCommitment = false;
    RecordCursor cursor;
    std::optional<std::uint32_t> locked;  // the record this open holds locked
  };

  DdmReply open(const DdmRequest& request);
  DdmReply get(const DdmRequest& request);
  DdmReply getByRecordNumber(const DdmRequest& request);
  DdmReply getByKey(const DdmRequest& request);
  DdmReply put(const DdmRequest& request);
  DdmReply putDirect(const DdmRequest& request);
  DdmReply update(const DdmRequest& request);
  DdmReply deleteRecord(const DdmRequest& request);
  DdmReply release(const DdmRequest& request);
  DdmReply forceEndOfData(const DdmRequest& request);
  DdmReply close(const DdmRequest& request);
  DdmReply startCommitmentControl(const DdmRequest& request);
  DdmReply commit(const DdmRequest& request);
  DdmReply rollback(const DdmRequest& request);

  OpenFile& fileOf(std::span<const std::uint8_t> declaredName);
  // Refuse (0x1266) unless the file's open allows what is asked.
  void needIntent(const OpenFile& f, bool allowed, const char* what) const;
  // The record the file holds locked for update; refuses when there is none.
  std::uint32_t lockedRecord(const OpenFile& f) const;
  // The answer to a change of one record (for a delete, `record` is empty).
  DdmReply changedOne(OpenFile& f, std::uint32_t number, std::span<const std::uint8_t> record);
  void releaseLock(OpenFile& f);
  // The record read, locked when the file is open for update; the reply with it.
  DdmReply readOne(OpenFile& f, std::optional<FoundRecord> record);
  DdmReply store(OpenFile& f, std::span<const std::uint8_t> records);
  DdmReply endUnitOfWork(bool commit);
  std::vector<std::uint8_t> ioFeedback(const OpenFile& f, const FoundRecord* last,
                                       std::uint16_t processed) const;

  HostServices& services_;
  const Job& job_;
  Log log_;
  std::map<std::string, OpenFile> files_;          // by declared name
  std::optional<std::uint16_t> lockLevel_;         // commitment control started at this level
  std::set<std::shared_ptr<RecordFile>> changed_;  // files with changes waiting for commit
};

}  // namespace merl::hostsim
