#include "platform/resource/resource_library.h"

namespace merl {

ResourceLibrary::ResourceLibrary(const std::string& name) : library_(name) {
  function_ = library_.function<ResourceStringFunction>(kResourceStringSymbol);
}

ResourceLibrary::ResourceLibrary(const ModuleHandle& module) : library_(module) {
  function_ = library_.function<ResourceStringFunction>(kResourceStringSymbol);
}

std::string ResourceLibrary::error() const {
  if (usable()) return {};
  if (!library_.loaded()) return library_.error();
  return "library " + library_.name() + " exports no " + kResourceStringSymbol;
}

std::optional<std::string> ResourceLibrary::string(unsigned long id) const {
  return resourceStringOf(library_, id);
}

std::optional<std::string> resourceStringOf(const LoadedLibrary& library, unsigned long id) {
  const auto function = library.function<ResourceStringFunction>(kResourceStringSymbol);
  const char* text = function ? function(id) : nullptr;
  if (!text) return std::nullopt;
  return std::string(text);
}

std::optional<std::string> loadResourceString(const std::string& library, unsigned long id) {
  return ResourceLibrary(library).string(id);
}

}  // namespace merl
