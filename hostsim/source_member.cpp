#include "hostsim/source_member.h"

#include <array>
#include <cstdio>
#include <ctime>
#include <map>
#include <mutex>

#include "hostsim/host_text.h"

namespace merl::hostsim {
namespace {

// How each host byte of a CCSID is written in a numbered line.
using ByteTexts = std::array<std::string, 256>;

const ByteTexts& byteTextsOf(std::uint32_t ccsid) {
  static std::mutex mutex;  // guards tables
  static std::map<std::uint32_t, ByteTexts> tables;
  std::lock_guard lock(mutex);
  auto [it, added] = tables.try_emplace(ccsid);
  if (!added) return it->second;
  try {
    for (unsigned b = 0; b < 256; ++b) {
      const std::uint8_t byte = static_cast<std::uint8_t>(b);
      std::string text = toUtf8(std::span(&byte, 1), ccsid);
      if (text == "\\") {
        text = "\\\\";
      } else if (text == "\n") {
        text = "\\n";
      } else if (text == "\r") {
        text = "\\r";
      } else if (fromUtf8(text, ccsid) != std::vector<std::uint8_t>{byte}) {
        char hex[5];
        std::snprintf(hex, sizeof hex, "\\x%02X", b);
        text = hex;
      }
      it->second[b] = std::move(text);
    }
  } catch (...) {
    tables.erase(it);
    throw;
  }
  return it->second;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The host bytes of a numbered line's data: text through the CCSID, escapes resolved; a
// backslash that starts no escape stands for itself.
std::vector<std::uint8_t> decodeData(std::string_view line, std::uint32_t ccsid) {
  std::vector<std::uint8_t> out;
  std::string run;
  auto flush = [&] {
    auto bytes = fromUtf8(run, ccsid);
    out.insert(out.end(), bytes.begin(), bytes.end());
    run.clear();
  };
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    const char next = i + 1 < line.size() ? line[i + 1] : '\0';
    if (c != '\\' || next == '\0') {
      run += c;
    } else if (next == '\\' || next == 'n' || next == 'r') {
      run += next == 'n' ? '\n' : next == 'r' ? '\r' : '\\';
      ++i;
    } else if (next == 'x' && i + 3 < line.size() && hexDigit(line[i + 2]) >= 0 &&
               hexDigit(line[i + 3]) >= 0) {
      flush();
      out.push_back(static_cast<std::uint8_t>(hexDigit(line[i + 2]) * 16 + hexDigit(line[i + 3])));
      i += 3;
    } else {
      run += c;
    }
  }
  flush();
  return out;
}

std::uint32_t digits(std::string_view s) {
  std::uint32_t n = 0;
  for (char c : s) n = n * 10 + static_cast<std::uint32_t>(c - '0');
  return n;
}

bool numbered(std::string_view line) {
  if (line.size() < 12) return false;
  for (std::size_t i = 0; i < 12; ++i) {
    if (line[i] < '0' || line[i] > '9') return false;
  }
  return true;
}

}  // namespace

std::uint32_t followingSequence(std::uint32_t previous) {
  if (previous + 100 <= kMaxSequence) return previous + 100;
  return previous < kMaxSequence ? previous + 1 : kMaxSequence;
}

std::string memberStamp(std::int64_t changed) {
  const std::time_t t = static_cast<std::time_t>(changed);
  std::tm tm{};
  ::gmtime_r(&t, &tm);
  char text[32];
  std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", (tm.tm_year + 1900) % 10000,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return text;
}

std::vector<SourceRecord> readMemberRecords(std::string_view text, std::uint32_t ccsid) {
  std::vector<SourceRecord> records;
  std::uint32_t previous = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    SourceRecord r;
    if (numbered(line)) {
      r.sequence = digits(line.substr(0, 6));
      r.date = digits(line.substr(6, 6));
      r.data = decodeData(line.substr(12), ccsid);
    } else {
      r.sequence = followingSequence(previous);
      r.data = fromUtf8(line, ccsid);
    }
    previous = r.sequence;
    records.push_back(std::move(r));
  }
  return records;
}

std::string writeMemberRecords(const std::vector<SourceRecord>& records, std::uint32_t ccsid) {
  const ByteTexts& texts = byteTextsOf(ccsid);
  std::string out;
  for (const auto& r : records) {
    char number[16];
    std::snprintf(number, sizeof number, "%06u%06u", r.sequence % 1000000u, r.date % 1000000u);
    out += number;
    for (std::uint8_t b : r.data) out += texts[b];
    out += '\n';
  }
  return out;
}

}  // namespace merl::hostsim
