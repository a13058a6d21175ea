#include "platform/resource/resource_library.h"

namespace merl {

ResourceLibrary::ResourceLibrary(const std::string& name) : library_(name) {
  function_ = library_.function<ResourceStringFunction>(kResourceStringSymbol);
}

std::string ResourceLibrary::error() const {
  if (usable()) return {};
  if (!library_.loaded()) return library_.error();
  return "library " + library_.name() + " exports no " + kResourceStringSymbol;
}

std::optional<std::string> ResourceLibrary::string(unsigned long id) const {
  if (!function_) return std::nullopt;
  const char* text = function_(id);
  if (!text) return std::nullopt;
  return std::string(text);
}

std::optional<std::string> loadResourceString(const std::string& library, unsigned long id) {
  return ResourceLibrary(library).string(id);
}

}  // namespace merl
