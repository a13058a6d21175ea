#include "hostsim/base/host_text.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "platform/text/iconv_open.h"

namespace merl::hostsim {
namespace {

struct CcsidName {
  std::uint32_t ccsid;
  const char* iconvName;
  bool ebcdic;
};

// The CCSIDs served, sorted by CCSID: single-byte ones, and 5035 (Japanese, mixed single and
// double byte) for jobs whose names and numbers are single-byte text while their members'
// records hold double-byte runs as they stand.
constexpr CcsidName kCcsids[] = {
    {37, "CP037", true},     {273, "CP273", true},   {277, "CP277", true},   {278, "CP278", true},
    {280, "CP280", true},    {284, "CP284", true},   {285, "CP285", true},   {297, "CP297", true},
    {437, "CP437", false},   {500, "CP500", true},   {819, "CP819", false},  {850, "CP850", false},
    {871, "CP871", true},    {1140, "CP1140", true}, {1141, "CP1141", true}, {1148, "CP1148", true},
    {1252, "CP1252", false}, {5035, "CP939", true},
};
static_assert(std::is_sorted(std::begin(kCcsids), std::end(kCcsids),
                             [](const CcsidName& a, const CcsidName& b) {
                               return a.ccsid < b.ccsid;
                             }));

const CcsidName* find(std::uint32_t ccsid) {
  auto it = std::lower_bound(std::begin(kCcsids), std::end(kCcsids), ccsid,
                             [](const CcsidName& e, std::uint32_t c) { return e.ccsid < c; });
  return it != std::end(kCcsids) && it->ccsid == ccsid ? it : nullptr;
}

const CcsidName& require(std::uint32_t ccsid) {
  const CcsidName* e = find(ccsid);
  if (e == nullptr) throw std::invalid_argument("CCSID " + std::to_string(ccsid) + " not served");
  return *e;
}

// Converts all of `in` through `cd`; an input sequence that cannot be converted is skipped
// (one byte) and `substitute` written in its place.
std::string convertWith(iconv_t cd, std::string_view in, std::string_view substitute) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);  // initial state
  std::string out;
  out.resize(in.size() * 4 + 16);
  char* src = const_cast<char*>(in.data());
  std::size_t srcLeft = in.size();
  std::size_t used = 0;
  while (srcLeft > 0) {
    char* dst = out.data() + used;
    std::size_t dstLeft = out.size() - used;
    std::size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    used = out.size() - dstLeft;
    if (r != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) {
      out.resize(out.size() * 2);
    } else {  // EILSEQ or EINVAL: replace one input byte
      if (out.size() - used < substitute.size()) out.resize(out.size() * 2);
      std::copy(substitute.begin(), substitute.end(),
                out.begin() + static_cast<std::ptrdiff_t>(used));
      used += substitute.size();
      ++src;
      --srcLeft;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  // Back to the initial state at the end: a mixed code set (5035) closes a double-byte run
  // that ends the text with its shift-in here.
  for (;;) {
    char* dst = out.data() + used;
    std::size_t dstLeft = out.size() - used;
    const std::size_t r = iconv(cd, nullptr, nullptr, &dst, &dstLeft);
    used = out.size() - dstLeft;
    if (r != static_cast<std::size_t>(-1) || errno != E2BIG) break;
    out.resize(out.size() * 2);
  }
  out.resize(used);
  return out;
}

// One converter per pair of code sets for the life of the process: opening one loads the
// conversion module, and closing the last one unloads it again, which made every conversion
// cost a module load. A converter keeps state, so each is used under the cache's lock.
struct ConverterCache {
  std::mutex mutex;  // guards converters and their use
  std::map<std::pair<std::string, std::string>, iconv_t> converters;
  ~ConverterCache() {
    for (auto& [key, cd] : converters) iconv_close(cd);
  }
};

std::string convert(const char* to, const char* from, std::string_view in,
                    std::string_view substitute) {
  static ConverterCache cache;
  std::lock_guard lock(cache.mutex);
  auto key = std::make_pair(std::string(to), std::string(from));
  auto it = cache.converters.find(key);
  if (it == cache.converters.end()) {
    iconv_t cd = merl::openIconv(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
      throw std::runtime_error(std::string("iconv cannot convert ") + from + " to " + to);
    }
    it = cache.converters.emplace(key, cd).first;
  }
  return convertWith(it->second, in, substitute);
}

std::string_view asChars(std::span<const std::uint8_t> b) {
  return {reinterpret_cast<const char*>(b.data()), b.size()};
}

}  // namespace

const char* iconvNameOf(std::uint32_t ccsid) {
  const CcsidName* e = find(ccsid);
  return e != nullptr ? e->iconvName : nullptr;
}

bool isEbcdic(std::uint32_t ccsid) {
  const CcsidName* e = find(ccsid);
  return e != nullptr && e->ebcdic;
}

std::uint8_t blankOf(std::uint32_t ccsid) { return isEbcdic(ccsid) ? 0x40 : 0x20; }

std::string toUtf8(std::span<const std::uint8_t> bytes, std::uint32_t ccsid) {
  return convert("UTF-8", require(ccsid).iconvName, asChars(bytes), "?");
}

std::vector<std::uint8_t> fromUtf8(std::string_view text, std::uint32_t ccsid) {
  const CcsidName& e = require(ccsid);
  std::string out = convert(e.iconvName, "UTF-8", text, e.ebcdic ? "\x3f" : "\x1a");
  return {out.begin(), out.end()};
}

std::vector<std::uint8_t> fixedField(std::string_view text, std::size_t width,
                                     std::uint32_t ccsid) {
  std::vector<std::uint8_t> out = fromUtf8(text, ccsid);
  out.resize(width, blankOf(ccsid));
  return out;
}

std::string fieldText(std::span<const std::uint8_t> bytes, std::uint32_t ccsid) {
  std::string s = toUtf8(bytes, ccsid);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

std::optional<std::array<std::uint8_t, 256>> conversionTable(
    std::uint32_t source, std::uint32_t target, std::span<const std::uint8_t, 256> bytes) {
  const CcsidName* from = find(source);
  const CcsidName* to = find(target);
  if (from == nullptr || to == nullptr) return std::nullopt;
  std::array<std::uint8_t, 256> table{};
  const std::uint8_t substitute = to->ebcdic ? 0x3F : 0x1A;
  for (std::size_t i = 0; i < table.size(); ++i) {
    // One byte at a time, so that a byte without a counterpart cannot shift the others.
    char in = static_cast<char>(bytes[i]);
    std::string out = convert(to->iconvName, from->iconvName, std::string_view(&in, 1), {});
    table[i] = out.size() == 1 ? static_cast<std::uint8_t>(out[0]) : substitute;
  }
  return table;
}

}  // namespace merl::hostsim
