#pragma once
// iconv conversions opened by the character sets' CPnnn names. Code and tests name every code
// page "CP" and its number, one spelling everywhere; glibc's iconv lacks a few of those aliases,
// and this is the one place that turns them into the names it knows: a neutral alias where glibc
// has one, else the converter its module lists give for the code page's number. Names other than
// CPnnn (UTF-8, UTF-16BE, a locale's codeset) pass as they stand.

#include <iconv.h>

namespace merl {

// The name glibc's iconv knows for the character set `name`; `name` itself when glibc knows it
// so, or when it has no converter for it. Thread-safe; the result lives as long as the process.
const char* iconvName(const char* name);

// iconv_open(iconvName(to), iconvName(from)): (iconv_t)-1 with errno when iconv has no such
// conversion.
iconv_t openIconv(const char* to, const char* from);

}  // namespace merl
