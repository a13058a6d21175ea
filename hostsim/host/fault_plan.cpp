#include "hostsim/host/fault_plan.h"

#include <array>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>
#include <vector>

#include "hostsim/base/parse_number.h"
#include "hostsim/model/host_model.h"

namespace merl::hostsim {
namespace {

unsigned long number(const std::string& word, const std::string& value, unsigned long max) {
  auto n = parseNumber(value, max);
  if (!n) {
    throw std::invalid_argument("fault rule: '" + word + "' needs a number up to " +
                                std::to_string(max));
  }
  return *n;
}

// "A/B" or "A:B": two 16-bit numbers around `separator`.
std::pair<std::uint16_t, std::uint16_t> numberPair(const std::string& word,
                                                   const std::string& value, char separator,
                                                   const char* expected) {
  auto at = value.find(separator);
  if (at == std::string::npos) {
    throw std::invalid_argument(std::string("fault rule: ") + expected + " expected");
  }
  return {static_cast<std::uint16_t>(number(word, value.substr(0, at), 0xFFFF)),
          static_cast<std::uint16_t>(number(word, value.substr(at + 1), 0xFFFF))};
}

// "V.R.M" or "V.R.M.X", each a number up to 255.
std::array<std::uint8_t, 4> releaseBytes(const std::string& word, const std::string& value) {
  std::vector<std::string> parts;
  std::istringstream in(value);
  for (std::string part; std::getline(in, part, '.');) parts.push_back(part);
  if (parts.size() < 3 || parts.size() > 4)
    throw std::invalid_argument("fault rule: '" + word + "' needs V.R.M or V.R.M.X");
  std::array<std::uint8_t, 4> bytes{};
  for (std::size_t i = 0; i < parts.size(); ++i)
    bytes[i] = static_cast<std::uint8_t>(number(word, parts[i], 255));
  return bytes;
}

// A word that only a job rule takes; false when `key` is none of them.
bool parseJobWord(const std::string& word, const std::string& key, const std::string& value,
                  StrmerlFaults& f) {
  auto choice = [&](std::initializer_list<const char*> allowed) {
    for (const char* a : allowed)
      if (value == a) return;
    throw std::invalid_argument("fault rule: '" + word + "' is not a known choice");
  };
  if (key == "signature-length") {
    f.signature.length = number(word, value, 1000);
  } else if (key == "signature-magic") {
    f.signature.magic = static_cast<std::uint16_t>(number(word, value, 0xFFFF));
  } else if (key == "request-type") {
    f.signature.requestType = static_cast<std::uint8_t>(number(word, value, 255));
  } else if (key == "reply-ack") {
    choice({"none"});
    f.signature.withholdReplyAck = true;
  } else if (key == "silent") {
    choice({"connect", "request"});
    (value == "connect" ? f.signature.silent : f.silentOnRequest) = true;
  } else if (key == "handshake") {
    choice({"none"});
    f.noHandshake = true;
  } else if (key == "handshake-length") {
    f.handshakeLength = number(word, value, 256);
  } else if (key == "release") {
    f.release = releaseBytes(word, value);
  } else if (key == "ack") {
    choice({"wrong"});
    f.wrongAck = true;
  } else if (key == "first-record") {
    choice({"empty"});
    f.emptyFirstRecord = true;
  } else if (key == "chunk") {
    choice({"oversized"});
    f.oversizedChunk = true;
  } else {
    return false;
  }
  return true;
}

}  // namespace

FaultRule parseFaultRule(std::string_view text) {
  FaultRule rule;
  std::istringstream in{std::string(text)};
  bool effect = false, jobEffect = false;
  std::string serverWord;  // the last word that only server rules take
  for (std::string word; in >> word;) {
    auto eq = word.find('=');
    if (eq == std::string::npos)
      throw std::invalid_argument("fault rule: '" + word + "' lacks '='");
    std::string key = word.substr(0, eq);
    std::string value = word.substr(eq + 1);
    if (key == "job") {
      rule.job = upperCase(value);
      if (rule.job.empty()) throw std::invalid_argument("fault rule: job= needs a server name");
      continue;
    }
    if (key == "program") {
      rule.program = upperCase(value);
      if (!isValidHostName(rule.program))
        throw std::invalid_argument("fault rule: program= needs a program name");
      continue;
    }
    if (key == "language") {
      rule.language = static_cast<std::uint16_t>(number(word, value, 0xFFFF));
      continue;
    }
    if (key == "length") {
      rule.answerLength = static_cast<std::uint16_t>(number(word, value, 0xFFFF));
      continue;
    }
    if (key == "put-stamp") {
      if (value != "none")
        throw std::invalid_argument("fault rule: '" + word + "' is not a known choice");
      rule.putWithoutStamp = true;
      continue;
    }
    if (key == "member") {
      rule.member = upperCase(value);
      if (rule.member.empty()) throw std::invalid_argument("fault rule: member= needs a name");
      continue;
    }
    if (key == "start") {
      rule.start = static_cast<std::uint32_t>(number(word, value, 0xFFFFFFFF));
      continue;
    }
    if (parseJobWord(word, key, value, rule.jobFaults)) {
      jobEffect = true;
      continue;
    }
    if (key != "drop-after" && key != "delay-ms" && key != "times") serverWord = word;
    if (key == "server") {
      rule.server = serverKindByName(value);
      if (!rule.server) throw std::invalid_argument("fault rule: unknown server '" + value + "'");
    } else if (key == "user") {
      rule.user = upperCase(value);
    } else if (key == "request") {
      rule.requestId = static_cast<std::uint16_t>(number(word, value, 0xFFFF));
    } else if (key == "omit") {
      rule.omitCodePoint = static_cast<std::uint16_t>(number(word, value, 0xFFFF));
      effect = true;
    } else if (key == "value") {
      rule.value = numberPair(word, value, ':', "value=CODEPOINT:VALUE");
      effect = true;
    } else if (key == "data-length") {
      rule.dataLength = number(word, value, 0xFFFF);
      effect = true;
    } else if (key == "refuse") {
      rule.refuse = numberPair(word, value, '/', "refuse=PRIMARY/SECONDARY");
      effect = true;
    } else if (key == "drop-after") {
      rule.dropAfter = static_cast<unsigned>(number(word, value, 1000000));
      effect = true;
    } else if (key == "delay-ms") {
      rule.delay = std::chrono::milliseconds(number(word, value, 600000));
      effect = true;
    } else if (key == "truncate") {
      rule.truncateTo = number(word, value, 1 << 20);
      effect = true;
    } else if (key == "shorten") {
      rule.shortenTo = number(word, value, 1 << 20);
      effect = true;
    } else if (key == "return-code") {
      rule.returnCode = static_cast<std::uint16_t>(number(word, value, 0xFFFF));
      effect = true;
    } else if (key == "times") {
      rule.times = static_cast<int>(number(word, value, 1000000));
    } else {
      throw std::invalid_argument("fault rule: unknown word '" + key + "'");
    }
  }
  if (rule.putWithoutStamp || !rule.member.empty()) {
    // A put rule empties the put's stamp, nothing else.
    const bool other = !rule.job.empty() || jobEffect || !rule.program.empty() || rule.start ||
                       !serverWord.empty() || rule.dropAfter || rule.language || rule.answerLength;
    if (!rule.putWithoutStamp || other) {
      throw std::invalid_argument("fault rule: put-stamp=none takes member= and times=: '" +
                                  std::string(text) + "'");
    }
    return rule;
  }
  if (rule.language || rule.answerLength) {
    // A language rule alters an answer's code, length or size, nothing else.
    const bool other = !rule.job.empty() || jobEffect || !rule.program.empty() || rule.start ||
                       rule.server || !rule.user.empty() || rule.requestId || rule.refuse ||
                       rule.dropAfter || rule.omitCodePoint || rule.dataLength || rule.value ||
                       rule.delay.count() != 0 || rule.shortenTo;
    if (!rule.language || other ||
        !(rule.returnCode || rule.answerLength || rule.truncateTo)) {
      throw std::invalid_argument(
          "fault rule: language=F takes return-code=, length=, truncate= and times=: '" +
          std::string(text) + "'");
    }
    return rule;
  }
  if (!rule.program.empty()) {
    // A program rule fails the call; nothing else of a rule applies to it.
    if (!rule.job.empty() || jobEffect || !serverWord.empty() || rule.dropAfter) {
      throw std::invalid_argument("fault rule: program= takes only start= and times=: '" +
                                  std::string(text) + "'");
    }
    return rule;
  }
  if (rule.start) {
    throw std::invalid_argument("fault rule: start= needs program=NAME: '" + std::string(text) +
                                "'");
  }
  if (!rule.job.empty()) {
    // A job closes after N answer records, or answers its first request late; the other server
    // words are not for jobs.
    if (!serverWord.empty())
      throw std::invalid_argument("fault rule: '" + serverWord + "' is not for a job= rule");
    rule.jobFaults.dropAfter = std::exchange(rule.dropAfter, std::nullopt);
    rule.jobFaults.firstAnswerDelay = std::exchange(rule.delay, std::chrono::milliseconds(0));
    effect = jobEffect || rule.jobFaults.dropAfter.has_value() ||
             rule.jobFaults.firstAnswerDelay.count() > 0;
  } else if (jobEffect) {
    throw std::invalid_argument("fault rule: job words need job=NAME: '" + std::string(text) + "'");
  }
  if (!effect)
    throw std::invalid_argument("fault rule without an effect: '" + std::string(text) + "'");
  return rule;
}

void FaultPlan::add(FaultRule rule) {
  std::lock_guard lock(mutex_);
  rules_.push_back(std::move(rule));
}

void FaultPlan::clear() {
  std::lock_guard lock(mutex_);
  rules_.clear();
}

void FaultPlan::load(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) throw std::invalid_argument("cannot read " + file.string());
  std::string line;
  for (int n = 1; std::getline(in, line); ++n) {
    if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    try {
      add(parseFaultRule(line));
    } catch (const std::invalid_argument& e) {
      throw std::invalid_argument(file.string() + ":" + std::to_string(n) + ": " + e.what());
    }
  }
}

