#pragma once
// How the calls of HLKNL report a failure: the result code, and its text in the caller's error
// handle when one is given.

#include <string>

#include "platform/codepage/code_page_converter.h"
#include "outside/hlksv/hlksv.h"

namespace merl::hlknl {

// Writes "<id>: <text>" into the handle (when not null) and returns `code`.
int fail(HLK_ERR_HANDLE err, int code, const char* id, const std::string& text);

// The failure of a conversion from one code page to another: id "HLKNL" and the code's last
// three digits, the engine's description as text.
int failConversion(HLK_ERR_HANDLE err, std::uint32_t from, std::uint32_t to,
                   const codepage::ConversionResult& result);

}  // namespace merl::hlknl
