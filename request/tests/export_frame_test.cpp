// The exports of the request library when memory runs out: each returns its failure code, and
// the process goes on. The program replaces the global allocation functions so that a test can
// make every allocation of its own thread fail for one call.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "platform/testing/scoped_env.h"
#include "platform/testing/test_directory.h"
#include "request/ktxcreq.h"

namespace {

thread_local bool allocationsFail = false;

void* allocate(std::size_t size) {
  if (allocationsFail) throw std::bad_alloc();
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return allocationsFail ? nullptr : std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return allocationsFail ? nullptr : std::malloc(size == 0 ? 1 : size);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

namespace fs = std::filesystem;

// Every allocation of this thread fails while the object lives.
class NoMemory {
 public:
  NoMemory() { allocationsFail = true; }
  ~NoMemory() { allocationsFail = false; }
  NoMemory(const NoMemory&) = delete;
  NoMemory& operator=(const NoMemory&) = delete;
};

TEST(ExportFrame, AFailedAllocationReturnsTheFailureCodeOfTheExport) {
  const fs::path dir = merl::testing::freshTestDirectory("export-frame-");
  merl::testing::ScopedEnv home("MERL_HOME", dir.c_str());
  // The transfers name a server that is not active: they fail after their first allocations.
  const fs::path source = dir / "source.txt", copy = dir / "copy.txt";
  std::ofstream(source) << "LINE ONE\nLINE TWO";
  std::string copyName = copy.string(), sourceName = source.string();
  char text[64] = {};
  ADECB* stream = nullptr;

  const struct {
    const char* call;
    std::function<int()> run;
    int failure;
  } cases[] = {
      {"AdeGetFile",
       [&] { return AdeGetFile("NOSUCH", sourceName.c_str(), copyName.data(), 0, nullptr); }, 133},
      {"AdePutFile",
       [&] { return AdePutFile("NOSUCH", sourceName.c_str(), copyName.data(), 0, nullptr); }, 133},
      {"AdeOpenList", [&] { return AdeOpenList("LOCAL", sourceName.c_str(), 0, &stream); }, 13},
      {"AdeRcText", [&] { return AdeRcText(133, text, sizeof text); }, 2},
  };
  for (const auto& c : cases) {
    // Whole without the failure: the failure code below is the frame's doing.
    const int whole = c.run();
    EXPECT_NE(whole, c.failure) << c.call;
    if (stream != nullptr) AdeClose(stream);
    stream = nullptr;
    int failed = 0;
    {
      const NoMemory none;
      failed = c.run();
    }
    EXPECT_EQ(failed, c.failure) << c.call;
  }
  // The process goes on, and so does the library.
  EXPECT_EQ(AdeGetFile("NOSUCH", sourceName.c_str(), copyName.data(), 0, nullptr), 32751);
  EXPECT_EQ(AdeRcText(133, text, sizeof text), 0);
  EXPECT_NE(text[0], '\0');
}

}  // namespace