bool FaultPlan::matches(const FaultRule& r, ServerKind server, const std::string& user,
                        std::optional<std::uint16_t> requestId) const {
  if (r.times == 0 || !r.job.empty() || !r.program.empty() || r.language || r.putWithoutStamp)
    return false;
  if (r.server && *r.server != server) return false;
  if (!r.user.empty() && r.user != user) return false;
  if (r.requestId && (!requestId || *r.requestId != *requestId)) return false;
  return true;
}

void FaultPlan::use(FaultRule& r) {
  if (r.times > 0) --r.times;
}

std::optional<std::pair<std::uint16_t, std::uint16_t>> FaultPlan::refusal(
    ServerKind server, const std::string& user, std::optional<std::uint16_t> requestId) {
  std::lock_guard lock(mutex_);
  for (auto& r : rules_) {
    if (r.refuse && r.requestId == requestId && matches(r, server, user, requestId)) {
      use(r);
      return r.refuse;
    }
  }
  return std::nullopt;
}

bool FaultPlan::drop(ServerKind server, const std::string& user, std::uint16_t requestId,
                     unsigned answered) {
  std::lock_guard lock(mutex_);
  for (auto& r : rules_) {
    if (r.dropAfter && *r.dropAfter == answered && matches(r, server, user, requestId)) {
      use(r);
      return true;
    }
  }
  return false;
}

