#include "hostsim/network/roc_partner.h"

#include <algorithm>
#include <cstdio>

#include "common/appc_frames.h"
#include "hostsim/base/host_text.h"
#include "hostsim/base/record_reader.h"
#include "hostsim/base/record_writer.h"
#include "hostsim/base/sim_log.h"
#include "hostsim/hostserver/host_message_record.h"
#include "hostsim/model/host_model.h"
#include "hostsim/programs/host_programs.h"
#include "platform/base/byte_order.h"

namespace merl::hostsim {
namespace {

constexpr std::uint16_t kEnvelopeConstant = 0x0001;
constexpr std::uint16_t kOuterRequest = 2;
constexpr std::uint16_t kOuterReply = 3;
constexpr std::uint16_t kInnerRequest = 4;
constexpr std::uint16_t kInnerReply = 5;
constexpr std::uint16_t kRequestMarker = 13;  // the first word of every request's inner header
constexpr std::size_t kHeaderLength = 6;      // length, code point, correlation id

constexpr std::uint16_t kCpStatus = 0x4000;
constexpr std::uint16_t kCpReturnCode = 0x4001;
constexpr std::uint16_t kCpText = 0x4002;
constexpr std::uint16_t kCpData = 0x4008;
constexpr std::uint16_t kCpDescriptors = 0x4009;
constexpr std::uint16_t kCpMessages = 0x400A;
constexpr std::uint16_t kCpAttribute = 0x400B;

// Where the function word of a request lies: envelope 4, outer 6, inner 6, marker 2, empty 4.
constexpr std::size_t kFunctionOffset = 22;
// A reply's headers: envelope 4, outer 6, inner 6.
constexpr std::size_t kReplyHeaders = 16;
constexpr std::uint8_t kDataPad = 0xEE;  // what lengthens program data that a fault makes longer

std::string hex16(std::uint32_t v) {
  char buf[12];
  std::snprintf(buf, sizeof buf, "0x%04X", v);
  return buf;
}

// A length-first header of `codePoint`: returns a reader of the rest of the item and moves
// `parent` past it.
RecordReader lengthFirst(RecordReader& parent, std::uint16_t codePoint, const char* what,
                         std::uint16_t& correlation) {
  std::uint16_t length = parent.u16(what);
  if (length < kHeaderLength || length - 2u > parent.remaining()) {
    parent.fail(std::string(what) + " length " + std::to_string(length) + " with " +
                std::to_string(parent.remaining() + 2) + " bytes left");
  }
  RecordReader item = parent.sub(length - 2u, what);
  if (std::uint16_t cp = item.u16(what); cp != codePoint) {
    item.fail(std::string(what) + " code point " + std::to_string(cp) + ", " +
              std::to_string(codePoint) + " expected");
  }
  correlation = item.u16("correlation id");
  return item;
}

// Builds a reply: the headers, one item written by `body`, the lengths filled in.
template <class Body>
std::vector<std::uint8_t> rocReply(std::uint16_t correlation, Body&& body) {
  RecordWriter w;
  w.u16(0);
  w.u16(kEnvelopeConstant);
  w.u16(0);
  w.u16(kOuterReply);
  w.u16(correlation);
  w.u16(0);
  w.u16(kInnerReply);
  w.u16(correlation);
  body(w);
  const auto size = static_cast<std::uint16_t>(w.size());  // the bodies keep within a record
  w.patchU16(0, size);
  w.patchU16(4, static_cast<std::uint16_t>(size - 4));
  w.patchU16(10, static_cast<std::uint16_t>(size - 10));
  return w.take();
}

std::vector<std::uint8_t> statusReply(std::uint16_t correlation) {
  return rocReply(correlation, [](RecordWriter& w) {
    w.u16(kCpStatus);
    w.u16(0);
  });
}

}  // namespace

RocPartnerSession::RocPartnerSession(HostServices& services, std::uint64_t connectionId,
                                     const std::string& userId, const std::string& password)
    : services_(services), connectionId_(connectionId), user_(upperCase(userId)) {
  if (auto profile = allocationSignOn(services_, user_, password)) {
    signedOn_ = true;
    job_ = startJob(services_.model, *profile, kRocPartnerName);
    registration_ = JobRegistration(services_.model, job_);
  }
  log("sign-on of " + user_ + ": " + (signedOn_ ? "accepted" : "refused"));
}

void RocPartnerSession::log(const std::string& line) const {
  if (services_.log.enabled())
    services_.log.write("#" + std::to_string(connectionId_) + " appc " + line);
}

std::optional<std::uint16_t> RocPartnerSession::functionOf(std::span<const std::uint8_t> record) {
  if (record.size() < kFunctionOffset + 4) return std::nullopt;
  std::uint32_t function = getU32BE(record.data() + kFunctionOffset);
  if (function > 0xFFFF) return std::nullopt;
  return static_cast<std::uint16_t>(function);
}

AppcAnswer RocPartnerSession::onRecord(std::span<const std::uint8_t> record,
                                       const ReplyFault& fault) {
  if (services_.log.enabled())
    log("received " + std::to_string(record.size()) + " bytes\n" + hexDump(record));
  if (!signedOn_) return {{}, appc::kSecurityNotValid, kSenseSecurityNotValid};

  RecordReader r(record);
  if (std::uint16_t total = r.u16("envelope length"); total != record.size())
    r.fail("envelope length " + std::to_string(total) + " for a record of " +
           std::to_string(record.size()) + " bytes");
  if (std::uint16_t constant = r.u16("envelope constant"); constant != kEnvelopeConstant)
    r.fail("envelope constant " + std::to_string(constant));
  std::uint16_t outerCorrelation = 0;
  std::uint16_t correlation = 0;
  RecordReader outer = lengthFirst(r, kOuterRequest, "outer request", outerCorrelation);
  r.expectEnd("envelope");
  RecordReader inner = lengthFirst(outer, kInnerRequest, "inner request", correlation);
  outer.expectEnd("outer request");
  if (correlation != outerCorrelation)
    inner.fail("inner correlation id " + std::to_string(correlation) + ", outer " +
               std::to_string(outerCorrelation));

  if (std::uint16_t marker = inner.u16("request marker"); marker != kRequestMarker)
    inner.fail("request marker " + std::to_string(marker));
  if (inner.u16("empty item") != kCpText || inner.u16("empty item length") != 0)
    inner.fail("the empty 0x4002 item is missing");
  const std::uint32_t function = inner.u32("function");
  const std::uint16_t count = inner.u16("item count");
  std::vector<Item> items;
  for (std::uint16_t i = 0; i < count; ++i) {
    Item item;
    item.codePoint = inner.u16("item code point");
    if (item.codePoint != kCpText && item.codePoint != kCpData && item.codePoint != kCpDescriptors)
      inner.fail("item code point " + hex16(item.codePoint));
    item.value = inner.bytes(inner.u16("item length"), "item value");
    items.push_back(item);
  }
  inner.expectEnd("inner request");

  auto expectItems = [&](std::initializer_list<std::uint16_t> codePoints) {
    bool same = items.size() == codePoints.size() &&
                std::equal(items.begin(), items.end(), codePoints.begin(),
                           [](const Item& item, std::uint16_t cp) { return item.codePoint == cp; });
    if (!same) inner.fail("function " + hex16(function) + " with the wrong items");
  };
  switch (function) {
    case roc::kExchangeAttributes:
      expectItems({});
      return {exchangeAttributes(correlation, fault)};
    case roc::kRunCommand:
      expectItems({kCpText});
      return {runCommand(correlation, items[0])};
    case roc::kCallProgram:
      expectItems({kCpText, kCpData, kCpDescriptors});
      return {callProgram(correlation, items, fault)};
    default:
      inner.fail("function " + hex16(function) + " unknown");
  }
}

std::vector<std::uint8_t> RocPartnerSession::exchangeAttributes(std::uint16_t correlation,
                                                                const ReplyFault& fault) {
  if (fault.omitCodePoint == kCpAttribute) {
    log("attributes: the CCSID is left out (fault)");
    return statusReply(correlation);
  }
  log("attributes: CCSID " + std::to_string(job_.ccsid));
  return rocReply(correlation, [&](RecordWriter& w) {
    w.u16(kCpAttribute);
    w.u16(0);
    w.u32(job_.ccsid);
  });
}

std::vector<std::uint8_t> RocPartnerSession::failure(
    std::uint16_t correlation, std::uint32_t returnCode,
    const std::vector<HostMessage>& messages) const {
  const std::uint32_t ccsid = job_.textCcsid();
  return rocReply(correlation, [&](RecordWriter& w) {
    w.u16(kCpReturnCode);
    w.u32(returnCode);
    w.u16(1);
    w.u16(kCpMessages);
    const std::size_t countAt = w.size();
    w.u16(0);
    std::uint16_t sent = 0;
    for (const auto& m : messages) {
      RecordWriter one;
      writeMessageRecord(one, m, ccsid);
      // Messages that would not fit the reply record are left out.
      if (w.size() + one.size() > appc::kMaxRecord) break;
      w.bytes(one.take());
      ++sent;
    }
    w.patchU16(countAt, sent);
  });
}

std::vector<std::uint8_t> RocPartnerSession::runCommand(std::uint16_t correlation,
                                                        const Item& command) {
  std::string text = toUtf8(command.value, job_.textCcsid());
  std::vector<HostMessage> messages;
  HostCall call{services_.model, job_, services_.programs, messages};
  bool ok = services_.programs.runCommand(call, text);
  registration_.update(job_);
  log("command '" + text + "': " + (ok ? "completed" : "failed") + ", " +
      std::to_string(messages.size()) + " messages");
  return ok ? statusReply(correlation) : failure(correlation, roc::kCommandFailed, messages);
}

std::vector<std::uint8_t> RocPartnerSession::callProgram(std::uint16_t correlation,
                                                         const std::vector<Item>& items,
                                                         const ReplyFault& fault) {
  const std::uint32_t ccsid = job_.textCcsid();
  std::string name = upperCase(toUtf8(items[0].value, ccsid));
  std::string library = "*LIBL";
  std::string program = name;
  if (auto slash = name.find('/'); slash != std::string::npos) {
    library = name.substr(0, slash);
    program = name.substr(slash + 1);
  }
  std::vector<std::uint8_t> data(items[1].value.begin(), items[1].value.end());

  RecordReader words(items[2].value);
  if (words.remaining() % 6 != 0 || words.remaining() / 6 > kMaxProgramParameters)
    words.fail("descriptor words of " + std::to_string(words.remaining()) + " bytes");
  struct Descriptor {
    std::uint16_t offset, length;
  };
  std::vector<Descriptor> descriptors;
  std::vector<ProgramParameter> params;
  while (!words.atEnd()) {
    Descriptor d{words.u16("parameter offset"), words.u16("parameter length")};
    std::uint16_t usage = words.u16("parameter usage");
    if (usage < 1 || usage > 3) words.fail("parameter usage " + std::to_string(usage));
    if (std::size_t{d.offset} + d.length > data.size()) {
      words.fail("parameter at " + std::to_string(d.offset) + " of " + std::to_string(d.length) +
                 " bytes beyond the " + std::to_string(data.size()) + " data bytes");
    }
    auto first = data.begin() + d.offset;
    params.push_back({usage, std::vector<std::uint8_t>(first, first + d.length)});
    descriptors.push_back(d);
  }

  std::vector<HostMessage> messages;
  HostCall call{services_.model, job_, services_.programs, messages};
  bool ok = isValidHostName(program) && (library == "*LIBL" || isValidHostName(library))
                ? services_.programs.callProgram(call, library, program, params)
                : call.fail("CPF9811", "Program &1 in library &2 not found.", {program, library});
  registration_.update(job_);
  log("call " + library + "/" + program + " with " + std::to_string(data.size()) +
      " data bytes: " + (ok ? "completed" : "failed"));
  if (!ok) return failure(correlation, roc::kCallFailed, messages);

  for (std::size_t i = 0; i < params.size(); ++i) {
    if (params[i].usage == 1) continue;
    // A program cannot change the length of what it returns.
    params[i].data.resize(descriptors[i].length, 0);
    std::copy(params[i].data.begin(), params[i].data.end(), data.begin() + descriptors[i].offset);
  }
  if (fault.dataLength) {
    data.resize(std::min<std::size_t>(*fault.dataLength, appc::kMaxRecord - kReplyHeaders - 4),
                kDataPad);
    log("program data sent back with " + std::to_string(data.size()) + " bytes (fault)");
  }
  return rocReply(correlation, [&](RecordWriter& w) {
    w.u16(kCpData);
    w.u16(static_cast<std::uint16_t>(data.size()));
    w.bytes(data);
  });
}

}  // namespace merl::hostsim
