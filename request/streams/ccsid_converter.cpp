#include "request/streams/ccsid_converter.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <type_traits>
#include <vector>

#include "request/streams/hlknl_library.h"
#include "request/streams/xlate_tables.h"

namespace merl::request {

namespace {

constexpr std::uint32_t kDefaultWorkstationCp = 1252;
constexpr std::uint32_t kDefaultHostCp = 37;
constexpr int kOutOfMemory = 3;
constexpr std::uint32_t kConversionFailed = 2;
// The pad of a double-byte pair: one blank of the target side.
constexpr unsigned char kHostBlank = 0x40;
constexpr unsigned char kPcBlank = 0x20;

// What CvtCreate makes: the record callers see, and the library's converters behind it.
struct Converter {
  CcsidConverter record;  // first, so that the record's address is the converter's
  decltype(&hlkNL_Convert) convert = nullptr;
  HLKNL_CONVERTER toHost = nullptr;
  HLKNL_CONVERTER fromHost = nullptr;
};
static_assert(std::is_standard_layout_v<Converter> && offsetof(Converter, record) == 0);
static_assert(sizeof(CcsidConverter) == 32);

bool doubleBytePair(std::uint32_t workstationCp, std::uint32_t hostCcsid) {
  constexpr std::uint32_t kDoubleBytePcPages[] = {874, 932, 936, 949, 950};
  constexpr std::uint32_t kDoubleByteHostCcsids[] = {933, 935, 937, 5026, 5035, 9030};
  return std::find(std::begin(kDoubleBytePcPages), std::end(kDoubleBytePcPages), workstationCp) !=
             std::end(kDoubleBytePcPages) ||
         std::find(std::begin(kDoubleByteHostCcsids), std::end(kDoubleByteHostCcsids), hostCcsid) !=
             std::end(kDoubleByteHostCcsids);
}

// Sets up the library side of a new converter; a pair the library cannot make is translated by
// the tables.
void makeLibraryConverters(const HlknlEntryPoints& nl, Converter& c) {
  CcsidConverter& r = c.record;
  std::uint32_t page = 0;
  if (nl.getCodePage(&page, nullptr) == 0) r.currentCp = page;
  if (nl.getAnsiCodePage(&page, nullptr) == 0) {
    r.ansiCp = page;
    r.workstationCp = page;
  } else {
    r.workstationCp = kDefaultWorkstationCp;
  }
  r.hostCp = nl.ccsidToCodePage(r.hostCcsid, &page, nullptr) == 0 ? page : kDefaultHostCp;
  r.dbcs = doubleBytePair(r.workstationCp, r.hostCcsid) ? 1 : 0;
  const int shifts = r.dbcs ? 1 : 0;
  const std::uint32_t padLength = r.dbcs ? 1 : 0;
  if (nl.createConverter(r.workstationCp, r.hostCp, &c.toHost, nullptr, shifts, padLength,
                         &kHostBlank) != 0 ||
      nl.createConverter(r.hostCp, r.workstationCp, &c.fromHost, nullptr, shifts, padLength,
                         &kPcBlank) != 0) {
    if (c.toHost) nl.deleteConverter(c.toHost, nullptr);  // half a pair is of no use
    c.toHost = c.fromHost = nullptr;
    r.tableMode = 1;
    return;
  }
  c.convert = nl.convert;
}

void setLastError(CcsidConverter& converter, std::uint32_t error) {
  // Threads may convert through one converter at once.
  std::atomic_ref<std::uint32_t>(converter.lastError).store(error, std::memory_order_relaxed);
}

void translateByTable(const char* source, char* target, std::size_t length, bool toHost) {
  const XlateTable& table = toHost ? kPcToHostTable : kHostToPcTable;
  std::memmove(target, source, length);
  auto* bytes = reinterpret_cast<unsigned char*>(target);
  for (std::size_t i = 0; i < length; ++i) bytes[i] = table[bytes[i]];
}

// The converters made so far, by pair; never destroyed, like the converters.
struct ConverterCache {
  std::shared_mutex lock;  // guards converters
  std::map<std::uint64_t, CcsidConverter*> converters;
};

ConverterCache& converterCache() {
  static ConverterCache* const theCache = new ConverterCache;
  return *theCache;
}

}  // namespace

CcsidConverter* converterFor(std::uint32_t workstationCp, std::uint32_t hostCcsid) {
  ConverterCache& cache = converterCache();
  const std::uint64_t key = (std::uint64_t{workstationCp} << 32) | hostCcsid;
  {
    std::shared_lock guard(cache.lock);
    if (auto it = cache.converters.find(key); it != cache.converters.end()) return it->second;
  }
  std::unique_lock guard(cache.lock);
  if (auto it = cache.converters.find(key); it != cache.converters.end()) return it->second;
  CcsidConverter* made = CvtCreate(workstationCp, hostCcsid, nullptr);
  if (made) cache.converters.emplace(key, made);
  return made;
}

}  // namespace merl::request

using merl::request::Converter;

CcsidConverter* CvtCreate(uint32_t workstationCp, uint32_t hostCcsid, int* error) {
  if (error) *error = 0;
  const merl::request::HlknlEntryPoints* nl = merl::request::hlknlForNewConverter();
  auto* converter = new (std::nothrow) Converter{};
  if (!converter) {
    if (error) *error = merl::request::kOutOfMemory;
    return nullptr;
  }
  converter->record.workstationCp = workstationCp;
  converter->record.hostCcsid = hostCcsid;
  if (nl) {
    merl::request::makeLibraryConverters(*nl, *converter);
  } else {
    converter->record.tableMode = 1;
  }
  return &converter->record;
}

int CvtConvert(CcsidConverter* converter, const char* source, char* target, int* length,
               int toHost) {
  if (!converter || !length) return 0;
  merl::request::setLastError(*converter, 0);
  if (*length <= 0) return 1;
  if (static_cast<std::size_t>(*length) > merl::request::kMaxConvertLength)
    *length = static_cast<int>(merl::request::kMaxConvertLength);
  const auto n = static_cast<std::size_t>(*length);
  if (converter->tableMode) {
    merl::request::translateByTable(source, target, n, toHost != 0);
    return 1;
  }
  // A record that is not in table mode was made by CvtCreate, inside a Converter.
  const Converter& c = *reinterpret_cast<const Converter*>(converter);
  // The library writes what it produces; the area is only grown, never cleared between calls.
  thread_local std::vector<unsigned char> workArea;
  try {
    if (workArea.size() < 2 * n) workArea.resize(2 * n);
  } catch (const std::bad_alloc&) {
    merl::request::setLastError(*converter, merl::request::kOutOfMemory);
    return 0;
  }
  std::uint32_t errors = 0, firstError = 0, produced = 0;
  const int rc =
      c.convert(toHost ? c.toHost : c.fromHost, static_cast<std::uint32_t>(n),
                static_cast<std::uint32_t>(2 * n), reinterpret_cast<const unsigned char*>(source),
                workArea.data(), &errors, &firstError, &produced, nullptr);
  // A library that claims more than it had room for is not trusted beyond the area.
  produced = std::min(produced, static_cast<std::uint32_t>(2 * n));
  *length = static_cast<int>(produced);
  if (produced > 0) std::memcpy(target, workArea.data(), produced);
  if (rc != 0) {
    merl::request::setLastError(*converter, merl::request::kConversionFailed);
    return 0;
  }
  return 1;
}
