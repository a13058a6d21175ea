// The host server job's message texts {2,5}.

#include <sstream>

#include "hostsim/base/host_text.h"
#include "hostsim/model/message_files.h"
#include "hostsim/requests/host_job_answers.h"

namespace merl::hostsim {

namespace {

constexpr std::uint32_t kFirstText = 0x10000000;
constexpr std::uint32_t kSeverity = 0x80000000;
constexpr std::uint32_t kSecondText = 0x40000000;
constexpr std::uint32_t kThirdText = 0x20000000;

void putText(RecordWriter& w, const std::string& text, std::uint32_t ccsid) {
  const std::vector<std::uint8_t> bytes = fromUtf8(text, ccsid);
  w.u16(static_cast<std::uint16_t>(bytes.size()));
  w.bytes(bytes);
}

// The message file that the key's file part names: the first library that holds it.
std::optional<std::vector<MessageDescription>> findMessageFile(const JobRequest& q,
                                                               const std::string& qualified) {
  const std::string dataDir = q.model.dataDir().string();
  if (qualified.empty()) return readMessageFile(dataDir, "QSYS", "QCPFMSG");
  if (const std::size_t slash = qualified.find('/'); slash != std::string::npos) {
    return readMessageFile(dataDir, qualified.substr(0, slash), qualified.substr(slash + 1));
  }
  std::vector<std::string> libraries = q.job.libraryList();
  libraries.push_back("QSYS");
  for (const auto& library : libraries) {
    if (auto found = readMessageFile(dataDir, library, qualified)) return found;
  }
  return std::nullopt;
}

}  // namespace

std::vector<AnswerRecord> answerMessageText(const JobRequest& q, RecordReader& r) {
  const std::uint32_t options = r.u32("options");
  std::istringstream key(upperCase(readLLText(r, q.ccsid, "message key")));
  r.expectEnd("message text request");
  std::string id, file, more;
  key >> id >> file >> more;
  if (id.empty() || !more.empty()) return {reply(q, kRcNoMember)};
  const auto messages = findMessageFile(q, file);
  if (!messages) return {reply(q, kRcNoFile)};
  for (const auto& m : *messages) {
    if (m.id != id) continue;
    RecordWriter w = replyWriter(q, kStatusDone, 0);
    if (options & kFirstText) putText(w, m.first, q.ccsid);
    if (options & kSeverity) w.u32(m.severity);
    if (options & kSecondText) putText(w, m.second, q.ccsid);
    if (options & kThirdText) putText(w, m.third, q.ccsid);
    return {w.take()};
  }
  return {reply(q, kRcNoMember)};
}

}  // namespace merl::hostsim
