#pragma once
// The national-language library HLKNL as the converters use it: loaded by name once per process
// and never unloaded, since the converters made through it live as long.

#include "outside/hlknl/hlknl.h"

namespace merl::cvt {

// The six entry points the converters call.
struct HlknlEntryPoints {
  decltype(&hlkNL_GetCodePage) getCodePage;
  decltype(&hlkNL_GetANSICodePage) getAnsiCodePage;
  decltype(&hlkNL_CCSIDToCodePage) ccsidToCodePage;
  decltype(&hlkNL_CreateConverter) createConverter;
  decltype(&hlkNL_Convert) convert;
  decltype(&hlkNL_DeleteConverter) deleteConverter;
};

// The entry points for a new converter: loads the library first unless a load was already
// attempted; null when the library is not available. Thread-safe.
const HlknlEntryPoints* hlknlForNewConverter();

// Loads the library unless it is loaded; a library that was missing before is tried again.
// Thread-safe.
void loadHlknl();

}  // namespace merl::cvt
