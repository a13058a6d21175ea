#include "hostsim/files/source_member.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <mutex>
#include <stdexcept>

#include "hostsim/base/data_files.h"
#include "hostsim/base/host_text.h"

namespace merl::hostsim {
namespace {

// How much of a member file is read or written at a time.
constexpr std::size_t kFilePiece = std::size_t{1} << 20;

// How each host byte of a CCSID is written in a numbered line: one to four characters.
struct ByteText {
  std::array<char, 4> chars{};
  std::uint8_t length = 0;
};
using ByteTexts = std::array<ByteText, 256>;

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
      } else if (text.size() > ByteText{}.chars.size() ||
                 fromUtf8(text, ccsid) != std::vector<std::uint8_t>{byte}) {
        char hex[5];
        std::snprintf(hex, sizeof hex, "\\x%02X", b);
        text = hex;
      }
      ByteText& entry = it->second[b];
      std::memcpy(entry.chars.data(), text.data(), text.size());
      entry.length = static_cast<std::uint8_t>(text.size());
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

// A record's line in the numbered form, added to `out`.
void appendRecordText(std::string& out, std::uint32_t sequence, std::uint32_t date,
                      std::span<const std::uint8_t> data, const ByteTexts& texts) {
  constexpr std::size_t kDigits = 6;
  // Written in place into room for the longest line, then cut to what was written.
  const std::size_t start = out.size();
  out.resize(start + 2 * kDigits + data.size() * ByteText{}.chars.size() + 1);
  char* at = out.data() + start;
  for (std::uint32_t number : {sequence % 1000000u, date % 1000000u}) {
    for (std::size_t i = kDigits; i-- > 0; number /= 10)
      at[i] = static_cast<char>('0' + number % 10);
    at += kDigits;
  }
  for (std::uint8_t b : data) {
    std::memcpy(at, texts[b].chars.data(), texts[b].chars.size());
    at += texts[b].length;
  }
  *at++ = '\n';
  out.resize(static_cast<std::size_t>(at - out.data()));
}

// The records of a member file's text given in pieces of any size: each line becomes a record
// once its line end (or the text's end) has come. `Add` takes the sequence number, the date
// and the data (std::vector<std::uint8_t>&&).
template <typename Add>
class MemberLines {
 public:
  MemberLines(std::uint32_t ccsid, Add add) : ccsid_(ccsid), add_(std::move(add)) {}

  void add(std::string_view text) {
    for (std::size_t end; (end = text.find('\n')) != std::string_view::npos;) {
      if (partial_.empty()) {
        line(text.substr(0, end));
      } else {
        partial_.append(text.substr(0, end));
        line(partial_);
        partial_.clear();
      }
      text.remove_prefix(end + 1);
    }
    partial_.append(text);
  }
  // The last line, when the text does not end with a line end.
  void finish() {
    if (!partial_.empty()) line(partial_);
    partial_.clear();
  }

 private:
  void line(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::uint32_t sequence = 0, date = 0;
    std::vector<std::uint8_t> data;
    if (numbered(line)) {
      sequence = digits(line.substr(0, 6));
      date = digits(line.substr(6, 6));
      data = decodeData(line.substr(12), ccsid_);
    } else {
      sequence = followingSequence(previous_);
      data = fromUtf8(line, ccsid_);
    }
    previous_ = sequence;
    add_(sequence, date, std::move(data));
  }

  std::uint32_t ccsid_;
  Add add_;
  std::string partial_;  // a line whose end has not come yet
  std::uint32_t previous_ = 0;
};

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
  MemberLines lines(ccsid, [&](std::uint32_t sequence, std::uint32_t date, auto&& data) {
    records.push_back({sequence, date, std::move(data)});
  });
  lines.add(text);
  lines.finish();
  return records;
}

std::string writeMemberRecords(const std::vector<SourceRecord>& records, std::uint32_t ccsid) {
  const ByteTexts& texts = byteTextsOf(ccsid);
  std::string out;
  for (const auto& r : records) appendRecordText(out, r.sequence, r.date, r.data, texts);
  return out;
}

SourceRecords readMemberFile(const std::filesystem::path& file, std::uint32_t ccsid) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  SourceRecords records;
  MemberLines lines(ccsid, [&](std::uint32_t sequence, std::uint32_t date, const auto& data) {
    records.add(sequence, date, data);
  });
  std::vector<char> piece(kFilePiece);
  while (in) {
    in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
    lines.add({piece.data(), static_cast<std::size_t>(in.gcount())});
  }
  if (in.bad()) throw std::runtime_error("cannot read " + file.string());
  lines.finish();
  return records;
}

void writeMemberFile(const std::filesystem::path& file, const SourceRecords& records,
                     std::uint32_t ccsid, std::optional<std::int64_t> modified) {
  const ByteTexts& texts = byteTextsOf(ccsid);
  writeAtomically(
      file,
      [&](std::ostream& out) {
        std::string text;
        for (std::size_t i = 0; i < records.size(); ++i) {
          const SourceRecordView r = records.view(i);
          appendRecordText(text, r.sequence, r.date, r.data, texts);
          if (text.size() >= kFilePiece || i + 1 == records.size()) {
            out << text;
            text.clear();
          }
        }
      },
      modified);
}

}  // namespace merl::hostsim
