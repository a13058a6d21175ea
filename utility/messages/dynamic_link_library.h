#pragma once
// A library loaded by name (libNAME.so or NAME.so, from the program's directory, then
// $MERL_LIBPATH, then the loader's path) whose failures are reported the utility library's way:
// as ExcInfo 102 (load) or 103 (procedure), thrown when the message style is 0 and otherwise
// shown at once through ExcInfo::handle with that style (usage kResourceLibrary, KTXUTLRC,
// prefix EXC) and the owner, title, help id and log file given, after which the caller tests
// isLoaded() or the procedure variable. The library stays loaded for the life of the object.

#include <memory>
#include <string>

#include "platform/base/load_by_name.h"
#include "platform/ui/window.h"
#include "utility/ktxutlpp_api.h"

class KTXUTLPP_API DynamicLinkLibrary {
 public:
  using Procedure = void (*)();

  DynamicLinkLibrary(const char* name, unsigned long style, merl::ui::Window* owner,
                     const std::string& title, unsigned long helpId, const std::string& logFile);
  // Wraps a module that is already loaded, taking a reference of its own on it.
  DynamicLinkLibrary(const merl::ModuleHandle& module, unsigned long style, merl::ui::Window* owner,
                     const std::string& title, unsigned long helpId, const std::string& logFile);
  virtual ~DynamicLinkLibrary();
  DynamicLinkLibrary(const DynamicLinkLibrary&) = delete;
  DynamicLinkLibrary& operator=(const DynamicLinkLibrary&) = delete;

  // Stores the address of the named procedure in `address` (null when it is not found, or when
  // the library itself was not loaded).
  void LoadProc(const char* procedure, Procedure& address, unsigned long style,
                merl::ui::Window* owner, const std::string& title, unsigned long helpId,
                const std::string& logFile);

  // The string resource `id` of the library (a resource library exports
  // merlResourceString). Throws merl::ResourceError when the library is not loaded, is no
  // resource library or has no such string.
  virtual std::string loadText(unsigned long id);

  // 1 after a successful load or procedure look-up, 0 after a failed one.
  int isLoaded() const { return loaded_; }
  // The path of the loaded file; empty when the load failed.
  std::string fileName() const;

 private:
  // Reports a failure: throws (style 0, with the position of the failing operation added) or
  // shows it.
  void fail(unsigned long number, const std::string& text1, const std::string& text2,
            unsigned long line, const char* function, unsigned long style, merl::ui::Window* owner,
            const std::string& title, unsigned long helpId, const std::string& logFile);

  int loaded_ = 0;
  std::unique_ptr<merl::LoadedLibrary> library_;
};
