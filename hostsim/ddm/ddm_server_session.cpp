#include "hostsim/ddm/ddm_server_session.h"

#include <algorithm>
#include <cstdio>

#include "hostsim/base/host_text.h"
#include "hostsim/base/record_reader.h"
#include "hostsim/base/sim_log.h"
#include "hostsim/ddm/ddm_code_points.h"
#include "hostsim/ddm/ddm_record_access.h"
#include "hostsim/model/host_model.h"
#include "hostsim/programs/host_programs.h"
#include "platform/base/byte_order.h"

namespace merl::hostsim {
namespace {

using ddm::DdmItem;
using ddm::DdmNode;

std::string hex16(std::uint16_t v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%04X", v);
  return buf;
}

// A 2-byte value of a reply, unless a fault asks for another.
std::uint16_t faulted(const ReplyFault& fault, std::uint16_t codePoint, std::uint16_t value) {
  return fault.value && fault.value->first == codePoint ? fault.value->second : value;
}

// Text of a character parameter, trailing blanks removed; names and passwords compare upper case.
std::string upperText(std::span<const std::uint8_t> bytes) {
  return upperCase(fieldText(bytes, ddm::kDataStreamCcsid));
}

// "VvvRrrMmm" of a host version 0x00VVRRMM.
std::string releaseLevel(std::uint32_t version) {
  char text[16];
  std::snprintf(text, sizeof text, "V%02uR%02uM%02u", (version >> 16) & 0xFF, (version >> 8) & 0xFF,
                version & 0xFF);
  return text;
}

}  // namespace

DdmServerSession::DdmServerSession(HostServices& services, std::uint64_t connectionId)
    : services_(services),
      connectionId_(connectionId),
      job_(prestartJob(services.model, kDdmServerJobName, kDdmServerJobUser)),
      registration_(services.model, job_) {}

DdmServerSession::DdmServerSession(HostServices& services, std::uint64_t connectionId,
                                   const std::string& userId, const std::string& password)
    : services_(services), connectionId_(connectionId), user_(upperCase(userId)) {
  if (auto profile = allocationSignOn(services_, user_, password)) {
    job_ = startJob(services_.model, *profile, kDdmPartnerName);
    registration_ = JobRegistration(services_.model, job_);
    startRecordAccess();
  }
  log("sign-on of " + user_ + " by the allocation: " + (signedOn_ ? "accepted" : "refused"));
}

DdmServerSession::~DdmServerSession() = default;

void DdmServerSession::startRecordAccess() {
  signedOn_ = true;
  records_ = std::make_unique<DdmRecordAccess>(services_, job_,
                                               [this](const std::string& line) { log(line); });
}

void DdmServerSession::log(const std::string& line) const {
  if (services_.log.enabled())
    services_.log.write("#" + std::to_string(connectionId_) + " ddm " + line);
}

DdmAnswer DdmServerSession::onChain(const std::vector<ddm::Dss>& chain) {
  std::vector<DdmRequest> requests;
  for (const auto& dss : chain) {
    if (dss.type() == ddm::kDssObject) {
      if (requests.empty() || requests.back().correlation != dss.correlation) {
        throw MalformedRecord("object DSS " + std::to_string(dss.correlation) +
                              " without its request");
      }
      requests.back().objects.push_back(dss.body);
      continue;
    }
    if (dss.type() != ddm::kDssRequest) {
      throw MalformedRecord("DSS of type " + std::to_string(dss.type()) + " in a request chain");
    }
    DdmRequest request;
    request.correlation = dss.correlation;
    // A body that is not exactly one command is answered as a syntax error; the code point, when
    // there is one, still selects the faults.
    if (dss.body.size() >= 4) request.codePoint = getU16BE(dss.body.data() + 2);
    try {
      auto items = ddm::readDdmItems(dss.body);
      request.wellFormed = items.size() == 1;
      if (request.wellFormed) request.parameters = items[0].value;
    } catch (const MalformedRecord&) {
      request.wellFormed = false;
    }
    requests.push_back(std::move(request));
  }

  DdmAnswer out;
  for (const auto& request : requests) {
    if (services_.faults.drop(ServerKind::kDdm, user_, request.codePoint, answered_)) {
      log("dropping the connection (fault) after " + std::to_string(answered_) + " commands");
      out.close = true;
      return out;
    }
    const ReplyFault fault =
        services_.faults.replyFault(ServerKind::kDdm, user_, request.codePoint);
    out.fault.delay += fault.delay;
    if (fault.truncateTo) out.fault.truncateTo = fault.truncateTo;
    if (fault.shortenTo) out.fault.shortenTo = fault.shortenTo;

    DdmReply reply;
    try {
      if (!request.wellFormed) throw MalformedRecord("request DSS without exactly one command");
      reply = answer(request, fault);
    } catch (const MalformedRecord& e) {
      log("command " + hex16(request.codePoint) + ": syntax error: " + e.what());
      reply = {{ddmReplyMessage(ddm::kSyntaxError, ddm::kSeverityError)}, {}};
    }
    ddm::Dss replyDss;
    replyDss.format = ddm::kDssReply;
    replyDss.correlation = request.correlation;
    for (const auto& node : reply.messages)
      ddm::writeDdmNode(replyDss.body, node, fault.omitCodePoint);
    out.reply.push_back(std::move(replyDss));
    if (!reply.objects.empty()) {
      ddm::Dss objectDss;
      objectDss.format = ddm::kDssObject;
      objectDss.correlation = request.correlation;
      for (const auto& node : reply.objects) {
        ddm::writeDdmNode(objectDss.body, node, fault.omitCodePoint);
      }
      out.reply.push_back(std::move(objectDss));
    }
    ++answered_;
  }
  return out;
}

DdmReply DdmServerSession::answer(const DdmRequest& request, const ReplyFault& fault) {
  using Handler = DdmReply (DdmServerSession::*)(const DdmRequest&, const ReplyFault&);
  struct Route {
    std::uint16_t codePoint;
    bool needsSignOn;
    Handler handler;
  };
  static constexpr Route kRoutes[] = {
      {ddm::kExcsat, false, &DdmServerSession::exchangeServerAttributes},
      {ddm::kAccsec, false, &DdmServerSession::accessSecurity},
      {ddm::kSecchk, false, &DdmServerSession::securityCheck},
      {ddm::kSubmitRemoteCommand, true, &DdmServerSession::submitRemoteCommand},
  };
  if (services_.log.enabled()) {
    // The security check carries the password: only its code point is logged.
    const bool secret = request.codePoint == ddm::kSecchk;
    std::size_t objectBytes = 0;
    for (const auto& object : request.objects) objectBytes += object.size();
    log("received " + hex16(request.codePoint) + " (" + std::to_string(request.parameters.size()) +
        " parameter bytes, " + std::to_string(request.objects.size()) + " objects of " +
        std::to_string(objectBytes) + " bytes)" +
        (secret ? "" : "\n" + hexDump(request.parameters)));
  }
  const Route* route = nullptr;
  for (const auto& r : kRoutes) {
    if (r.codePoint == request.codePoint) route = &r;
  }
  const bool record = DdmRecordAccess::handles(request.codePoint);
  if ((record || (route != nullptr && route->needsSignOn)) && !signedOn_) {
    log("command " + hex16(request.codePoint) + " before sign-on: refused");
    return {{ddmReplyMessage(ddm::kNotAuthorized, ddm::kSeverityError)}, {}};
  }
  if (record) return records_->answer(request);
  if (route != nullptr) return (this->*route->handler)(request, fault);
  log("command " + hex16(request.codePoint) + " not supported");
  return {{ddmReplyMessage(ddm::kCommandNotSupported, ddm::kSeverityError)}, {}};
}

DdmReply DdmServerSession::exchangeServerAttributes(const DdmRequest& request,
                                                    const ReplyFault& fault) {
  ddm::DdmParameters p(request.parameters,
                       {ddm::kExternalName, ddm::kReleaseLevel, ddm::kManagerLevels});
  if (const DdmItem* levels = p.find(ddm::kManagerLevels);
      levels && levels->value.size() % 4 != 0) {
    throw MalformedRecord("manager levels of " + std::to_string(levels->value.size()) + " bytes");
  }
  // The one manager the host names; an omit fault for it leaves the list empty.
  std::vector<std::uint8_t> levels;
  if (fault.omitCodePoint != ddm::kSecurityManager) {
    levels.resize(4);
    putU16BE(levels.data(), ddm::kSecurityManager);
    putU16BE(levels.data() + 2, faulted(fault, ddm::kSecurityManager, ddm::kSecurityManagerLevel));
  }
  const std::string name = job_.numberText() + "/" + job_.user + "/" + job_.name;
  log("server attributes: job " + name);
  return {{ddm::ddmObject(ddm::kExcsatReply, {ddm::ddmText(ddm::kExternalName, name),
                                              ddm::ddmText(ddm::kReleaseLevel,
                                                           releaseLevel(services_.model.version())),
                                              ddm::ddmBytes(ddm::kManagerLevels, levels)})},
          {}};
}

DdmReply DdmServerSession::accessSecurity(const DdmRequest& request, const ReplyFault& fault) {
  ddm::DdmParameters p(request.parameters, {ddm::kSecurityMechanism});
  p.u16(ddm::kSecurityMechanism);  // whatever was asked, the one mechanism is offered
  securityAccessed_ = true;
  return {{ddm::ddmObject(ddm::kAccsecReply, {ddm::ddmU16(ddm::kSecurityMechanism,
                                                          faulted(fault, ddm::kSecurityMechanism,
                                                                  ddm::kMechanismUserPassword))})},
          {}};
}

DdmReply DdmServerSession::securityCheck(const DdmRequest& request, const ReplyFault&) {
  ddm::DdmParameters p(request.parameters, {ddm::kSecurityMechanism, ddm::kPassword, ddm::kUserId});
  if (signedOn_ || !securityAccessed_) {
    log("security check " + std::string(signedOn_ ? "after sign-on" : "without ACCSEC"));
    return {{ddmReplyMessage(ddm::kConversationalProtocolError, ddm::kSeverityError)}, {}};
  }
  if (p.u16(ddm::kSecurityMechanism) != ddm::kMechanismUserPassword) {
    return {{ddmReplyMessage(ddm::kParameterValueNotSupported, ddm::kSeverityError)}, {}};
  }
  user_ = upperText(p.require(ddm::kUserId));
  std::string password = upperText(p.require(ddm::kPassword));
  std::uint16_t severity = ddm::kSeverityError;
  std::uint8_t code = ddm::kCheckUserUnknown;
  auto refused = services_.faults.refusal(ServerKind::kDdm, user_);
  if (!refused) refused = services_.faults.refusal(ServerKind::kDdm, user_, ddm::kSecchk);
  auto profile = services_.model.user(user_);
  if (refused) {
    severity = refused->first;
    code = static_cast<std::uint8_t>(refused->second);
  } else if (!profile) {
    code = ddm::kCheckUserUnknown;
  } else if (profile->password != password) {
    code = ddm::kCheckPasswordWrong;
  } else if (profile->expired) {
    code = ddm::kCheckPasswordExpired;
  } else {
    severity = ddm::kSeverityNone;
    code = ddm::kCheckAccepted;
  }
  std::fill(password.begin(), password.end(), '\0');
  if (severity == ddm::kSeverityNone && code == ddm::kCheckAccepted && profile) {
    signOnJob(job_, *profile);
    registration_.update(job_);
    startRecordAccess();
  }
  log("security check of " + user_ + ": " + std::to_string(severity) + "/" + std::to_string(code));
  return {{ddm::ddmObject(ddm::kSecurityCheckReply, {ddm::ddmU16(ddm::kSeverityCode, severity),
                                                     ddm::ddmU8(ddm::kSecurityCheckCode, code)})},
          {}};
}

DdmReply DdmServerSession::submitRemoteCommand(const DdmRequest& request, const ReplyFault&) {
  ddm::DdmParameters p(request.parameters, {ddm::kCommandText});
  const std::string text = toUtf8(p.require(ddm::kCommandText), ddm::kDataStreamCcsid);
  std::vector<HostMessage> messages;
  HostCall call{services_.model, job_, services_.programs, messages};
  const bool ok = services_.programs.runCommand(call, text);
  registration_.update(job_);
  log("command '" + text + "': " + (ok ? "completed" : "failed") + ", " +
      std::to_string(messages.size()) + " messages");
  if (ok) return {{ddmReplyMessage(ddm::kCompleted, ddm::kSeverityNone)}, {}};
  DdmReply reply{{ddmReplyMessage(ddm::kCommandCheck, ddm::kSeverityError)}, {}};
  for (const auto& m : messages) reply.messages.push_back(ddmHostMessage(m));
  return reply;
}

}  // namespace merl::hostsim
