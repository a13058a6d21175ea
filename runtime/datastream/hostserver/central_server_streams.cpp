#include "runtime/datastream/hostserver/central_server_streams.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/byte_order.h"
#include "runtime/datastream/ds_decode_error.h"
#include "runtime/datastream/hostserver/conversion_table_file.h"
#include "runtime/host/frame/message_text.h"
#include "runtime/host/frame/wvcc_exceptions.h"

using namespace hostserver;

namespace {

constexpr U4 kTableItemOffset = 28;
constexpr U4 kTableItemHead = 6;

// Writes `bytes` as the whole content of `path`: into a new file beside it, renamed over it only
// when every byte was written, so that no reader ever sees a partly written table.
bool replaceFile(const std::filesystem::path& path, const std::vector<unsigned char>& bytes) {
  if (path.empty()) return false;
  std::string temporary = path.string() + ".XXXXXX";
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = fchmod(fd, 0644) == 0;
  for (std::size_t done = 0; ok && done < bytes.size();) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<std::size_t>(n);
  }
  ok = close(fd) == 0 && ok;
  ok = ok && std::rename(temporary.c_str(), path.c_str()) == 0;
  if (!ok) unlink(temporary.c_str());
  return ok;
}

}  // namespace

CentralExchangeAttributesRequest::CentralExchangeAttributesRequest(
    std::optional<U2> workstationCcsid)
    : WorkstationCcsidRequest(kCentralServer, kCentralExchangeAttributes, 38, workstationCcsid) {}

void CentralExchangeAttributesRequest::composeBody(WireWriter& out) const {
  out.u2(0);
  out.u2(0);
  out.u4(workstationCcsid());
  out.u4(1);
  out.u2(0);
  out.u2(0);
  out.u2(0);
}

RetrieveConversionTableRequest::RetrieveConversionTableRequest(U4 sourceCcsid, U4 targetCcsid)
    : HostServerRequest(kCentralServer, kRetrieveConversionTable, 296),
      sourceCcsid_(sourceCcsid),
      targetCcsid_(targetCcsid) {}

void RetrieveConversionTableRequest::composeBody(WireWriter& out) const {
  out.u2(0);
  out.u4(sourceCcsid_);
  out.u4(targetCcsid_);
  out.u2(1);
  out.u2(1);
  auto ll = out.beginLength32();
  out.u2(0x0004);
  for (unsigned value = 0; value < 256; ++value) out.u1(static_cast<U1>(value));
}

void HlRetConvTableReply::decompose(DsBytes data, U4& pos) {
  const DsBytes record = recordAt(data, pos);
  const U4 itemLength = u4At(record, kTableItemOffset, "conversion table item length");
  const U2 codePoint = u2At(record, kTableItemOffset + 4, "conversion table code point");
  if (itemLength < kTableItemHead || itemLength > record.size() - kTableItemOffset)
    wvcc::throwDecodeError("conversion table item of " + std::to_string(itemLength) +
                           " bytes in a " + std::to_string(record.size()) + "-byte reply");

  std::vector<unsigned char> file(record.begin() + kTableItemOffset,
                                  record.begin() + kTableItemOffset + itemLength);
  merl::putU32LE(file.data(), itemLength);
  merl::putU16LE(file.data() + 4, codePoint);

  const std::filesystem::path path = conversionTablePath(sourceCcsid_, targetCcsid_);
  if (!replaceFile(path, file)) {
    const std::string text = wvcc::logMessageText(207, path.c_str());
    WvccCommException failure(text, 207);
    failure.addLocation(
        {"HLCONVRY", "HlRetConvTableReply::decompose(const unsigned char*const,U4&)", 246});
    throw failure;
  }
}
