// Control files of any content loaded by the shadow-file cache, keys of every kind made of them
// looked up, the table saved and loaded again; and the same bytes read as a shadow file's
// records.

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "request/streams/shadow_cache.h"

using namespace merl::request;

namespace {

// A cache directory of this process; MERLCACHEDIR names it.
const std::filesystem::path& cacheDirectory() {
  static const std::filesystem::path dir = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "cache-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    ::setenv("MERLCACHEDIR", pattern.c_str(), 1);
    return std::filesystem::path(pattern);
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto& dir = cacheDirectory();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::ofstream(dir / "KTXCACHE.", std::ios::binary | std::ios::trunc) << bytes;
  resetShadowCacheForTests();
  // The lines of the input as keys of every kind: most are not in the table.
  std::size_t from = 0;
  for (int kind = 1; kind <= 10 && from <= bytes.size(); ++kind) {
    const std::size_t end = std::min(bytes.find('\n', from), bytes.size());
    const std::string key = bytes.substr(from, end - from);
    std::string path;
    std::uint16_t rc = 0;
    AdeCacheLocateShadowFile("LOCAL", static_cast<std::uint8_t>(kind), 0x10, key.c_str(),
                             {data, size}, &path, 260, &rc);
    if (path.size() >= 260) __builtin_trap();
    from = end + 1;
  }
  if (AdeCacheCtlUpdate() == 0) {
    resetShadowCacheForTests();
    AdeCacheInit();
  }

  std::FILE* file = std::fopen((dir / "KTXCACHE.000").c_str(), "wb+");
  if (file == nullptr) std::abort();
  std::fwrite(data, 1, size, file);
  std::rewind(file);
  char buffer[64];
  for (std::size_t records = 0;; ++records) {
    std::uint16_t length = sizeof buffer;
    const std::uint16_t rc = AdeLSFRecord(file, false, buffer, &length);
    if (rc != 0) break;
    if (length > sizeof buffer || records > size) __builtin_trap();
  }
  std::fclose(file);
  return 0;
}
