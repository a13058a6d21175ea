#include "hostsim/host_job_commands.h"

#include <algorithm>
#include <string>

#include "hostsim/host_job_answers.h"
#include "hostsim/host_programs.h"
#include "hostsim/host_text.h"
#include "platform/base/byte_order.h"

namespace merl::hostsim {
namespace {

constexpr std::uint16_t kClassCommand = 2;
constexpr std::uint32_t kItemId = 0x10000000;
constexpr std::uint32_t kItemSecondLevel = 0x20000000;
constexpr std::uint32_t kItemText = 0x40000000;
constexpr std::uint32_t kItemSeverity = 0x80000000;
constexpr std::uint16_t kErrorSeverity = 30;

void llText(RecordWriter& w, const std::vector<std::uint8_t>& text) {
  w.u16(static_cast<std::uint16_t>(std::min<std::size_t>(text.size(), 0xFFFF)));
  w.bytes(std::span(text).first(std::min<std::size_t>(text.size(), 0xFFFF)));
}

AnswerRecord messageRecord(const HostMessage& m, std::uint32_t flags, std::uint32_t ccsid) {
  RecordWriter w;
  if (flags & kItemId) llText(w, fromUtf8(m.id, ccsid));
  if (flags & kItemSeverity) w.u32(m.severity);
  if ((flags & kItemText) || !(flags & (kItemSeverity | kItemSecondLevel))) {
    llText(w, fromUtf8(m.text, ccsid));
    w.bytes(fromUtf8(m.type + "    ", ccsid));
  }
  if (flags & kItemSecondLevel) llText(w, fromUtf8("Message " + m.id + ": " + m.text, ccsid));
  return w.take();
}

}  // namespace

bool isCommandRequest(std::span<const std::uint8_t> request) {
  if (request.size() < 4 || getU16BE(request.data()) != kClassCommand) return false;
  const std::uint16_t function = getU16BE(request.data() + 2);
  return function == 2 || function == 3;
}

std::vector<AnswerRecord> answerCommandRequest(HostModel& model, Job& job,
                                               const HostPrograms& programs,
                                               std::span<const std::uint8_t> request) {
  if (!isCommandRequest(request)) throw MalformedRecord("not a host-command request");
  const std::uint32_t ccsid = job.textCcsid();
  const JobRequest q{model, job, ccsid, kClassCommand, getU16BE(request.data() + 2)};
  RecordReader r(request.subspan(4), 4);
  const std::uint32_t flags = r.u32("flags");
  const std::string command = readLLText(r, ccsid, "command");
  std::string second;
  if (q.function == 3) second = readLLText(r, ccsid, "second text");
  r.expectEnd("command request");

  std::vector<HostMessage> messages;
  HostCall call{model, job, programs, messages};
  const bool ok = programs.runCommand(call, command);

  std::vector<std::uint8_t> echo = fromUtf8(command, ccsid);
  if (!ok) {
    RecordWriter w = replyWriter(q, kStatusDone, kRcCommandFailed);
    llText(w, echo);
    return {w.take()};
  }
  RecordWriter head = replyWriter(q, kStatusDone, 0);
  if (q.function == 3) {
    const bool error = std::any_of(messages.begin(), messages.end(), [](const HostMessage& m) {
      return m.severity >= kErrorSeverity;
    });
    head.u32(static_cast<std::uint32_t>(messages.size()));
    head.u8(error ? 1 : 0);
    echo.push_back(0);
    const std::vector<std::uint8_t> tail = fromUtf8(second, ccsid);
    echo.insert(echo.end(), tail.begin(), tail.end());
  }
  llText(head, echo);
  std::vector<AnswerRecord> answer{head.take()};
  for (const HostMessage& m : messages) answer.push_back(messageRecord(m, flags, ccsid));
  answer.emplace_back();
  return answer;
}

std::vector<std::uint8_t> userSpaceRecords(const std::vector<AnswerRecord>& records) {
  std::vector<std::uint8_t> space;
  auto put = [&](std::span<const std::uint8_t> record) {
    const std::size_t at = space.size();
    space.resize(at + 2);
    putU16BE(space.data() + at, static_cast<std::uint16_t>(record.size()));
    space.insert(space.end(), record.begin(), record.end());
  };
  for (const AnswerRecord& record : records)
    if (!record.empty()) put(record);
  const std::uint8_t end[] = {0xFF, 0xFF};
  put(end);
  space.push_back(0);
  space.push_back(0);
  return space;
}

}  // namespace merl::hostsim
