#include "platform/base/load_by_name.h"

#include <dlfcn.h>
#include <link.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <vector>

#include "platform/base/merl_home.h"

namespace merl {

std::vector<std::filesystem::path> libraryDirs() {
  std::vector<std::filesystem::path> dirs;
  if (auto own = programDir(); !own.empty()) {
    dirs.push_back(own);
    dirs.push_back((own / ".." / "lib").lexically_normal());
  }
  // The folder of the library that loads: a client program elsewhere still finds the libraries
  // installed beside the run-time it links (the loader's own search would not look there when a
  // sanitizer's dlopen stands between).
  if (auto library = moduleDir(reinterpret_cast<const void*>(&libraryDirs)); !library.empty())
    dirs.push_back(library);
  if (const char* path = std::getenv("MERL_LIBPATH")) {
    std::istringstream in(path);
    for (std::string dir; std::getline(in, dir, ':');)
      if (!dir.empty()) dirs.emplace_back(dir);
  }
  return dirs;
}

namespace {

std::vector<std::string> candidates(const std::string& name) {
  if (name.find('/') != std::string::npos) return {name};
  const std::string files[] = {"lib" + name + ".so", name + ".so"};
  std::vector<std::string> result;
  for (const auto& dir : libraryDirs())
    for (const auto& file : files) result.push_back((dir / file).string());
  // Bare file names go to the loader's own search path.
  for (const auto& file : files) result.push_back(file);
  return result;
}

}  // namespace

LoadedLibrary::LoadedLibrary(const std::string& name) : name_(name) {
  for (const auto& candidate : candidates(name)) {
    if (candidate.find('/') != std::string::npos &&
        !std::filesystem::exists(std::filesystem::path(candidate)))
      continue;
    handle_ = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_) return;
    const char* why = dlerror();
    error_ = why ? why : "cannot load " + candidate;
  }
  if (error_.empty()) error_ = "library " + name + " not found";
}

LoadedLibrary::LoadedLibrary(const ModuleHandle& module) {
  link_map* map = nullptr;
  if (!module.native || dlinfo(module.native, RTLD_DI_LINKMAP, &map) != 0 || !map) {
    error_ = "no loaded module";
    return;
  }
  // The main program is listed without a name; dlopen(nullptr) reaches it.
  const bool program = !map->l_name || !*map->l_name;
  name_ = program ? programFile().string() : map->l_name;
  handle_ = dlopen(program ? nullptr : map->l_name, RTLD_NOW | RTLD_NOLOAD);
  if (!handle_) {
    const char* why = dlerror();
    error_ = why ? why : "module " + name_ + " is not loaded";
  }
}

LoadedLibrary::~LoadedLibrary() {
  if (handle_) dlclose(handle_);
}

std::string LoadedLibrary::fileName() const {
  link_map* map = nullptr;
  if (!handle_ || dlinfo(handle_, RTLD_DI_LINKMAP, &map) != 0 || !map) return {};
  if (!map->l_name || !*map->l_name) return programFile().string();
  return map->l_name;
}

void* LoadedLibrary::symbol(const char* symbolName) const {
  return handle_ ? dlsym(handle_, symbolName) : nullptr;
}

}  // namespace merl
