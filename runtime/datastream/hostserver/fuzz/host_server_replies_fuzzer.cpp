// Feeds arbitrary records to every host-server reply decoder. The first byte picks the decoder,
// the rest is the received record. Decoders may refuse input with their exceptions; they must
// never read or write outside the record, the caller's list, buffer and message area.

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/i_exception.h"
#include "runtime/datastream/hostserver/call_program_streams.h"
#include "runtime/datastream/hostserver/central_server_streams.h"
#include "runtime/datastream/hostserver/remote_command_streams.h"
#include "runtime/datastream/hostserver/signon_replies.h"

namespace {

template <class Reply>
void decodeAt(Reply& reply, DsBytes record, U4 pos) {
  reply.decompose(record, pos);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The error log and any conversion table go to the home of this run (CI gives each fuzzer a
  // scratch one), or, run by hand without MERL_HOME, to a new temporary directory: never to the
  // user's own.
  static char scratch[] = "/tmp/merl-replies-fuzz-XXXXXX";
  const char* home = std::getenv("MERL_HOME");
  if (home == nullptr) {
    if (mkdtemp(scratch) == nullptr) abort();
    home = scratch;
    setenv("MERL_HOME", home, 1);
  }
  const std::filesystem::path runTime = std::filesystem::path(home) / "run-time";
  std::filesystem::create_directories(runTime / "ZR6TBL");
  setenv("LMRGDIR", runTime.c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size) {
  if (size < 1) return 0;
  const DsBytes record(input + 1, size - 1);
  // The caller's blocks are exactly as large as they say, so that an overrun is caught.
  std::vector<U2> words{16, 3, 0, 8, 3, 8, 4, 3, 12, 4, 3};
  std::vector<unsigned char> data(16);
  std::vector<unsigned char> area(60, 0);
  area[0] = 60;
  auto* messageArea = reinterpret_cast<HostMessageArea*>(area.data());
  try {
    switch (input[0] % 11) {
      case 0: {
        ExchangeRandomSeedsReply r;
        decodeAt(r, record, 0);
        break;
      }
      case 1: {
        StartServerReply r;
        decodeAt(r, record, 0);
        break;
      }
      case 2: {
        SignonExchangeAttributesReply r;
        decodeAt(r, record, 0);
        break;
      }
      case 3: {
        ChangePasswordReply r;
        decodeAt(r, record, 0);
        break;
      }
      case 4: {
        CentralExchangeAttributesReply r;
        decodeAt(r, record, 0);
        break;
      }
      case 5: {
        RemoteCommandExchangeAttributesReply r;
        decodeAt(r, record, 0);
        break;
      }
      case 6: {
        RetrieveJobInfoReply r;
        decodeAt(r, record, 0);
        break;
      }
      case 7: {
        RunCommandReply r(messageArea, 37);
        decodeAt(r, record, 0);
        break;
      }
      case 8: {
        RunCommandReply r(nullptr, 37);
        decodeAt(r, record, 0);
        break;
      }
      case 9: {
        CallProgramReply r(words.data(), data.data(), messageArea, 37);
        decodeAt(r, record, 0);
        break;
      }
      case 10: {
        HlRetConvTableReply r(37, 500);
        decodeAt(r, record, 0);
        break;
      }
    }
  } catch (const IException&) {
    // A refused record is the expected outcome of most inputs.
  }
  return 0;
}
