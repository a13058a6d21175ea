#pragma once
// Test helper: the list and compile functions of one variant of the request library, for tests that
// run the same steps on each variant: the classic functions (Ade), or their daemon-path variants
// (VDE) for a daemon-served server.

#include <ostream>

#include "request/ktxcreq.h"

namespace merl::request::testing {

struct ListVariant {
  const char* server;
  decltype(&AdeOpenList) openList;
  decltype(&AdeRead) read;
  decltype(&AdeClose) close;
  decltype(&AdeBlockOpenCompile) compile;
};
inline void PrintTo(const ListVariant& variant, std::ostream* out) { *out << variant.server; }

inline ListVariant classicListVariant(const char* server) {
  return {server, AdeOpenList, AdeRead, AdeClose, AdeBlockOpenCompile};
}
inline ListVariant servedListVariant(const char* server) {
  return {server, VDEOpenList, VDERead, VDEClose, VDEBlockOpenCompile};
}

}  // namespace merl::request::testing
