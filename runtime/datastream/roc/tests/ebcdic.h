#pragma once
// Test helper: host (EBCDIC) bytes made with the C library's converter, independently of the
// run-time library's own translation code: CCSID 37 unless another converter is named.

#include <iconv.h>

#include <stdexcept>
#include <string>

#include "platform/text/iconv_open.h"

namespace roc_test {

inline std::string ebcdic(const std::string& text, const char* converter = "CP037") {
  iconv_t cd = merl::openIconv(converter, "CP819");
  if (cd == reinterpret_cast<iconv_t>(-1))
    throw std::runtime_error(std::string("no converter ") + converter);
  std::string out(text.size(), '\0');
  char* in = const_cast<char*>(text.data());
  char* to = out.data();
  size_t inLeft = text.size();
  size_t outLeft = out.size();
  const size_t rc = iconv(cd, &in, &inLeft, &to, &outLeft);
  iconv_close(cd);
  if (rc == static_cast<size_t>(-1) || inLeft != 0) throw std::runtime_error("iconv failed");
  return out;
}

}  // namespace roc_test
