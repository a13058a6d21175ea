#include "platform/resource/resource_library.h"

#include "platform/base/merl_home.h"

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

std::optional<std::filesystem::path> ResourceLibrary::icon(unsigned long id) const {
  if (!library_.loaded()) return std::nullopt;
  const auto dir = std::filesystem::path(library_.fileName()).parent_path();
  const auto base = library_.name() + "." + std::to_string(id);
  // Beside the library in a build tree, in the data directory beside it when installed.
  for (const auto& folder : {dir, dataDirBeside(dir)}) {
    for (const char* extension : {".svg", ".png"}) {
      const auto file = folder / (base + extension);
      std::error_code ec;
      if (std::filesystem::is_regular_file(file, ec)) return file;
    }
  }
  return std::nullopt;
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

std::string resourceStringWithInsert(const std::string& library, unsigned long id,
                                     const std::string& insert) {
  constexpr std::string_view kInsert = "%1";
  std::string text = loadResourceString(library, id).value_or("");
  if (text.empty()) return insert;
  for (std::size_t at = text.find(kInsert); at != std::string::npos;
       at = text.find(kInsert, at + insert.size()))
    text.replace(at, kInsert.size(), insert);
  return text;
}

}  // namespace merl
