#include "hostsim/ddm/ddm_record_access.h"

#include <algorithm>
#include <cstdio>

#include "common/ddm_record_dialect.h"
#include "hostsim/base/host_text.h"
#include "hostsim/base/record_reader.h"
#include "hostsim/ddm/ddm_code_points.h"
#include "hostsim/model/host_model.h"
#include "platform/base/byte_order.h"

namespace merl::hostsim {
namespace {

using ddm::DdmNode;
using ddm::DdmParameters;

// Blocks the host chooses hold up to 64 KiB; those a client asks for, up to 1 MiB.
constexpr std::size_t kHostBlockBytes = 64 * 1024;
constexpr std::size_t kMaxBlockBytes = 1024 * 1024;
constexpr std::uint16_t kMessageSeverity = 40;

// A refused request: its answer, thrown from deep inside a handler.
struct Refusal {
  DdmReply reply;
};

[[noreturn]] void refuse(std::uint16_t codePoint, const char* id, std::string text,
                         std::vector<DdmNode> objects = {}) {
  HostMessage message{id, kMessageTypeEscape, kMessageSeverity, std::move(text)};
  throw Refusal{{{ddmReplyMessage(codePoint, ddm::kSeverityError), ddmHostMessage(message)},
                 std::move(objects)}};
}

std::string fileText(const RecordFile& file) { return file.library() + "/" + file.name(); }

// The records of the one object DSS of a put, holding one 0xD405.
std::span<const std::uint8_t> objectRecords(const DdmRequest& request) {
  if (request.objects.size() != 1) {
    throw MalformedRecord(std::to_string(request.objects.size()) + " objects, 1 expected");
  }
  DdmParameters object(request.objects[0], {ddm::kRecords});
  return object.require(ddm::kRecords);
}

}  // namespace

DdmRecordAccess::DdmRecordAccess(HostServices& services, const Job& job, Log log)
    : services_(services), job_(job), log_(std::move(log)) {}

DdmRecordAccess::~DdmRecordAccess() {
  for (auto& [name, f] : files_) releaseLock(f);
  for (const auto& file : changed_) file->rollback(job_.number);
}

bool DdmRecordAccess::handles(std::uint16_t codePoint) {
  switch (codePoint) {
    case ddm::kOpenFile:
    case ddm::kGet:
    case ddm::kGetByRecordNumber:
    case ddm::kGetByKey:
    case ddm::kPut:
    case ddm::kPutDirect:
    case ddm::kUpdate:
    case ddm::kDeleteRecord:
    case ddm::kRelease:
    case ddm::kForceEndOfData:
    case ddm::kCloseFile:
    case ddm::kStartCommitmentControl:
    case ddm::kCommit:
    case ddm::kRollback:
      return true;
    default:
      return false;
  }
}

DdmReply DdmRecordAccess::answer(const DdmRequest& request) {
  using Handler = DdmReply (DdmRecordAccess::*)(const DdmRequest&);
  static constexpr std::pair<std::uint16_t, Handler> kRoutes[] = {
      {ddm::kCommit, &DdmRecordAccess::commit},
      {ddm::kRollback, &DdmRecordAccess::rollback},
      {ddm::kStartCommitmentControl, &DdmRecordAccess::startCommitmentControl},
      {ddm::kCloseFile, &DdmRecordAccess::close},
      {ddm::kDeleteRecord, &DdmRecordAccess::deleteRecord},
      {ddm::kForceEndOfData, &DdmRecordAccess::forceEndOfData},
      {ddm::kGet, &DdmRecordAccess::get},
      {ddm::kGetByRecordNumber, &DdmRecordAccess::getByRecordNumber},
      {ddm::kGetByKey, &DdmRecordAccess::getByKey},
      {ddm::kOpenFile, &DdmRecordAccess::open},
      {ddm::kPut, &DdmRecordAccess::put},
      {ddm::kRelease, &DdmRecordAccess::release},
      {ddm::kUpdate, &DdmRecordAccess::update},
      {ddm::kPutDirect, &DdmRecordAccess::putDirect},
  };
  for (const auto& [codePoint, handler] : kRoutes) {
    if (codePoint != request.codePoint) continue;
    try {
      return (this->*handler)(request);
    } catch (Refusal& r) {
      char text[48];
      std::snprintf(text, sizeof text, "0x%04X refused with 0x%04X", request.codePoint,
                    r.reply.messages.front().codePoint);
      log_(text);
      return std::move(r.reply);
    }
  }
  throw MalformedRecord("not a record request");
}

DdmRecordAccess::OpenFile& DdmRecordAccess::fileOf(std::span<const std::uint8_t> declaredName) {
  const std::string name(declaredName.begin(), declaredName.end());
  auto it = files_.find(name);
  if (it == files_.end()) {
    refuse(ddm::kFileNotOpened, "CPF4520", "No file is open with the declared name " + name + ".");
  }
  return it->second;
}

void DdmRecordAccess::needIntent(const OpenFile& f, bool allowed, const char* what) const {
  if (!allowed) {
    refuse(ddm::kAccessIntentNotValid, "CPF5149",
           fileText(*f.file) + " is not open for " + what + ".");
  }
}

std::uint32_t DdmRecordAccess::lockedRecord(const OpenFile& f) const {
  needIntent(f, f.update, "update");
  if (!f.locked) {
    refuse(ddm::kNoUpdateIntent, "CPF5035", "No record of " + fileText(*f.file) + " is locked.");
  }
  return *f.locked;
}

DdmReply DdmRecordAccess::changedOne(OpenFile& f, std::uint32_t number,
                                     std::span<const std::uint8_t> record) {
  if (f.underCommitment) changed_.insert(f.file);
  const FoundRecord changed{number, std::vector<std::uint8_t>(record.begin(), record.end())};
  return {{ddmReplyMessage(ddm::kCompleted, ddm::kSeverityNone)},
          {ddm::ddmBytes(ddm::kIoFeedback, ioFeedback(f, &changed, 1))}};
}

void DdmRecordAccess::releaseLock(OpenFile& f) {
  if (f.locked) f.file->unlock(*f.locked, job_.number);
  f.locked.reset();
}

std::vector<std::uint8_t> DdmRecordAccess::ioFeedback(const OpenFile& f, const FoundRecord* last,
                                                      std::uint16_t processed) const {
  std::vector<std::uint8_t> feedback(DDMREC_IOFB_FIXED_LENGTH, 0);
  if (last != nullptr) {
    putU32BE(feedback.data() + DDMREC_IOFB_RECORD_NUMBER, last->number);
    const std::string key = f.file->keyOf(last->bytes);
    feedback.insert(feedback.end(), key.begin(), key.end());
  }
  putU16BE(feedback.data() + DDMREC_IOFB_RECORDS_PROCESSED, processed);
  return feedback;
}

DdmReply DdmRecordAccess::open(const DdmRequest& request) {
  DdmParameters p(request.parameters, {ddm::kDeclaredName, ddm::kUfcb});
  const auto declared = p.require(ddm::kDeclaredName);
  const auto ufcb = p.require(ddm::kUfcb);
  if (declared.empty()) throw MalformedRecord("empty declared name");
  if (ufcb.size() < DDMREC_UFCB_MIN_LENGTH) {
    throw MalformedRecord("UFCB of " + std::to_string(ufcb.size()) + " bytes");
  }
  const std::string declaredName(declared.begin(), declared.end());
  if (files_.count(declaredName) != 0) {
    refuse(ddm::kDeclareConflict, "CPF4128", "Declared name " + declaredName + " is in use.");
  }
  const std::uint32_t ccsid = job_.textCcsid();
  auto name = [&](std::size_t at) {
    return upperCase(fieldText(ufcb.subspan(at, DDMREC_UFCB_NAME_LENGTH), ccsid));
  };
  const std::string fileName = name(DDMREC_UFCB_FILE);
  const std::string library = name(DDMREC_UFCB_LIBRARY);
  const std::string member = name(DDMREC_UFCB_MEMBER);
  std::shared_ptr<RecordFile> file;
  if (library.empty() || library == "*LIBL") {
    for (const auto& lib : job_.libraryList()) {
      if ((file = services_.model.recordFile(lib, fileName)) != nullptr) break;
    }
  } else {
    file = services_.model.recordFile(library, fileName);
  }
  const std::string shownLibrary = library.empty() ? "*LIBL" : library;
  if (!file) {
    refuse(ddm::kFileNotFound, "CPF4101",
           "File " + fileName + " in library " + shownLibrary + " not found.");
  }
  if (!member.empty() && member != "*FIRST" && member != fileName) {
    refuse(ddm::kFileNotFound, "CPF4102",
           "Member " + member + " of file " + fileText(*file) + " not found.");
  }

  OpenFile f;
  f.file = file;
  const std::uint8_t intent = ufcb[DDMREC_UFCB_OPEN_BYTE];
  f.input = (intent & DDMREC_UFCB_INPUT) != 0;
  f.output = (intent & DDMREC_UFCB_OUTPUT) != 0;
  f.update = (intent & DDMREC_UFCB_UPDATE) != 0;
  // A file read for update moves one record at a time: each read locks its record.
  const bool blocked = (ufcb[DDMREC_UFCB_BLOCK_BYTE] & DDMREC_UFCB_BLOCKED) != 0 && !f.update;
  const std::size_t recordLength = file->format().recordLength;
  const std::uint16_t asked = getU16BE(ufcb.data() + DDMREC_UFCB_RECORDS_PER_BLOCK);
  if (blocked) {
    const std::size_t most =
        asked == 0 ? kHostBlockBytes / recordLength : kMaxBlockBytes / recordLength;
    f.recordsPerBlock = static_cast<std::uint16_t>(
        std::clamp<std::size_t>(asked == 0 ? most : std::min<std::size_t>(asked, most), 1, 0xFFFF));
  }
  f.underCommitment = lockLevel_.has_value();

  std::vector<std::uint8_t> feedback(DDMREC_OFB_LENGTH, 0);
  auto putName = [&](std::size_t at, const std::string& text) {
    auto field = fixedField(text, DDMREC_UFCB_NAME_LENGTH, ccsid);
    std::copy(field.begin(), field.end(), feedback.begin() + static_cast<std::ptrdiff_t>(at));
  };
  putName(DDMREC_OFB_FILE, file->name());
  putName(DDMREC_OFB_LIBRARY, file->library());
  putName(DDMREC_OFB_MEMBER, file->name());
  const auto blockBytes = static_cast<std::uint32_t>(f.recordsPerBlock * recordLength);
  putU16BE(feedback.data() + DDMREC_OFB_RECORD_LENGTH, static_cast<std::uint16_t>(recordLength));
  putU32BE(feedback.data() + DDMREC_OFB_INPUT_BUFFER, f.input || f.update ? blockBytes : 0);
  putU32BE(feedback.data() + DDMREC_OFB_OUTPUT_BUFFER, f.output ? blockBytes : 0);
  putU16BE(feedback.data() + DDMREC_OFB_RECORDS_PER_BLOCK, f.recordsPerBlock);
  putU16BE(feedback.data() + DDMREC_OFB_RECORD_LENGTH_2, static_cast<std::uint16_t>(recordLength));
  if (f.underCommitment) feedback[DDMREC_OFB_COMMIT_BYTE] |= DDMREC_OFB_COMMITMENT_CONTROL;
  putU16BE(feedback.data() + DDMREC_OFB_SLOT_LENGTH, static_cast<std::uint16_t>(recordLength));

  log_("open " + fileText(*file) + " as " + declaredName + ", " +
       std::to_string(f.recordsPerBlock) + " records a block" +
       (f.underCommitment ? ", under commitment control" : ""));
  files_.emplace(declaredName, std::move(f));
  return {{ddmReplyMessage(ddm::kCompleted, ddm::kSeverityNone)},
          {ddm::ddmBytes(ddm::kOpenFeedback, feedback)}};
}

DdmReply DdmRecordAccess::readOne(OpenFile& f, std::optional<FoundRecord> record) {
  if (!record) {
    refuse(ddm::kRecordNotAvailable, "CPF5006",
           "Record not found in member " + f.file->name() + ".",
           {ddm::ddmBytes(ddm::kIoFeedback, ioFeedback(f, nullptr, 0))});
  }
  if (f.update) {
    if (!f.file->lock(record->number, job_.number)) {
      refuse(ddm::kRecordInUse, "CPF5027",
             "Record " + std::to_string(record->number) + " of " + fileText(*f.file) +
                 " is in use by another job.");
    }
    f.locked = record->number;
  }
  f.cursor = f.file->cursorAt(*record);
  return {{ddmReplyMessage(ddm::kCompleted, ddm::kSeverityNone)},
          {ddm::ddmBytes(ddm::kRecords, record->bytes),
           ddm::ddmBytes(ddm::kIoFeedback, ioFeedback(f, &*record, 1))}};
}

DdmReply DdmRecordAccess::get(const DdmRequest& request) {
  DdmParameters p(request.parameters, {ddm::kDeclaredName, ddm::kOptions, ddm::kControlBytes});
  OpenFile& f = fileOf(p.require(ddm::kDeclaredName));
  const std::uint8_t option = p.require(ddm::kOptions, 4)[0];
  needIntent(f, f.input || f.update, "reading");
  releaseLock(f);
  RecordCursor cursor = f.cursor;
  bool forward = true;
  switch (option) {
    case DDMREC_GET_FIRST:
      cursor = {};
      break;
    case DDMREC_GET_LAST:
      cursor = {RecordCursor::Where::kAfterLast, {}, 0};
      forward = false;
      break;
    case DDMREC_GET_NEXT:
      break;
    case DDMREC_GET_PREVIOUS:
      forward = false;
      break;
    default:
      refuse(ddm::kParameterValueNotSupported, "CPF5029",
             "Get option " + std::to_string(option) + " is not valid.");
  }
  if (f.recordsPerBlock == 1) {
    auto record = f.file->step(cursor, forward, job_.number);
    if (record) return readOne(f, std::move(record));
  }
  std::vector<std::uint8_t> block;
  block.reserve(std::size_t{f.recordsPerBlock} * f.file->format().recordLength);
  FoundRecord last;
  const auto count = static_cast<std::uint16_t>(
      f.file->stepEach(cursor, forward, job_.number, f.recordsPerBlock,
                       [&](std::uint32_t number, std::span<const std::uint8_t> bytes) {
                         block.insert(block.end(), bytes.begin(), bytes.end());
                         last.number = number;
                         last.bytes.assign(bytes.begin(), bytes.end());
                       }));
  if (count == 0) {
    // At the end the cursor stays past it: reading on in the same direction finds nothing.
    f.cursor = {
        forward ? RecordCursor::Where::kAfterLast : RecordCursor::Where::kBeforeFirst, {}, 0};
    return {{ddmReplyMessage(ddm::kEndOfFile, ddm::kSeverityWarning)},
            {ddm::ddmBytes(ddm::kIoFeedback, ioFeedback(f, nullptr, 0))}};
  }
  f.cursor = f.file->cursorAt(last);
  return {{ddmReplyMessage(ddm::kCompleted, ddm::kSeverityNone)},
          {ddm::ddmBytes(ddm::kRecords, block),
           ddm::ddmBytes(ddm::kIoFeedback, ioFeedback(f, &last, count))}};
}

DdmReply DdmRecordAccess::getByRecordNumber(const DdmRequest& request) {
  DdmParameters p(request.parameters, {ddm::kDeclaredName, ddm::kOptions, ddm::kControlBytes});
  OpenFile& f = fileOf(p.require(ddm::kDeclaredName));
  p.require(ddm::kOptions, 4);
  const std::uint32_t number = p.u32(ddm::kControlBytes);
  needIntent(f, f.input || f.update, "reading");
  releaseLock(f);
  return readOne(f, f.file->byNumber(number, job_.number));
}

DdmReply DdmRecordAccess::getByKey(const DdmRequest& request) {
  DdmParameters p(request.parameters, {ddm::kDeclaredName, ddm::kOptions, ddm::kControlBytes});
  OpenFile& f = fileOf(p.require(ddm::kDeclaredName));
  const std::uint8_t option = p.require(ddm::kOptions, 4)[0];
  const auto key = p.require(ddm::kControlBytes);
  needIntent(f, f.input || f.update, "reading");
  KeyRelation relation{};
  switch (option) {
    case DDMREC_GETK_EQUAL:
      relation = KeyRelation::kEqual;
      break;
    case DDMREC_GETK_NOT_LESS:
      relation = KeyRelation::kNotLess;
      break;
    case DDMREC_GETK_GREATER:
      relation = KeyRelation::kGreater;
      break;
    default:
      refuse(ddm::kParameterValueNotSupported, "CPF5029",
             "Get-by-key option " + std::to_string(option) + " is not valid.");
  }
  const auto& format = f.file->format();
  if (!format.key) {
    refuse(ddm::kInvalidAccessMethod, "CPF5150", fileText(*f.file) + " has no key.");
  }
  if (key.size() != format.key->length) {
    refuse(ddm::kInvalidKeyValue, "CPF5013",
           "A key of " + std::to_string(key.size()) + " bytes does not fit " + fileText(*f.file) +
               ".");
  }
  releaseLock(f);
  return readOne(f, f.file->byKey(key, relation, job_.number));
}

DdmReply DdmRecordAccess::store(OpenFile& f, std::span<const std::uint8_t> records) {
  const std::size_t length = f.file->format().recordLength;
  needIntent(f, f.output, "output");
  if (records.empty() || records.size() % length != 0) {
    refuse(ddm::kRecordLengthMismatch, "CPF5018",
           std::to_string(records.size()) + " bytes are no whole number of records of " +
               fileText(*f.file) + ".");
  }
  std::optional<FoundRecord> last;
  std::uint16_t stored = 0;
  for (std::size_t at = 0; at < records.size(); at += length) {
    auto record = records.subspan(at, length);
    std::uint32_t number = 0;
    const RecordChange result = f.file->append(record, job_.number, f.underCommitment, number);
    if (result != RecordChange::kDone) {
      auto feedback =
          ddm::ddmBytes(ddm::kIoFeedback, ioFeedback(f, last ? &*last : nullptr, stored));
      if (result == RecordChange::kDuplicateKey) {
        refuse(ddm::kDuplicateKey, "CPF5026", "Duplicate key in member " + f.file->name() + ".",
               {feedback});
      }
      refuse(ddm::kFileIsFull, "CPF5021", fileText(*f.file) + " is full.", {feedback});
    }
    if (f.underCommitment) changed_.insert(f.file);
    last = FoundRecord{number, std::vector<std::uint8_t>(record.begin(), record.end())};
    ++stored;
  }
  return {{ddmReplyMessage(ddm::kCompleted, ddm::kSeverityNone)},
          {ddm::ddmBytes(ddm::kIoFeedback, ioFeedback(f, &*last, stored))}};
}

DdmReply DdmRecordAccess::put(const DdmRequest& request) {
  DdmParameters p(request.parameters, {ddm::kDeclaredName, ddm::kControlBytes});
  OpenFile& f = fileOf(p.require(ddm::kDeclaredName));
  return store(f, objectRecords(request));
}

DdmReply DdmRecordAccess::forceEndOfData(const DdmRequest& request) {
  DdmParameters p(request.parameters, {ddm::kDeclaredName, ddm::kOptions});
  OpenFile& f = fileOf(p.require(ddm::kDeclaredName));
  p.require(ddm::kOptions, 4);
  const auto records = objectRecords(request);
  if (!records.empty()) return store(f, records);
  return {{ddmReplyMessage(ddm::kCompleted, ddm::kSeverityNone)},
          {ddm::ddmBytes(ddm::kIoFeedback, ioFeedback(f, nullptr, 0))}};
}

DdmReply DdmRecordAccess::putDirect(const DdmRequest& request) {
  DdmParameters p(request.parameters, {ddm::kDeclaredName, ddm::kOptions, ddm::kControlBytes});
  OpenFile& f = fileOf(p.require(ddm::kDeclaredName));
  p.require(ddm::kOptions, 4);
  const std::uint32_t number = p.u32(ddm::kControlBytes);
  const auto record = objectRecords(request);
  needIntent(f, f.output, "output");
  if (record.size() != f.file->format().recordLength) {
    refuse(ddm::kRecordLengthMismatch, "CPF5018",
           "A record of " + std::to_string(record.size()) + " bytes does not fit " +
               fileText(*f.file) + ".");
  }
  const std::string where = "record " + std::to_string(number) + " of " + fileText(*f.file);
  switch (f.file->putAt(number, record, job_.number, f.underCommitment)) {
    case RecordChange::kDone:
      break;
    case RecordChange::kBadNumber:
      refuse(ddm::kInvalidKeyValue, "CPF5023", "There is no " + where + ".");
    case RecordChange::kInUse:
      refuse(ddm::kRecordInUse, "CPF5027", where + " is in use by another job.");
    case RecordChange::kDuplicateKey:
      refuse(ddm::kDuplicateKey, "CPF5026", "Duplicate key in member " + f.file->name() + ".");
    default:
      refuse(ddm::kExistingCondition, "CPF5030", where + " holds a record.");
  }
  return changedOne(f, number, record);
}

DdmReply DdmRecordAccess::update(const DdmRequest& request) {
  DdmParameters p(request.parameters, {ddm::kDeclaredName, ddm::kOptions});
  OpenFile& f = fileOf(p.require(ddm::kDeclaredName));
  p.require(ddm::kOptions, 4);
  const auto buffer = objectRecords(request);
  const std::uint32_t number = lockedRecord(f);
  // The object is the caller's whole input buffer; the record is at its start.
  const std::size_t length = f.file->format().recordLength;
  if (buffer.size() < length) {
    refuse(ddm::kRecordLengthMismatch, "CPF5018",
           "A record of " + std::to_string(buffer.size()) + " bytes does not fit " +
               fileText(*f.file) + ".");
  }
  const auto record = buffer.first(length);
  switch (f.file->update(number, record, job_.number, f.underCommitment)) {
    case RecordChange::kDone:
      break;
    case RecordChange::kDuplicateKey:
      refuse(ddm::kDuplicateKey, "CPF5026", "Duplicate key in member " + f.file->name() + ".");
    default:
      refuse(ddm::kNoUpdateIntent, "CPF5035",
             "The locked record of " + fileText(*f.file) + " is gone.");
  }
  releaseLock(f);
  return changedOne(f, number, record);
}

DdmReply DdmRecordAccess::deleteRecord(const DdmRequest& request) {
  DdmParameters p(request.parameters, {ddm::kDeclaredName});
  OpenFile& f = fileOf(p.require(ddm::kDeclaredName));
  const std::uint32_t number = lockedRecord(f);
  if (f.file->erase(number, job_.number, f.underCommitment) != RecordChange::kDone) {
    refuse(ddm::kNoUpdateIntent, "CPF5035",
           "The locked record of " + fileText(*f.file) + " is gone.");
  }
  releaseLock(f);
  return changedOne(f, number, {});
}

DdmReply DdmRecordAccess::release(const DdmRequest& request) {
  DdmParameters p(request.parameters, {ddm::kDeclaredName, ddm::kOptions});
  OpenFile& f = fileOf(p.require(ddm::kDeclaredName));
  p.require(ddm::kOptions, 4);
  releaseLock(f);
  return {{ddmReplyMessage(ddm::kCompleted, ddm::kSeverityNone)}, {}};
}

DdmReply DdmRecordAccess::close(const DdmRequest& request) {
  DdmParameters p(request.parameters, {ddm::kDeclaredName, ddm::kCloseOption});
  const auto declared = p.require(ddm::kDeclaredName);
  p.require(ddm::kCloseOption, 1);
  OpenFile& f = fileOf(declared);
  releaseLock(f);
  log_("close " + fileText(*f.file));
  files_.erase(std::string(declared.begin(), declared.end()));
  return {{ddmReplyMessage(ddm::kCompleted, ddm::kSeverityNone)}, {}};
}

DdmReply DdmRecordAccess::startCommitmentControl(const DdmRequest& request) {
  DdmParameters p(request.parameters, {ddm::kCommitmentOption, ddm::kLockLevel});
  const std::uint16_t option = p.u16(ddm::kCommitmentOption);
  const std::uint16_t level = p.u16(ddm::kLockLevel);
  if (option != 1 || level < ddm::kLockLevelFirst || level > ddm::kLockLevelLast) {
    refuse(ddm::kParameterValueNotSupported, "CPF8367",
           "Commitment control option " + std::to_string(option) + " and lock level " +
               std::to_string(level) + " are not valid.");
  }
  if (lockLevel_) {
    refuse(ddm::kExistingCondition, "CPF8351", "Commitment control is already active.");
  }
  lockLevel_ = level;
  log_("commitment control started");
  return {{ddmReplyMessage(ddm::kCompleted, ddm::kSeverityNone)}, {}};
}

DdmReply DdmRecordAccess::endUnitOfWork(bool commit) {
  if (!lockLevel_) {
    refuse(ddm::kInvalidRequest, "CPF8350", "Commitment control is not active.");
  }
  for (const auto& file : changed_) {
    commit ? file->commit(job_.number) : file->rollback(job_.number);
  }
  changed_.clear();
  log_(commit ? "committed" : "rolled back");
  return {{ddm::ddmObject(ddm::kEndOfUnitOfWork,
                          {ddm::ddmU16(ddm::kSeverityCode, ddm::kSeverityNone),
                           ddm::ddmU8(ddm::kUnitOfWorkDisposition,
                                      commit ? ddm::kCommitted : ddm::kRolledBack)})},
          {}};
}

DdmReply DdmRecordAccess::commit(const DdmRequest& request) {
  DdmParameters(request.parameters, {ddm::kReleaseConversation})
      .require(ddm::kReleaseConversation, 1);
  return endUnitOfWork(true);
}

DdmReply DdmRecordAccess::rollback(const DdmRequest& request) {
  DdmParameters(request.parameters, {ddm::kReleaseConversation})
      .require(ddm::kReleaseConversation, 1);
  return endUnitOfWork(false);
}

}  // namespace merl::hostsim
