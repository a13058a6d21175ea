#include "platform/base/program_edge.h"

#include <cstdio>
#include <exception>
#include <string>

#include "platform/base/i_exception.h"

namespace merl {

namespace {

constexpr int kFailed = 1;

int failed(const char* program, const std::string& text) {
  std::fprintf(stderr, "%s: %s\n", program, text.empty() ? "an unexplained failure" : text.c_str());
  return kFailed;
}

}  // namespace

int runAtProgramEdge(const char* program, const std::function<int()>& body) {
  try {
    return body();
  } catch (const IException& e) {
    return failed(program, e.text());
  } catch (const std::exception& e) {
    return failed(program, e.what());
  } catch (...) {
    return failed(program, "an unexpected failure");
  }
}

}  // namespace merl
