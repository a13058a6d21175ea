#include "platform/base/merl_home.h"

#include <dlfcn.h>
#include <link.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

namespace merl {

namespace {

std::filesystem::path fromEnv(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? std::filesystem::path(value) : std::filesystem::path();
}

std::filesystem::path userHome() {
  if (auto home = fromEnv("HOME"); !home.empty()) return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/tmp";
}

}  // namespace

std::filesystem::path merlHome() {
  if (auto home = fromEnv("MERL_HOME"); !home.empty()) return home;
  if (auto data = fromEnv("XDG_DATA_HOME"); !data.empty()) return data / "merl";
  return userHome() / ".local" / "share" / "merl";
}

std::filesystem::path nvkcomDir() { return merlHome() / "NVKCOM"; }

std::filesystem::path settingsDir() { return merlHome() / "settings"; }

std::filesystem::path programFile() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : exe;
}

std::filesystem::path programDir() { return programFile().parent_path(); }

std::filesystem::path moduleDir(const void* address) {
  Dl_info info{};
  link_map* map = nullptr;
  if (!dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) || !map)
    return {};
  // The main program is listed without a name (its dli_fname is whatever it was started as).
  if (!map->l_name || !*map->l_name) return programDir();
  return std::filesystem::path(map->l_name).parent_path();
}

std::filesystem::path dataDirBeside(const std::filesystem::path& binaryDir) {
  if (binaryDir.empty()) return {};
  return (binaryDir / ".." / "share" / "merl").lexically_normal();
}

}  // namespace merl
