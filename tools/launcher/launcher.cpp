#include "tools/launcher/launcher.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Family {
  const char* entryPoint;
  const char* libraries[4];
};

constexpr Family kCcl62Family = {"CCL62MAIN", {"KTXCCL62", "KTXCPCOM", "KTXCPCNT", "KTXCRMBA"}};
constexpr Family kCackFamily = {"CACKMAIN", {"KTXCACK", "KTXCAKPC", "KTXCAKNT", "KTXCAKRU"}};

using EntryPoint = int (*)(int, char**);
constexpr int kFailed = 1;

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

// Loads the tool library `name` from the directory: a name without an extension is the library
// lib<NAME>.so or <NAME>.so, one with an extension the file of that name. Null when none loads,
// with *why saying which files were looked for, or why the one found could not be loaded.
void* loadLibrary(const std::string& directory, const std::string& name, std::string* why) {
  std::vector<std::string> files;
  if (name.find('.') != std::string::npos) {
    files = {directory + name};
  } else {
    files = {directory + "lib" + name + ".so", directory + name + ".so"};
  }
  for (const std::string& file : files) {
    // A file that is there but does not load says why; one that is not there is passed over.
    if (::access(file.c_str(), F_OK) != 0) continue;
    if (void* library = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL)) return library;
    const char* error = ::dlerror();
    *why = "cannot be loaded: " + std::string(error ? error : file);
    return nullptr;
  }
  std::string looked;
  for (const std::string& file : files) looked += (looked.empty() ? "" : " or ") + file;
  *why = "was not found (looked for " + looked + ")";
  return nullptr;
}

void usage(const std::string& name, const Family& family) {
  std::fprintf(stderr,
               "Usage: %s library [argument ...]\n"
               "Loads the tool library from the program's folder and calls its entry point %s\n"
               "with the arguments from the library name on. Tool libraries: %s, %s, %s, %s.\n",
               name.c_str(), family.entryPoint, family.libraries[0], family.libraries[1],
               family.libraries[2], family.libraries[3]);
}

}  // namespace

int launch(int argc, char** argv) {
  const std::string arg0 = argc > 0 && argv[0] ? argv[0] : "";
  const std::string directory = programDirectory(arg0);
  const std::string name = programName(arg0);
  const Family& family = upperCased(name) == "KTXCCL62" ? kCcl62Family : kCackFamily;
  std::string libraryName = name;
  if (argc > 1) {
    libraryName = argv[1];
    --argc;
    ++argv;
  } else if (!serves(family, libraryName)) {
    // Without arguments only a program named after one of its tool libraries has one to run.
    usage(name, family);
    return kFailed;
  }
  if (!serves(family, libraryName)) {
    std::fprintf(stderr, "%s: %s is not a tool library of this launcher.\n", name.c_str(),
                 libraryName.c_str());
    return kFailed;
  }
  std::string why;
  void* library = loadLibrary(directory, libraryName, &why);
  if (library == nullptr) {
    std::fprintf(stderr, "%s: the tool library %s %s.\n", name.c_str(), libraryName.c_str(),
                 why.c_str());
    return kFailed;
  }
  if (::chdir(directory.c_str()) != 0) {
    std::fprintf(stderr, "%s: cannot make %s the current folder: %s.\n", name.c_str(),
                 directory.empty() ? "the program's folder" : directory.c_str(),
                 std::strerror(errno));
    ::dlclose(library);
    return kFailed;
  }
  auto entry = reinterpret_cast<EntryPoint>(::dlsym(library, family.entryPoint));
  if (entry == nullptr) {
    std::fprintf(stderr, "%s: the tool library %s has no entry point %s.\n", name.c_str(),
                 libraryName.c_str(), family.entryPoint);
    ::dlclose(library);
    return kFailed;
  }
  entry(argc, argv);
  ::dlclose(library);
  return 0;
}
