#include "platform/cvt/ccsid_converter.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <tuple>
#include <type_traits>
#include <vector>

#include "platform/cvt/hlknl_library.h"

namespace merl::cvt {

namespace {

constexpr std::uint32_t kDefaultWorkstationCp = 1252;
constexpr std::uint32_t kDefaultHostCp = 37;
constexpr int kOutOfMemory = 3;
constexpr std::uint32_t kConversionFailed = 2;
// The pad of a double-byte pair: one blank of the target side.
constexpr unsigned char kHostBlank = 0x40;
constexpr unsigned char kPcBlank = 0x20;

// What createConverter makes: the record callers see, the fallback tables and the library's
// converters behind it.
struct Converter {
  CcsidConverter record;  // first, so that the record's address is the converter's
  const ByteTable* toHostTable = nullptr;
  const ByteTable* fromHostTable = nullptr;
  decltype(HlknlEntryPoints::convert) convert = nullptr;
  HlkConverter* toHost = nullptr;
  HlkConverter* fromHost = nullptr;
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

void translateByTable(const ByteTable& table, const char* source, char* target,
                      std::size_t length) {
  std::memmove(target, source, length);
  auto* bytes = reinterpret_cast<unsigned char*>(target);
  for (std::size_t i = 0; i < length; ++i) bytes[i] = table[bytes[i]];
}

// The converters made so far, by maker and pair; never destroyed, like the converters.
struct ConverterCache {
  std::shared_mutex lock;  // guards converters
  std::map<std::tuple<CreateFunction, std::uint32_t, std::uint32_t>, CcsidConverter*> converters;
};

ConverterCache& converterCache() {
  static ConverterCache* const theCache = new ConverterCache;
  return *theCache;
}

}  // namespace

CcsidConverter* createConverter(std::uint32_t workstationCp, std::uint32_t hostCcsid,
                                const FallbackTables& tables, int* error) {
  if (error) *error = 0;
  const HlknlEntryPoints* nl = hlknlForNewConverter();
  auto* converter = new (std::nothrow) Converter{};
  if (!converter) {
    if (error) *error = kOutOfMemory;
    return nullptr;
  }
  converter->record.workstationCp = workstationCp;
  converter->record.hostCcsid = hostCcsid;
  converter->toHostTable = &tables.toHost;
  converter->fromHostTable = &tables.fromHost;
  if (nl) {
    makeLibraryConverters(*nl, *converter);
  } else {
    converter->record.tableMode = 1;
  }
  return &converter->record;
}

int convert(CcsidConverter* converter, const char* source, char* target, int* length, int toHost) {
  if (!converter || !length) return 0;
  setLastError(*converter, 0);
  if (*length <= 0) return 1;
  if (static_cast<std::size_t>(*length) > kMaxConvertLength)
    *length = static_cast<int>(kMaxConvertLength);
  const auto n = static_cast<std::size_t>(*length);
  // Every record is made by createConverter, inside a Converter.
  const Converter& c = *reinterpret_cast<const Converter*>(converter);
  if (converter->tableMode) {
    translateByTable(toHost ? *c.toHostTable : *c.fromHostTable, source, target, n);
    return 1;
  }
  // The library writes what it produces; the area is only grown, never cleared between calls.
  thread_local std::vector<unsigned char> workArea;
  try {
    if (workArea.size() < 2 * n) workArea.resize(2 * n);
  } catch (const std::bad_alloc&) {
    setLastError(*converter, kOutOfMemory);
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
    setLastError(*converter, kConversionFailed);
    return 0;
  }
  return 1;
}

CcsidConverter* converterFor(CreateFunction create, std::uint32_t workstationCp,
                             std::uint32_t hostCcsid) {
  ConverterCache& cache = converterCache();
  const auto key = std::make_tuple(create, workstationCp, hostCcsid);
  {
    std::shared_lock guard(cache.lock);
    if (auto it = cache.converters.find(key); it != cache.converters.end()) return it->second;
  }
  std::unique_lock guard(cache.lock);
  if (auto it = cache.converters.find(key); it != cache.converters.end()) return it->second;
  CcsidConverter* made = create(workstationCp, hostCcsid, nullptr);
  if (made) cache.converters.emplace(key, made);
  return made;
}

}  // namespace merl::cvt
