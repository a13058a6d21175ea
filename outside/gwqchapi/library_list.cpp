#include "outside/gwqchapi/library_list.h"

#include <cstddef>

#include "common/host_api_formats.h"
#include "outside/gwqchapi/gwqchapi.h"
#include "outside/gwqchapi/host_api_call.h"
#include "outside/gwqchapi/jobi0700.h"

namespace merl::gwqchapi {

namespace {

using namespace merl::hostapi;

// A job's library list holds at most this many names (system, product, current and user
// parts), so the first receiver is large enough on any host that keeps the limits.
constexpr std::size_t kFirstReceiverSize = 4096;

// QUSRJOBI with JOBI0700 for the thread's job into a receiver of `size` bytes. When the receiver
// was too small for the whole list, `needed` is set to the size the host asks for and `names`
// is left as it was.
int retrieveLibraryList(const std::string& server, std::size_t size,
                        std::vector<std::string>& names, std::size_t& needed) {
  HostApiCall call(server);
  const std::size_t out = call.addOutput(size);
  call.addU32(static_cast<std::uint32_t>(size));
  call.addText(kJobi0700, kFormatNameLength);
  call.addText("*", 26);  // the qualified job name: the calling job
  call.addText("", 16);   // no internal job identifier
  if (call.run("QSYS/QUSRJOBI") != 0) return call.result();
  const Jobi0700List list = decodeJobi0700(call.output(out));
  needed = list.needed;
  if (list.result != 0) return list.result;
  for (const std::span<const std::uint8_t> host : list.names) {
    std::string name(kNameLength, ' ');
    if (const int code = call.fromHost(host, name.data()); code != 0) return code;
    names.push_back(std::move(name));
  }
  return 0;
}

}  // namespace

// Asked for once more with a larger receiver when the first was too small.
int libraryList(const std::string& server, std::vector<std::string>& names) {
  std::size_t needed = 0;
  int code = retrieveLibraryList(server, kFirstReceiverSize, names, needed);
  if (code != 0 || needed == 0) return code;
  const std::size_t size = needed;
  needed = 0;
  code = retrieveLibraryList(server, size, names, needed);
  return code == 0 && needed != 0 ? GWQCHAPI_INVALID : code;
}

}  // namespace merl::gwqchapi