ReplyFault FaultPlan::replyFault(ServerKind server, const std::string& user,
                                 std::uint16_t requestId) {
  std::lock_guard lock(mutex_);
  ReplyFault out;
  for (auto& r : rules_) {
    if (r.refuse || r.dropAfter) continue;
    if (!matches(r, server, user, requestId)) continue;
    if (r.omitCodePoint) out.omitCodePoint = r.omitCodePoint;
    if (r.dataLength) out.dataLength = r.dataLength;
    if (r.value) out.value = r.value;
    out.delay += r.delay;
    if (r.truncateTo) out.truncateTo = r.truncateTo;
    if (r.shortenTo) out.shortenTo = r.shortenTo;
    if (r.returnCode) out.returnCode = r.returnCode;
    use(r);
  }
  return out;
}

StrmerlFaults FaultPlan::jobFaults(const std::string& job) {
  std::lock_guard lock(mutex_);
  StrmerlFaults out;
  for (auto& r : rules_) {
    if (r.job.empty() || r.job != upperCase(job) || r.times == 0) continue;
    const StrmerlFaults& f = r.jobFaults;
    SignatureFaults& s = out.signature;
    if (f.signature.length) s.length = f.signature.length;
    if (f.signature.magic) s.magic = f.signature.magic;
    if (f.signature.requestType) s.requestType = f.signature.requestType;
    s.silent |= f.signature.silent;
    s.withholdReplyAck |= f.signature.withholdReplyAck;
    out.noHandshake |= f.noHandshake;
    if (f.handshakeLength) out.handshakeLength = f.handshakeLength;
    if (f.release) out.release = f.release;
    out.silentOnRequest |= f.silentOnRequest;
    if (f.dropAfter) out.dropAfter = f.dropAfter;
    out.firstAnswerDelay += f.firstAnswerDelay;
    out.wrongAck |= f.wrongAck;
    out.oversizedChunk |= f.oversizedChunk;
    out.emptyFirstRecord |= f.emptyFirstRecord;
    use(r);
  }
  return out;
}

bool FaultPlan::failsCall(std::string_view program, std::uint32_t start) {
  std::lock_guard lock(mutex_);
  for (auto& r : rules_) {
    if (r.program.empty() || r.program != program || r.times == 0) continue;
    if (r.start && *r.start != start) continue;
    use(r);
    return true;
  }
  return false;
}

std::optional<LanguageFault> FaultPlan::languageFault(std::uint16_t function) {
  std::lock_guard lock(mutex_);
  for (auto& r : rules_) {
    if (!r.language || *r.language != function || r.times == 0) continue;
    use(r);
    return LanguageFault{r.returnCode, r.answerLength, r.truncateTo};
  }
  return std::nullopt;
}

bool FaultPlan::putWithoutStamp(std::string_view member) {
  std::lock_guard lock(mutex_);
  for (auto& r : rules_) {
    if (!r.putWithoutStamp || r.times == 0 || (!r.member.empty() && r.member != member)) continue;
    use(r);
    return true;
  }
  return false;
}

}  // namespace merl::hostsim
