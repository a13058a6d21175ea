#pragma once
// Loading a shared library by the name the system knows it by.
//
// A name NAME is looked for as libNAME.so and then NAME.so, first in the running program's own
// directory, then in the folder lib beside it (where an installed program's libraries lie), then
// in each directory of $MERL_LIBPATH (':'-separated), then on the loader's own search path. A
// name that contains '/' is taken as a path.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace merl {

// The directories in which a library loaded by name is looked for, in that order (the loader's
// search path aside).
std::vector<std::filesystem::path> libraryDirs();

// A module that is already loaded in the process: the loader's handle (as dlopen returns it),
// not owned.
struct ModuleHandle {
  void* native = nullptr;
};

class LoadedLibrary {
 public:
  // Loads the library; throws nothing. Check loaded() and error().
  explicit LoadedLibrary(const std::string& name);
  // Takes a reference of its own on a loaded module, which therefore stays loaded for the life
  // of this object whatever its other users do. A null handle is a failure.
  explicit LoadedLibrary(const ModuleHandle& module);
  ~LoadedLibrary();
  LoadedLibrary(const LoadedLibrary&) = delete;
  LoadedLibrary& operator=(const LoadedLibrary&) = delete;

  bool loaded() const { return handle_ != nullptr; }
  // The loader's reason for the last failure of a name.
  const std::string& error() const { return error_; }
  const std::string& name() const { return name_; }
  // The path of the loaded file (empty when not loaded; for the main program, its path).
  std::string fileName() const;

  // The address of an exported symbol, or null.
  void* symbol(const char* symbolName) const;

  template <class Fn>
  Fn function(const char* symbolName) const {
    return reinterpret_cast<Fn>(symbol(symbolName));
  }

 private:
  std::string name_;
  std::string error_;
  void* handle_ = nullptr;
};

}  // namespace merl
