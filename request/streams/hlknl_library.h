#pragma once
// The national-language library HLKNL as the translation path uses it: loaded by name once per
// process (loadHLKNL) and never unloaded, since the converters made through it live as long.

#include <cstdint>

#include "platform/hlknl/hlknl.h"

namespace merl::request {

// The six entry points the translation path calls.
struct HlknlEntryPoints {
  decltype(&hlkNL_GetCodePage) getCodePage;
  decltype(&hlkNL_GetANSICodePage) getAnsiCodePage;
  decltype(&hlkNL_CCSIDToCodePage) ccsidToCodePage;
  decltype(&hlkNL_CreateConverter) createConverter;
  decltype(&hlkNL_Convert) convert;
  decltype(&hlkNL_DeleteConverter) deleteConverter;
};

// The entry points for a new converter: loadHLKNL first unless a load was already attempted;
// null when the library is not available.
const HlknlEntryPoints* hlknlForNewConverter();

}  // namespace merl::request
