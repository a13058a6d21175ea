#include "hostsim/hostserver/host_server_session.h"

#include <algorithm>
#include <cstdio>
#include <random>

#include "hostsim/base/host_text.h"
#include "hostsim/base/record_reader.h"
#include "hostsim/base/record_writer.h"
#include "hostsim/base/sim_log.h"
#include "hostsim/host/fault_plan.h"
#include "hostsim/hostserver/host_message_record.h"
#include "hostsim/model/host_model.h"
#include "hostsim/programs/host_programs.h"

namespace merl::hostsim {
namespace {

// Sign-on values travel in this CCSID, whatever the host's own.
constexpr std::uint32_t kSignonCcsid = 500;

constexpr std::uint16_t kCpUserId = 0x1104;
constexpr std::uint16_t kCpPassword = 0x1105;
constexpr std::uint16_t kCpNewPassword = 0x110D;
constexpr std::uint16_t kCpClientVersion = 0x1101;
constexpr std::uint16_t kCpClientLevel = 0x1102;
constexpr std::uint16_t kCpCommandText = 0x1101;
constexpr std::uint16_t kCpMessage = 0x1102;
constexpr std::uint16_t kCpParameter = 0x1103;
constexpr std::uint16_t kCpTable = 0x0004;

constexpr std::uint16_t kServerLevel = 10;
constexpr std::uint16_t kCommandFailed = 0x0400;
constexpr std::uint16_t kCallFailed = 0x0500;
constexpr std::uint16_t kTableNotAvailable = 2;
constexpr std::size_t kMaxParameterBytes = 0xFFFF;

std::string hex16(std::uint16_t v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%04X", v);
  return buf;
}

Block8 randomSeed() {
  thread_local std::mt19937_64 engine{std::random_device{}()};
  std::uint64_t v = engine();
  Block8 b{};
  for (std::size_t i = 0; i < 8; ++i) b[i] = static_cast<std::uint8_t>(v >> (8 * i));
  return b;
}

bool sameBytes(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  if (a.size() != b.size()) return false;
  std::uint8_t diff = 0;  // no early exit: the time taken says nothing about the password
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<std::uint8_t>(a[i] ^ b[i]);
  return diff == 0;
}

void expectValue(RecordReader& r, std::uint32_t got, std::uint32_t want, const char* what) {
  if (got != want) {
    r.fail(std::string(what) + " is " + std::to_string(got) + ", " + std::to_string(want) +
           " expected");
  }
}

std::vector<std::uint8_t> codesReply(std::uint16_t serverId, std::uint32_t correlation,
                                     std::uint16_t replyId, std::uint16_t primary,
                                     std::uint16_t secondary) {
  RecordWriter w;
  beginReply(w, serverId, correlation, replyId);
  w.u16(primary);
  w.u16(secondary);
  return finishReply(w, 4);
}

}  // namespace

std::optional<UserProfile> allocationSignOn(HostServices& services, const std::string& user,
                                            std::string_view password) {
  auto profile = services.model.user(user);
  if (services.faults.refusal(ServerKind::kAppc, user).has_value()) return std::nullopt;
  if (!profile || profile->password != upperCase(password) || profile->expired) return std::nullopt;
  return profile;
}

HostServerSession::HostServerSession(HostServices& services, ServerKind kind,
                                     std::uint64_t connectionId)
    : services_(services),
      kind_(kind),
      serverId_(traitsOf(kind).serverId),
      connectionId_(connectionId) {}

void HostServerSession::log(const std::string& line) const {
  if (!services_.log.enabled()) return;
  services_.log.write("#" + std::to_string(connectionId_) + " " + traitsOf(kind_).name + " " +
                      line);
}

SessionResult HostServerSession::onRecord(std::span<const std::uint8_t> record) {
  RecordReader r(record);
  std::uint32_t total = r.u32("total length");
  if (total != record.size() || total < 20) {
    r.fail("total length " + std::to_string(total) + " for a record of " +
           std::to_string(record.size()) + " bytes");
  }
  expectValue(r, r.u16("header id"), 0, "header id");
  std::uint16_t serverId = r.u16("server id");
  if (serverId != serverId_)
    r.fail("server id " + hex16(serverId) + " sent to " + hex16(serverId_));
  expectValue(r, r.u32("instance"), 0, "instance");
  Header h{};
  h.correlation = r.u32("correlation id");
  std::uint16_t templateLength = r.u16("template length");
  h.requestId = r.u16("request id");
  // Every request gives the bytes behind the header as its template length, except the
  // change-password request, which gives 1.
  std::uint32_t wantTemplate = h.requestId == request::kChangePassword ? 1 : total - 20;
  expectValue(r, templateLength, wantTemplate, "template length");

  if (services_.log.enabled()) {
    // The change-password request carries passwords in the clear and the start-server request
    // the password substitute: only their headers are logged.
    bool secret = h.requestId == request::kChangePassword || h.requestId == request::kStartServer;
    std::size_t shown = secret ? 20 : record.size();
    log("received " + hex16(h.requestId) + " (" + std::to_string(total) + " bytes)\n" +
        hexDump(record.first(shown)));
  }

  RecordReader body = r.sub(r.remaining(), "request body");
  using Handler = SessionResult (HostServerSession::*)(const Header&, RecordReader&);
  struct Route {
    ServerKind kind;
    std::uint16_t requestId;
    bool needsSignon;
    Handler handler;  // null: the header-only end request
  };
  static constexpr Route kRoutes[] = {
      {ServerKind::kSignon, request::kSignonAttributes, false,
       &HostServerSession::signonAttributes},
      {ServerKind::kSignon, request::kChangePassword, false, &HostServerSession::changePassword},
      {ServerKind::kSignon, request::kSignonEnd, false, nullptr},
      {ServerKind::kCentral, request::kExchangeSeeds, false, &HostServerSession::exchangeSeeds},
      {ServerKind::kCentral, request::kStartServer, false, &HostServerSession::startServer},
      {ServerKind::kCentral, request::kCentralAttributes, true,
       &HostServerSession::centralAttributes},
      {ServerKind::kCentral, request::kConversionTable, true, &HostServerSession::conversionTable},
      {ServerKind::kCentral, request::kCentralEnd, false, nullptr},
      {ServerKind::kRemoteCommand, request::kExchangeSeeds, false,
       &HostServerSession::exchangeSeeds},
      {ServerKind::kRemoteCommand, request::kStartServer, false, &HostServerSession::startServer},
      {ServerKind::kRemoteCommand, request::kCommandAttributes, true,
       &HostServerSession::commandAttributes},
      {ServerKind::kRemoteCommand, request::kRunCommand, true, &HostServerSession::runCommand},
      {ServerKind::kRemoteCommand, request::kCallProgram, true, &HostServerSession::callProgram},
      {ServerKind::kRemoteCommand, request::kCommandEnd, false, nullptr},
  };
  for (const auto& route : kRoutes) {
    if (route.kind != kind_ || route.requestId != h.requestId) continue;
    if (route.handler == nullptr) {
      body.expectEnd("end request");
      log("end of session");
      return {{}, true};
    }
    if (route.needsSignon && !signedOn_)
      r.fail("request " + hex16(h.requestId) + " before sign-on");
    return (this->*route.handler)(h, body);
  }
  r.fail("request id " + hex16(h.requestId) + " unknown to this server");
}

SessionResult HostServerSession::exchangeSeeds(const Header& h, RecordReader& body) {
  Block8 seed{};
  auto bytes = body.bytes(8, "client seed");
  body.expectEnd("seeds request");
  std::copy(bytes.begin(), bytes.end(), seed.begin());
  RecordWriter w;
  beginReply(w, serverId_, h.correlation, reply::kExchangeSeeds);
  if (auto codes = services_.faults.refusal(kind_, user_, request::kExchangeSeeds)) {
    // A refused exchange gives no seed, so no sign-on can follow it.
    log("seeds exchange refused: " + std::to_string(codes->first) + "/" +
        std::to_string(codes->second));
    clientSeed_.reset();
    w.u16(codes->first);
    w.u16(codes->second);
    w.bytes(Block8{});
    return {finishReply(w, 12), false};
  }
  clientSeed_ = seed;
  serverSeed_ = randomSeed();
  w.u16(0);  // return code
  w.u16(0);
  w.bytes(serverSeed_);
  return {finishReply(w, 12), false};
}

std::pair<std::uint16_t, std::uint16_t> HostServerSession::checkSignon(
    std::span<const std::uint8_t> userId, std::span<const std::uint8_t> substitute) {
  user_ = upperCase(fieldText(userId, kSignonCcsid));
  if (signedOn_) return {signon::kSequencePrimary, 2};
  if (!clientSeed_) return {signon::kSequencePrimary, 1};
  Block8 clientSeed = *clientSeed_;
  clientSeed_.reset();  // a substitute proves one sign-on only
  if (auto codes = services_.faults.refusal(kind_, user_)) return *codes;
  auto profile = services_.model.user(user_);
  if (!profile) return {signon::kUnknownUserPrimary, 1};
  auto hostUser = fixedField(profile->name, 10, kSignonCcsid);
  auto hostPassword = fixedField(profile->password, 10, kSignonCcsid);
  Block8 want = passwordSubstitute(std::span<const std::uint8_t, 10>(hostUser.data(), 10),
                                   std::span<const std::uint8_t, 10>(hostPassword.data(), 10),
                                   clientSeed, serverSeed_);
  std::fill(hostPassword.begin(), hostPassword.end(), 0);
  if (!sameBytes(want, substitute)) return {signon::kPasswordPrimary, signon::kPasswordIncorrect};
  if (profile->expired) return {signon::kPasswordPrimary, signon::kPasswordExpired};

  signedOn_ = true;
  job_ = startJob(services_.model, *profile, Job{}.name);
  registration_ = JobRegistration(services_.model, job_);
  return {0, 0};
}

SessionResult HostServerSession::startServer(const Header& h, RecordReader& body) {
  expectValue(body, body.u8("password form"), 1, "password form");
  expectValue(body, body.u8("reply wanted"), 1, "reply wanted");
  auto items = readItems(body);
  if (items.size() != 2)
    body.fail("start-server request with " + std::to_string(items.size()) + " items");
  auto userId = requireItem(items, kCpUserId, 10);
  auto substitute = requireItem(items, kCpPassword, 8);
  auto [primary, secondary] = checkSignon(userId, substitute);
  log("sign-on of " + user_ + ": " + std::to_string(primary) + "/" + std::to_string(secondary));
  return {codesReply(serverId_, h.correlation, reply::kStartServer, primary, secondary), false};
}

SessionResult HostServerSession::signonAttributes(const Header& h, RecordReader& body) {
  auto items = readItems(body);
  if (items.size() != 2)
    body.fail("attribute request with " + std::to_string(items.size()) + " items");
  requireItem(items, kCpClientVersion, 4);
  requireItem(items, kCpClientLevel, 2);
  RecordWriter w;
  beginReply(w, serverId_, h.correlation, reply::kSignonAttributes);
  w.u16(0);
  w.u16(0);
  auto version = w.beginItem(kCpClientVersion);
  w.u32(services_.model.version());
  w.endItem(version);
  auto level = w.beginItem(kCpClientLevel);
  w.u16(kServerLevel);
  w.endItem(level);
  return {finishReply(w, 4), false};
}

SessionResult HostServerSession::changePassword(const Header& h, RecordReader& body) {
  expectValue(body, body.u8("change-password form"), 0, "change-password form");
  auto items = readItems(body);
  if (items.size() != 3)
    body.fail("change-password request with " + std::to_string(items.size()) + " items");
  std::string name = upperCase(fieldText(requireItem(items, kCpUserId, 10), kSignonCcsid));
  std::string oldPassword = fieldText(requireItem(items, kCpPassword, 10), kSignonCcsid);
  std::string newPassword = fieldText(requireItem(items, kCpNewPassword, 10), kSignonCcsid);
  user_ = name;
  std::pair<std::uint16_t, std::uint16_t> codes{0, 0};
  if (auto refused = services_.faults.refusal(kind_, user_)) {
    codes = *refused;
  } else {
    switch (services_.model.changePassword(name, oldPassword, newPassword)) {
      case PasswordChange::kChanged:
        break;
      case PasswordChange::kUnknownUser:
        codes = {signon::kUnknownUserPrimary, 1};
        break;
      case PasswordChange::kWrongPassword:
        codes = {signon::kPasswordPrimary, signon::kPasswordIncorrect};
        break;
      case PasswordChange::kNewPasswordNotValid:
        codes = {signon::kPasswordPrimary, signon::kNewPasswordNotValid};
        break;
      case PasswordChange::kSameAsOld:
        codes = {signon::kPasswordPrimary, signon::kNewPasswordSameAsOld};
        break;
    }
  }
  std::fill(oldPassword.begin(), oldPassword.end(), '\0');
  std::fill(newPassword.begin(), newPassword.end(), '\0');
  log("password change of " + name + ": " + std::to_string(codes.first) + "/" +
      std::to_string(codes.second));
  return {codesReply(serverId_, h.correlation, reply::kChangePassword, codes.first, codes.second),
          false};
}

SessionResult HostServerSession::centralAttributes(const Header& h, RecordReader& body) {
  body.u16("reserved");
  body.u16("reserved");
  body.u32("workstation CCSID");
  body.u32("attribute");
  body.u16("reserved");
  body.u16("reserved");
  body.u16("reserved");
  body.expectEnd("central attribute request");
  RecordWriter w;
  beginReply(w, serverId_, h.correlation, reply::kCentralAttributes);
  w.u16(0);
  w.u32(services_.model.systemCcsid());
  w.u32(services_.model.version());
  w.u16(kServerLevel);
  return {finishReply(w, 12), false};
}

SessionResult HostServerSession::conversionTable(const Header& h, RecordReader& body) {
  body.u16("reserved");
  std::uint32_t source = body.u32("source CCSID");
  std::uint32_t target = body.u32("target CCSID");
  body.u16("table form");
  body.u16("table form");
  auto items = readItems(body);
  if (items.size() != 1) body.fail("table request with " + std::to_string(items.size()) + " items");
  auto in = requireItem(items, kCpTable, 256);
  auto table =
      hostsim::conversionTable(source, target, std::span<const std::uint8_t, 256>(in.data(), 256));
  log("conversion table " + std::to_string(source) + " -> " + std::to_string(target) +
      (table ? "" : ": not available"));
  RecordWriter w;
  beginReply(w, serverId_, h.correlation, reply::kConversionTable);
  w.u16(table ? 0 : kTableNotAvailable);
  w.u16(0);
  w.u32(target);
  if (table) {
    auto item = w.beginItem(kCpTable);
    w.bytes(*table);
    w.endItem(item);
  }
  return {finishReply(w, 8), false};
}

SessionResult HostServerSession::commandAttributes(const Header& h, RecordReader& body) {
  body.u32("workstation CCSID");
  auto language = body.bytes(4, "language");
  for (std::uint8_t digit : language) {
    if (digit < 0xF0 || digit > 0xF9) body.fail("language is not four EBCDIC digits");
  }
  body.u32("attribute");
  body.u16("reserved");
  body.expectEnd("attribute request");
  RecordWriter w;
  beginReply(w, serverId_, h.correlation, reply::kCommandAttributes);
  w.u16(0);
  w.u32(services_.model.systemCcsid());
  w.bytes(language);
  w.u32(services_.model.version());
  w.u16(kServerLevel);
  return {finishReply(w, 16), false};
}

std::vector<std::uint8_t> HostServerSession::messagesReply(
    const Header& h, std::uint16_t returnCode, const std::vector<HostMessage>& messages) const {
  const std::uint32_t ccsid = job_.textCcsid();
  RecordWriter w;
  beginReply(w, serverId_, h.correlation, reply::kMessages);
  w.u16(returnCode);
  w.u16(static_cast<std::uint16_t>(messages.size()));
  for (const auto& m : messages) {
    auto item = w.beginItem(kCpMessage);
    writeMessageRecord(w, m, ccsid);
    w.endItem(item);
  }
  return finishReply(w, 4);
}

SessionResult HostServerSession::runCommand(const Header& h, RecordReader& body) {
  expectValue(body, body.u8("message option"), 0, "message option");
  auto items = readItems(body);
  if (items.size() != 1 || items[0].codePoint != kCpCommandText) {
    body.fail("run-command request without exactly one command item");
  }
  std::string text = toUtf8(items[0].data, job_.textCcsid());
  std::vector<HostMessage> messages;
  HostCall call{services_.model, job_, services_.programs, messages};
  bool ok = services_.programs.runCommand(call, text);
  registration_.update(job_);
  log("command '" + text + "': " + (ok ? "completed" : "failed") + ", " +
      std::to_string(messages.size()) + " messages");
  return {messagesReply(h, ok ? 0 : kCommandFailed, messages), false};
}

SessionResult HostServerSession::callProgram(const Header& h, RecordReader& body) {
  const std::uint32_t ccsid = job_.textCcsid();
  std::string program = upperCase(fieldText(body.bytes(10, "program name"), ccsid));
  std::string library = upperCase(fieldText(body.bytes(10, "library name"), ccsid));
  expectValue(body, body.u8("call option"), 0, "call option");
  std::uint16_t count = body.u16("parameter count");
  if (count > kMaxProgramParameters) body.fail("parameter count " + std::to_string(count));
  std::vector<ProgramParameter> params;
  std::vector<std::uint32_t> declared;  // a program cannot change what length it returns
  std::size_t totalBytes = 0;
  for (std::uint16_t i = 0; i < count; ++i) {
    std::uint32_t itemLength = body.u32("parameter item length");
    if (itemLength < 12 || itemLength - 4 > body.remaining()) {
      body.fail("parameter item length " + std::to_string(itemLength));
    }
    RecordReader item = body.sub(itemLength - 4, "parameter item");
    expectValue(item, item.u16("parameter code point"), kCpParameter, "parameter code point");
    std::uint32_t length = item.u32("parameter length");
    std::uint16_t usage = item.u16("parameter usage");
    if (usage < 1 || usage > 3) item.fail("parameter usage " + std::to_string(usage));
    if (length > kMaxParameterBytes || (totalBytes += length) > kMaxRequestLength * 4) {
      item.fail("parameter length " + std::to_string(length));
    }
    ProgramParameter p;
    p.usage = usage;
    if (usage == 2) {
      p.data.assign(length, 0);
    } else {
      auto data = item.bytes(length, "parameter data");
      p.data.assign(data.begin(), data.end());
    }
    item.expectEnd("parameter item");
    params.push_back(std::move(p));
    declared.push_back(length);
  }
  body.expectEnd("call-program request");

  std::vector<HostMessage> messages;
  HostCall call{services_.model, job_, services_.programs, messages};
  bool ok = isValidHostName(program) && (library == "*LIBL" || isValidHostName(library))
                ? services_.programs.callProgram(call, library, program, params)
                : call.fail("CPF9811", "Program &1 in library &2 not found.", {program, library});
  registration_.update(job_);
  log("call " + library + "/" + program + ": " + (ok ? "completed" : "failed"));
  if (!ok) return {messagesReply(h, kCallFailed, messages), false};

  RecordWriter w;
  beginReply(w, serverId_, h.correlation, reply::kCallProgram);
  w.u16(0);
  std::size_t countAt = w.size();
  w.u16(0);
  std::uint16_t returned = 0;
  for (std::size_t i = 0; i < params.size(); ++i) {
    if (params[i].usage == 1) continue;
    params[i].data.resize(declared[i], 0);
    auto item = w.beginItem(kCpParameter);
    w.u32(static_cast<std::uint32_t>(params[i].data.size()));
    w.u16(params[i].usage);
    w.bytes(params[i].data);
    w.endItem(item);
    ++returned;
  }
  w.patchU16(countAt, returned);
  return {finishReply(w, 4), false};
}

}  // namespace merl::hostsim
