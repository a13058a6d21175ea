// Control files of any content loaded by the shadow-file cache, keys of every kind made of them
// looked up for an active server and for servers that are not active, the fills ended, the table
// saved and loaded again; and the same bytes read as a shadow file's records.
//
// Everything lies in memory: the cache directory, the workstation's home and its shared objects
// are folders on /dev/shm (the temporary directory where there is none), and the shadow file is
// read from a memory stream.

#include <stdlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/ktxcglob/shared_data.h"
#include "request/streams/cache/shadow_cache.h"
#include "request/streams/fuzz/fuzz_setup.h"
#include "request/testing/daemon_served_server.h"
#include "request/testing/fake_daemon_path.h"

using namespace merl::request;

namespace {

namespace fs = std::filesystem;

constexpr char kServer[] = "FUZZ";
// Servers that are not active: one by name, and the name that takes any server's answer.
constexpr const char* kNotActive[] = {"FUZZ2", "OS600"};
constexpr std::size_t kKeyData = 64;  // room of the key data of every kind

fs::path memoryFolder(const char* name) {
  const fs::path base =
      fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
  std::string pattern = (base / (std::string(name) + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  return pattern;
}

fs::path home;
fs::path sharedObjects;

void removeFolders() {
  std::error_code ignored;
  fs::remove_all(home, ignored);
  fs::remove_all(sharedObjects, ignored);
}

// The process's own home, shared objects and cache directory (removed when the process ends),
// and the active server "FUZZ" (daemon-served, its alias set up): made before anything of the
// workstation is used.
const fs::path& cacheDirectory() {
  static const fs::path dir = [] {
    home = memoryFolder("cache-fuzz-home");
    sharedObjects = memoryFolder("cache-fuzz-shm");
    std::atexit(removeFolders);
    ::setenv("MERL_HOME", home.c_str(), 1);
    ::setenv("MERL_SHM_DIR", sharedObjects.c_str(), 1);
    ::setenv("MERLTMPDIR", home.c_str(), 1);
    const fs::path cache = home / "cache";
    fs::create_directory(cache);
    ::setenv("MERLCACHEDIR", cache.c_str(), 1);
    fuzzing::setUpOnce();
    // A lookup for a server not active asks whether the daemon serves it, which would start
    // one: the daemon path is a fake that serves none.
    static testing::FakeDaemonPath noDaemon{{}};
    if (testing::registerDaemonServed(kServer, 6, "FUZZSYS") != 0) std::abort();
    // The first use finds the directory and keeps it in the shared data, as for every later
    // process of the workstation.
    if (AdeCacheInit() != 0) std::abort();
    return cache;
  }();
  return dir;
}

// Leaves the directory as a control file of `bytes` and the shadow file of id 000 only.
void prepare(const fs::path& dir, const std::string& bytes) {
  for (const auto& entry : fs::directory_iterator(dir)) fs::remove(entry.path());
  std::ofstream(dir / "KTXCACHE.", std::ios::binary) << bytes;
  std::ofstream(dir / "KTXCACHE.000", std::ios::binary) << "x";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path& dir = cacheDirectory();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  prepare(dir, bytes);
  forgetShadowCacheTable();
  // The key data of every kind: the input's first bytes, zero-padded.
  std::vector<std::uint8_t> keyData(kKeyData, 0);
  std::copy_n(data, std::min(size, kKeyData), keyData.begin());
  // The lines of the input as keys of every kind: most are not in the table.
  std::size_t from = 0;
  for (int kind = 1; kind <= 10 && from <= bytes.size(); ++kind) {
    const std::size_t end = std::min(bytes.find('\n', from), bytes.size());
    const std::string key = bytes.substr(from, end - from);
    std::string path;
    std::uint16_t rc = 0;
    const std::uint32_t flags = (kind % 3 == 0) ? 0x90 : 0x10;
    const int found = AdeCacheLocateShadowFile(kServer, static_cast<std::uint8_t>(kind), flags,
                                               key.c_str(), keyData, &path, 260, &rc);
    if (path.size() >= 260 || (found == 0 && !path.empty())) __builtin_trap();
    if (found == 1 && rc == 709) AdeCacheEndFill(path, kind % 2 == 1);
    // Lookups that may not make an entry split the keys of the file after their server part.
    for (const char* byName : kNotActive) {
      const int known = AdeCacheLocateShadowFile(byName, static_cast<std::uint8_t>(kind), 0x10,
                                                 key.c_str(), keyData, &path, 260, &rc);
      if (path.size() >= 260 || (known == 1 && rc != 0) || (known == 0 && !path.empty()) ||
          rc == 709)
        __builtin_trap();
    }
    from = end + 1;
  }
  if (AdeCacheCtlUpdate() == 0) {
    // What was saved is read back whole.
    forgetShadowCacheTable();
    if (AdeCacheInit() != 0) __builtin_trap();
  }

  if (size > 0) {
    std::string copy = bytes;
    std::FILE* file = ::fmemopen(copy.data(), copy.size(), "rb");
    if (file == nullptr) std::abort();
    char buffer[64];
    for (std::size_t records = 0;; ++records) {
      std::uint16_t length = sizeof buffer;
      if (AdeLSFRecord(file, false, buffer, &length) != 0) break;
      if (length > sizeof buffer || records > size) __builtin_trap();
    }
    std::fclose(file);
  }
  return 0;
}
