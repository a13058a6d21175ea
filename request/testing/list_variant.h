#pragma once
// Test helper: the list and compile functions of one road of the request library, for tests that
// run the same steps on each road: the classic functions (Ade), or their daemon-path twins (VDE)
// for a daemon-served server.

#include <ostream>

#include "request/ktxcreq.h"

namespace merl::request::testing {

struct ListRoad {
  const char* server;
  decltype(&AdeOpenList) openList;
  decltype(&AdeRead) read;
  decltype(&AdeClose) close;
  decltype(&AdeBlockOpenCompile) compile;
};
inline void PrintTo(const ListRoad& road, std::ostream* out) { *out << road.server; }

inline ListRoad classicListRoad(const char* server) {
  return {server, AdeOpenList, AdeRead, AdeClose, AdeBlockOpenCompile};
}
inline ListRoad servedListRoad(const char* server) {
  return {server, VDEOpenList, VDERead, VDEClose, VDEBlockOpenCompile};
}

}  // namespace merl::request::testing
