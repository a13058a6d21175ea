#include "platform/cvt/hlknl_library.h"

#include <memory>
#include <mutex>

#include "platform/base/load_by_name.h"

namespace merl::cvt {

namespace {

struct LibraryState {
  std::mutex lock;  // guards everything below
  bool loadAttempted = false;
  bool available = false;
  std::unique_ptr<LoadedLibrary> library;
  HlknlEntryPoints entryPoints{};
};

// Never destroyed: converters may be used while the process ends.
LibraryState& state() {
  static LibraryState* const theState = new LibraryState;
  return *theState;
}

template <class Fn>
void resolve(const LoadedLibrary& library, const char* name, Fn& function) {
  function = library.function<Fn>(name);
}

void loadLocked(LibraryState& s) {
  if (s.available) return;
  auto library = std::make_unique<LoadedLibrary>("HLKNL");
  // A library that is not there now may be installed later: the attempt does not count.
  if (!library->loaded()) return;
  HlknlEntryPoints e{};
  resolve(*library, "hlkNL_GetCodePage", e.getCodePage);
  resolve(*library, "hlkNL_GetANSICodePage", e.getAnsiCodePage);
  resolve(*library, "hlkNL_CCSIDToCodePage", e.ccsidToCodePage);
  resolve(*library, "hlkNL_CreateConverter", e.createConverter);
  resolve(*library, "hlkNL_Convert", e.convert);
  resolve(*library, "hlkNL_DeleteConverter", e.deleteConverter);
  const bool complete = e.getCodePage && e.getAnsiCodePage && e.ccsidToCodePage &&
                        e.createConverter && e.convert && e.deleteConverter;
  if (complete) {
    s.library = std::move(library);
    s.entryPoints = e;
    s.available = true;
  }
  s.loadAttempted = true;
}

}  // namespace

const HlknlEntryPoints* hlknlForNewConverter() {
  LibraryState& s = state();
  std::lock_guard guard(s.lock);
  if (!s.loadAttempted) loadLocked(s);
  return s.available ? &s.entryPoints : nullptr;
}

void loadHlknl() {
  LibraryState& s = state();
  std::lock_guard guard(s.lock);
  loadLocked(s);
}

}  // namespace merl::cvt
