#pragma once
// Resource libraries: shared libraries, loaded by name (libNAME.so), that hold the user-visible
// texts of a component as strings with numeric ids. Each exports one C function,
//
//   extern "C" const char* merlResourceString(unsigned long id);
//
// which returns the zero-terminated text of an id, or null when the library has no such text.
// Icons are image files shipped beside the library, or in the data directory beside it when
// installed (merl::dataDirBeside): icon ID of library NAME is "NAME.ID.svg" (a drawing, rendered
// at the size shown) or "NAME.ID.png".

#include <filesystem>
#include <optional>
#include <string>

#include "platform/base/i_exception.h"
#include "platform/base/load_by_name.h"

namespace merl {

// A text that a caller requires cannot be had from a resource library.
MERL_DECLARE_EXCEPTION(ResourceError, IException);

inline constexpr char kResourceStringSymbol[] = "merlResourceString";
using ResourceStringFunction = const char* (*)(unsigned long id);

// One resource library, loaded for the life of the object. Never throws.
class ResourceLibrary {
 public:
  explicit ResourceLibrary(const std::string& name);
  // The resource library of a module already loaded (with a reference of its own on it).
  explicit ResourceLibrary(const ModuleHandle& module);

  // True when the library was loaded and exports the string function.
  bool usable() const { return function_ != nullptr; }
  const std::string& name() const { return library_.name(); }
  // Why the library is not usable (empty when it is).
  std::string error() const;

  // The text of an id; nullopt when the library is not usable or has no such text.
  std::optional<std::string> string(unsigned long id) const;
  // The image file of an icon; nullopt when the library is not loaded or has no such icon.
  std::optional<std::filesystem::path> icon(unsigned long id) const;

 private:
  LoadedLibrary library_;
  ResourceStringFunction function_ = nullptr;
};

// The text of an id from a loaded library; nullopt when the library is not loaded, exports no
// string function or has no such text.
std::optional<std::string> resourceStringOf(const LoadedLibrary& library, unsigned long id);

// Opens the library for the one text and closes it again.
std::optional<std::string> loadResourceString(const std::string& library, unsigned long id);

// The text of an id with every "%1" replaced by `insert`; `insert` alone when the library has no
// text, or an empty one, for the id. For log lines whose frame a resource library may give.
std::string resourceStringWithInsert(const std::string& library, unsigned long id,
                                     const std::string& insert);

}  // namespace merl
