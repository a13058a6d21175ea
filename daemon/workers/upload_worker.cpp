#include "daemon/workers/upload_worker.h"

#include <array>
#include <cstring>
#include <optional>
#include <string>

#include "common/adecb_image.h"
#include "common/daemon_blocks.h"
#include "common/host_call_results.h"
#include "daemon/aliases/alias_setup.h"
#include "daemon/aliases/host_change_user_space.h"
#include "daemon/diagnostics/log_line.h"
#include "daemon/window/request_blocks.h"
#include "daemon/workers/read_ahead.h"
#include "daemon/workers/upload_failures.h"
#include "outside/gwqchapi/gwqchapi.h"
#include "platform/base/byte_order.h"
#include "registry/active_entry.h"
#include "request/ktxcreq.h"

namespace {

using merl::daemon::logLine;

constexpr std::uint32_t kPiece = merl::daemonblocks::kUploadPieceSize;
constexpr std::size_t kNameLength = 10;
constexpr char kCurrentLibrary[] = "*CURLIB   ";
constexpr std::size_t kIdOffset = 8, kIdLength = 7;

std::function<void(SendPutRequestFn&)>& boundBody() {
  static std::function<void(SendPutRequestFn&)> body;
  return body;
}

// A fresh error structure: bytes provided in the workstation's order.
std::array<unsigned char, GWQCHAPI_ERROR_CODE_SIZE> errorStructure() {
  std::array<unsigned char, GWQCHAPI_ERROR_CODE_SIZE> error{};
  merl::putU32LE(error.data(), GWQCHAPI_ERROR_CODE_SIZE);
  return error;
}

// The exception id the structure reports; empty when it reports none.
std::string exceptionId(const std::array<unsigned char, GWQCHAPI_ERROR_CODE_SIZE>& error) {
  if (merl::getU32LE(error.data() + 4) == 0) return {};
  const char* id = reinterpret_cast<const char*>(error.data() + kIdOffset);
  return {id, ::strnlen(id, kIdLength)};
}

// How the write of a piece ended.
enum class Written {
  kWritten,
  kRefused,   // the host or the workstation refused a step (logged)
  kHostLost,  // a host call failed: the host could not be reached (logged)
};

// Writes the piece.
Written writePiece(const SendPutRequestFn& fn, const std::string& alias,
                   const std::string& programName, std::uint32_t pieceCount) {
  // The program name blank-padded to 10, then the library.
  std::array<char, 2 * kNameLength + 1> name{};
  std::memcpy(name.data(), programName.data(), std::min(programName.size(), kNameLength));
  PCParmTo600Parm(name.data(), 0, kNameLength);
  std::memcpy(name.data() + kNameLength, kCurrentLibrary, kNameLength);
  const std::uint64_t offset = std::uint64_t{pieceCount} * kPiece;
  const std::uint64_t newSize = offset + kPiece + 1;
  if (newSize > UINT32_MAX) {
    logLine("sendPutRequestThreadFn:piece " + std::to_string(pieceCount) + " of server " + alias +
            " lies past the largest user space");
    return Written::kRefused;
  }

  const std::optional<ActTabEntry> entry = merl::registry::activeEntryCopy(alias.c_str());
  if (!entry) {
    logLine("sendPutRequest:error, server not active " + alias);
    return Written::kRefused;
  }
  const std::string address(entry->xcb.address,
                            ::strnlen(entry->xcb.address, sizeof entry->xcb.address));
  if (setProtocol(alias.c_str()) != 0) return Written::kRefused;
  SetServer(address.c_str());

  // A step that fails leaves the piece not written; one whose call could not reach the host, the
  // host lost.
  Written written = Written::kWritten;
  const auto failed = [&](const std::string& id, int rc) {
    if (written != Written::kHostLost)
      written = id.empty() && merl::hostNotReached(rc) ? Written::kHostLost : Written::kRefused;
  };
  if (pieceCount == 0) {
    auto error = errorStructure();
    const int rc = QUSCRTUS(name.data(), "MERL600   ", 1, "", "*ALL      ", "MERL/600 reply",
                            "*YES      ", error.data(), nullptr);
    if (const std::string id = exceptionId(error); !id.empty()) {
      logLine("Error uploading info:1");
      logLine(id);
      failed(id, rc);
    } else if (rc != 0) {
      logLine("Error uploading info:1 rc=" + std::to_string(rc));
      failed(id, rc);
    }
  }

  auto error = errorStructure();
  const std::uint32_t attributes[4] = {1, 1, 4, static_cast<std::uint32_t>(newSize)};
  char library[kNameLength + 1] = "*CURLIB   ";
  int rc = QUSCUSAT(alias.c_str(), library, name.data(), attributes, error.data());
  if (const std::string id = exceptionId(error); !id.empty() || rc != 0) {
    logLine("sendPutRequestThreadFn:Error changing user attributes" +
            (id.empty() ? " rc=" + std::to_string(rc) : id));
    failed(id, rc);
  }

  error = errorStructure();
  rc = HostChangeUserSpace(alias.c_str(), name.data(), static_cast<std::uint32_t>(offset + 1),
                           kPiece, fn.data, '2', error.data());
  if (const std::string id = exceptionId(error); !id.empty() || rc != 0) {
    logLine("sendPutRequestThreadFn:error changing user space.  error no=" +
            (id.empty() ? std::to_string(rc) : id));
    failed(id, rc);
  }
  return written;
}

}  // namespace

void SendPutRequestFn::run() {
  if (const auto& body = boundBody()) {
    body(*this);
    return;
  }
  const auto adecbFields = merl::daemon::readAdecb({adecb, merl::adecb_image::kSize});
  std::uint32_t pieceCount;
  std::memcpy(&pieceCount, adecb + merl::adecb_image::kPieceCount, sizeof pieceCount);
  merl::daemon::dropReadAhead(adecbFields->alias);
  const char* alias = adecbFields->alias.c_str();
  switch (writePiece(*this, adecbFields->alias, adecbFields->programName, pieceCount)) {
    case Written::kWritten:
      break;
    case Written::kHostLost:
      // The requester learns it when the piece's work has ended, and ends its upload; the host's
      // reason stays for the alias's next set-up.
      merl::daemon::recordHostFailure(alias);
      merl::daemon::markFailedRequester(alias, requesterThreadId);
      merl::daemon::failUpload(adecbFields->alias, requesterThreadId, true);
      break;
    case Written::kRefused:
      merl::daemon::failUpload(adecbFields->alias, requesterThreadId);
      break;
  }
  block.reset();
  busyMarker.free();
}

namespace merl::daemon {

void setUploadWorkerBody(std::function<void(SendPutRequestFn&)> body) {
  boundBody() = std::move(body);
}

}  // namespace merl::daemon
