#include "tools/launcher/launcher.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

struct Family {
  const char* entryPoint;
  const char* libraries[4];
};

constexpr Family kCcl62Family = {"CCL62MAIN", {"KTXCCL62", "KTXCPCOM", "KTXCPCNT", "KTXCRMBA"}};
constexpr Family kCackFamily = {"CACKMAIN", {"KTXCACK", "KTXCAKPC", "KTXCAKNT", "KTXCAKRU"}};

using EntryPoint = int (*)(int, char**);

std::string upperCased(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// The directory of argument 0 with its '/'; started by a bare name (through PATH), argument 0 has
// none, and the directory of the running program is taken instead. Empty when neither is known.
std::string programDirectory(const std::string& arg0) {
  if (const auto slash = arg0.rfind('/'); slash != std::string::npos)
    return arg0.substr(0, slash + 1);
  char exe[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe);
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof exe) return {};
  const std::string path(exe, static_cast<std::size_t>(n));
  return path.substr(0, path.rfind('/') + 1);
}

// The program's file name without its extension.
std::string programName(const std::string& arg0) {
  std::string name = arg0.substr(arg0.rfind('/') + 1);
  if (const auto dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.erase(dot);
  return name;
}

// Whether the launcher serves the library name: a name of the family as it is, or as its file
// name lib<NAME>.so or <NAME>.so, compared without case. A path, or any other name, would let a
// caller run the entry point of a library that is not one of the family's tools.
bool serves(const Family& family, const std::string& libraryName) {
  const std::string name = upperCased(libraryName);
  for (const char* library : family.libraries) {
    const std::string member = library;
    if (name == member || name == "LIB" + member + ".SO" || name == member + ".SO") return true;
  }
  return false;
}

// A name without an extension is the library lib<NAME>.so or <NAME>.so; one with an extension is
// the file of that name.
void* loadLibrary(const std::string& directory, const std::string& name) {
  const auto load = [](const std::string& file) {
    return ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  };
  if (name.find('.') != std::string::npos) return load(directory + name);
  void* library = load(directory + "lib" + name + ".so");
  return library ? library : load(directory + name + ".so");
}

}  // namespace

int launch(int argc, char** argv) {
  const std::string arg0 = argc > 0 && argv[0] ? argv[0] : "";
  const std::string directory = programDirectory(arg0);
  const std::string name = programName(arg0);
  std::string libraryName = name;
  if (argc > 1) {
    libraryName = argv[1];
    --argc;
    ++argv;
  }
  const Family& family = upperCased(name) == "KTXCCL62" ? kCcl62Family : kCackFamily;
  if (!serves(family, libraryName)) {
    std::fprintf(stderr, "%s: %s is not a tool library of this launcher.\n", name.c_str(),
                 libraryName.c_str());
    return 1;
  }
  void* library = loadLibrary(directory, libraryName);
  if (library == nullptr || ::chdir(directory.c_str()) != 0) return 0;
  if (auto entry = reinterpret_cast<EntryPoint>(::dlsym(library, family.entryPoint)))
    entry(argc, argv);
  ::dlclose(library);
  return 0;
}
