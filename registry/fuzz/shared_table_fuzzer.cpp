// The shared table and texts as another process may have left them: any bytes at all. Every
// look-up, registration and removal stays inside the block.
//
// Input: one byte of name length and the name looked for, then the counter and flags, the text
// offsets, the entries and the text area, in that order (what is missing stays zero). An owner
// whose value leaves 1 modulo 3 becomes this process, so that entries are in use as well as left
// by ended processes.

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/base/load_by_name.h"
#include "platform/ktxcglob/shared_data.h"
#include "platform/testing/run_home.h"
#include "registry/ktxccdlg.h"
#include "registry/shared_texts.h"

namespace {

bool prepare() {
  // The text library stays loaded: the fuzzer counts coverage in it, and would lose track of
  // a library that each run loads and unloads.
  static auto* texts = new merl::LoadedLibrary("KTXCCRES");
  if (!texts->loaded()) std::abort();
  // Every registration reads the settings store: in memory, not on a disk that syncs each time.
  static merl::testing::RunHome home("merl-fuzz", true);
  return true;
}

// Copies what is left of the input into `to`, as far as it goes.
void take(const std::uint8_t*& bytes, std::size_t& size, void* to, std::size_t length) {
  std::size_t n = std::min(size, length);
  std::memcpy(to, bytes, n);
  bytes += n;
  size -= n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  static const bool ready = prepare();
  (void)ready;
  KtxcglobData* data = ktxcglobData();
  if (data == nullptr) std::abort();
  std::string name;
  if (size > 0) {
    std::size_t length = std::min<std::size_t>(bytes[0] % 16, size - 1);
    name.assign(reinterpret_cast<const char*>(bytes) + 1, length);
    name = name.substr(0, name.find('\0'));
    bytes += length + 1;
    size -= length + 1;
  }
  {
    merl::KtxcglobLock lock;
    std::memset(static_cast<void*>(data), 0, sizeof(KtxcglobData));
    std::uint16_t counter = 0;
    std::uint32_t cleared = 0;
    take(bytes, size, &counter, sizeof counter);
    take(bytes, size, &cleared, sizeof cleared);
    data->nActiveServers = counter;
    data->actTabCleared = cleared;
    take(bytes, size, data->strTab, sizeof data->strTab);
    take(bytes, size, data->actTab, sizeof data->actTab);
    take(bytes, size, data->strings, sizeof data->strings);
    for (ActTabEntry& entry : data->actTab)
      if (entry.ownerPid % 3 == 1) entry.ownerPid = static_cast<std::uint32_t>(::getpid());
  }

  SMSDLGactive(nullptr);
  SMSDLGactive(name.c_str());
  for (unsigned long id = 1000; id <= 1008; ++id) merl::registry::sharedText(id);
  merl::registry::smsLoadStrings();
  XCB xcb{};
  SMSDLGregister(name.c_str(), "600", &xcb);
  SMSDLGregister("FUZZ", "600", &xcb);
  VDEExitProc(name.c_str());
  ExitProc(0);
  ExitProc(0);
  return 0;
}
