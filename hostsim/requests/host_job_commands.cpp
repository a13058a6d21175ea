#include "hostsim/requests/host_job_commands.h"

#include <algorithm>
#include <string>

#include "hostsim/base/host_text.h"
#include "hostsim/programs/host_programs.h"
#include "hostsim/requests/host_job_answers.h"
#include "platform/base/byte_order.h"

namespace merl::hostsim {
namespace {

constexpr std::uint16_t kClassCommand = 2;
constexpr std::uint32_t kItemId = 0x10000000;
constexpr std::uint32_t kItemSecondLevel = 0x20000000;
constexpr std::uint32_t kItemText = 0x40000000;
constexpr std::uint32_t kItemSeverity = 0x80000000;
constexpr std::uint16_t kErrorSeverity = 30;
constexpr std::uint16_t kFunctionSyntaxCheck = 4;
constexpr std::uint16_t kRcSyntaxErrors = 577;
constexpr char kNoErrors[] = "NO ERRORS";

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
  CommandAnswer set;
  HostCall call{model, job, programs, messages, &set};
  const bool ok = programs.runCommand(call, command);

  std::vector<std::uint8_t> echo = fromUtf8(command, ccsid);
  if (!ok && q.function == 3) {
    RecordWriter w = replyWriter(q, kStatusDone, set.failure.value_or(kRcCommandFailed));
    llText(w, echo);
    return {w.take()};
  }
  // A command that failed still sends its messages: the code says to heed them.
  const std::uint16_t code = ok ? set.completion.value_or(0) : kRcHeedMessages;
  RecordWriter head = replyWriter(q, kStatusDone, code);
  if (q.function == 3) {
    const bool error = std::any_of(messages.begin(), messages.end(), [](const HostMessage& m) {
      return m.severity >= kErrorSeverity;
    });
    head.u32(set.value.value_or(static_cast<std::uint32_t>(messages.size())));
    head.u8(set.indicator.value_or(error ? 1 : 0));
    echo.push_back(0);
    const std::vector<std::uint8_t> tail = fromUtf8(set.second.value_or(second), ccsid);
    echo.insert(echo.end(), tail.begin(), tail.end());
  }
  llText(head, echo);
  std::vector<AnswerRecord> answer{head.take()};
  for (const HostMessage& m : messages) answer.push_back(messageRecord(m, flags, ccsid));
  answer.emplace_back();
  return answer;
}

bool isSyntaxCheckRequest(std::span<const std::uint8_t> request) {
  return request.size() >= 4 && getU16BE(request.data()) == kClassCommand &&
         getU16BE(request.data() + 2) == kFunctionSyntaxCheck;
}

std::vector<AnswerRecord> answerSyntaxCheck(HostModel& model, Job& job,
                                            const HostPrograms& programs,
                                            std::span<const std::uint8_t> request) {
  if (!isSyntaxCheckRequest(request)) throw MalformedRecord("not a syntax-check request");
  const std::uint32_t ccsid = job.textCcsid();
  const JobRequest q{model, job, ccsid, kClassCommand, kFunctionSyntaxCheck};
  RecordReader r(request.subspan(4), 4);
  r.u32("options");
  r.u8("check byte");
  std::string text = readLLText(r, ccsid, "source text");
  r.expectEnd("syntax-check request");

  // Lines end at LF, CR or NEL (what a line feed may become in the host CCSID).
  for (std::size_t at; (at = text.find("\xC2\x85")) != std::string::npos;)
    text.replace(at, 2, "\n");
  std::vector<std::string> errors;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find_first_of("\r\n", start), text.size());
    const std::string line = text.substr(start, end - start);
    if (line.find_first_not_of(' ') != std::string::npos) {
      std::vector<HostMessage> messages;
      HostCall call{model, job, programs, messages};
      // Each line with errors reports its first message.
      if (!programs.checkCommand(call, line) && !messages.empty())
        errors.push_back(messages.front().text);
    }
    start = end + 1;
  }

  RecordWriter head = replyWriter(q, kStatusDone, errors.empty() ? 0 : kRcSyntaxErrors);
  llText(head, fromUtf8(errors.empty() ? std::string(kNoErrors) : errors.front(), ccsid));
  std::vector<AnswerRecord> answer{head.take()};
  for (std::size_t i = 1; i < errors.size(); ++i) {
    RecordWriter w;
    llText(w, fromUtf8(errors[i], ccsid));
    answer.push_back(w.take());
  }
  answer.emplace_back();
  return answer;
}

std::vector<std::uint8_t> userSpaceRecords(const JobAnswer& records) {
  std::vector<std::uint8_t> space;
  auto put = [&](std::span<const std::uint8_t> record) {
    const std::size_t at = space.size();
    space.resize(at + 2);
    putU16BE(space.data() + at, static_cast<std::uint16_t>(record.size()));
    space.insert(space.end(), record.begin(), record.end());
  };
  for (std::size_t i = 0; i < records.size(); ++i)
    if (const AnswerRecord record = records[i]; !record.empty()) put(record);
  const std::uint8_t end[] = {0xFF, 0xFF};
  put(end);
  space.push_back(0);
  space.push_back(0);
  return space;
}

}  // namespace merl::hostsim
