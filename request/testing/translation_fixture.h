#pragma once
// What the translation tests share: connection records, the presence of the national-language
// library HLKNL in this test process (MERL_LIBPATH names its directory or not), byte texts, and
// the run-time library's error log.

#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/text/iconv_open.h"
#include "common/active_server_table.h"
#include "platform/base/merl_home.h"

namespace merl::request::testing {

// A connection record as the active-server table holds one.
inline XCB xcbFor(std::uint32_t pcCodePage, std::uint32_t hostCcsid, const std::string& alias = "",
                  std::uint32_t dbcs = 0) {
  XCB xcb{};
  xcb.pcCodePage = pcCodePage;
  xcb.hostCcsid = hostCcsid;
  xcb.dbcs = dbcs;
  std::memcpy(xcb.alias, alias.data(), std::min(alias.size(), sizeof xcb.alias));
  return xcb;
}

// Whether this test process runs with HLKNL on its library path.
inline bool hlknlInstalled() {
  const char* path = std::getenv("MERL_LIBPATH");
  return path && *path;
}

// Bytes as text, for buffers that hold any byte value.
inline std::string bytes(std::initializer_list<int> values) {
  std::string text;
  for (int v : values) text += static_cast<char>(v);
  return text;
}

// The text converted by glibc's iconv, the independent reference; empty when it fails.
inline std::string iconvText(const char* from, const char* to, const std::string& text) {
  iconv_t cd = merl::openIconv(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return "";
  std::string out(text.size() * 4 + 8, '\0');
  char* in = const_cast<char*>(text.data());
  char* outp = out.data();
  std::size_t inLeft = text.size(), outLeft = out.size();
  const bool ok = iconv(cd, &in, &inLeft, &outp, &outLeft) != static_cast<std::size_t>(-1);
  iconv_close(cd);
  if (!ok) return "";
  out.resize(out.size() - outLeft);
  return out;
}

// The lines of the run-time library's error log that contain `text`.
inline int errorLogCount(const std::string& text) {
  std::ifstream in(nvkcomDir() / "GWQCERRS.LOG");
  int count = 0;
  for (std::string line; std::getline(in, line);) count += line.find(text) != std::string::npos;
  return count;
}

}  // namespace merl::request::testing
