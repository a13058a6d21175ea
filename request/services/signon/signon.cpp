// signon, GetCurLib and resetResourceLibrary: credentials of daemon-served servers shared by all
// processes of the workstation, and the user's current library kept beside them.

#include "request/services/signon/signon.h"

#include <array>
#include <cstring>
#include <optional>
#include <sstream>
#include <system_error>

#include "common/host_api_formats.h"
#include "outside/gwqchapi/gwqchapi.h"
#include "platform/base/byte_order.h"
#include "platform/base/i_exception.h"
#include "platform/ktxcglob/shared_data.h"
#include "platform/named/named_file_mapping.h"
#include "platform/resource/user_resource_library.h"
#include "registry/active_entry.h"
#include "registry/ktxccdlg.h"
#include "request/export_frame.h"
#include "request/ktxcreq.h"
#include "request/services/daemon/sleeper.h"
#include "request/services/signon/application_settings.h"
#include "request/services/signon/logon_blocks.h"
#include "request/streams/transport/adecb.h"
#include "request/streams/transport/internal_error.h"
#include "runtime/host/api/network_exports.h"
#include "runtime/host/security/security_manager.h"

using merl::request::kExportFailed;
using merl::request::runExport;

namespace merl::request {
namespace {

constexpr std::uint16_t kRefused = 5;
constexpr std::uint16_t kNotActive = 133;
constexpr std::size_t kFieldLength = kLogonFieldLength;  // 10 characters and a NUL
constexpr std::size_t kLibraryOffset = kFieldLength;
constexpr char kApplication[] = "COMM";
constexpr char kServerList[] = "serverList";

std::string fieldText(const char* field, std::size_t size) {
  return std::string(field, strnlen(field, size));
}

// Holds the sign-on marker for the life of the object. Made only by exclusive creation: a create
// that finds the marker there lets go of it and waits again. A crashed holder leaves no marker.
class SignonMarker {
 public:
  bool acquire() {
    for (unsigned poll = 0; poll <= kSignonMarkerPolls; ++poll) {
      std::error_code ec;
      auto mapping = named::NamedFileMapping::create(kSignonMarker, 1, ec);
      if (!ec && !mapping.alreadyExisted()) {
        mapping_ = std::move(mapping);
        return true;
      }
      mapping.close();
      if (poll < kSignonMarkerPolls) pause(kSignonMarkerPollMs);
    }
    return false;
  }

 private:
  std::optional<named::NamedFileMapping> mapping_;
};

// The settings of the application "COMM", each read and write in a use of the store of its own:
// a sign-on may wait on the user between them. Store failures are passed over.
class SignonRecords {
 public:
  std::string read(const char* key) {
    try {
      const auto store = openApplicationSettings();
      if (store->containsKey(key, kApplication)) return store->textWithKey(key, kApplication);
    } catch (const IException&) {
    }
    return {};
  }
  void write(const char* key, const std::string& value) {
    try {
      openApplicationSettings()->setText(key, value, kApplication);
    } catch (const IException&) {
    }
  }
};

// The view of the server's logon block, released on the way out unless this process made the
// block (the maker keeps it, and with it the block, for its life).
class LogonBlockView {
 public:
  explicit LogonBlockView(const std::string& name, bool create) {
    data_ = static_cast<char*>(VDEGetNamedSharedMem(name.c_str()));
    if (data_ == nullptr && create) {
      data_ = static_cast<char*>(VDEAllocNamedSharedMem(name.c_str(), kLogonBlockSize));
      made_ = data_ != nullptr;
      // A block that could not be recorded could not be wiped: it is not used.
      if (made_ && !recordLogonBlock(data_)) {
        VDEFreeNamedSharedMem(data_);
        data_ = nullptr;
        made_ = false;
      }
    }
  }
  ~LogonBlockView() {
    if (!made_) VDEFreeNamedSharedMem(data_);
  }
  LogonBlockView(const LogonBlockView&) = delete;
  LogonBlockView& operator=(const LogonBlockView&) = delete;

  bool exists() const { return data_ != nullptr; }
  bool made() const { return made_; }
  std::string text(std::size_t offset) const { return fieldText(data_ + offset, kFieldLength); }
  void setText(std::size_t offset, const std::string& text) {
    std::memset(data_ + offset, 0, kFieldLength);
    std::memcpy(data_ + offset, text.data(), text.size());
  }
  void setPassword(const std::string& password) {
    setText(0, password);
    if (made_) passwordWritten(data_);
  }

 private:
  char* data_ = nullptr;
  bool made_ = false;
};

// Restores the remembered user resource library.
class ResourceLibraryKeeper {
 public:
  ResourceLibraryKeeper() : name_(userResourceLibrary()) {}
  void restore() const { setUserResourceLibrary(name_); }

 private:
  std::string name_;
};

// Whether this process has signed on to the server already: the server is listed and the
// process id stands under its key. Then a sign-on would change nothing, and it needs neither the
// marker nor a wait for another process's sign-on.
bool signedOnAlready(const char* server) {
  SignonRecords records;
  return hasWord(records.read(kServerList), server) &&
         hasWord(records.read(server), std::to_string(merl::ownProcessId()));
}

std::uint16_t signOnWithMarker(const char* server) {
  SignonRecords records;
  const std::string name(server);
  const std::string servers = records.read(kServerList);
  if (!hasWord(servers, name)) records.write(kServerList, servers + " " + name);
  const std::string pid = std::to_string(merl::ownProcessId());
  if (hasWord(records.read(server), pid)) return 0;

  const ResourceLibraryKeeper resources;
  // A copy: the sign-on may wait on the user, and the entry may move meanwhile.
  const std::optional<ActTabEntry> entry = registry::activeEntryCopy(server);
  if (!entry) return kNotActive;
  const XCB& xcb = entry->xcb;
  std::string address = fieldText(xcb.address, sizeof xcb.address);
  if (xcb.linkKind1 == 0) {
    std::string protocol = "*TCP";
    if (const int rc = WVCC_Set_Server_Protocol(address.data(), protocol.data()); rc != 0) {
      adeInternalError("KTXCREQ:downloadUserSpace:Error setting server protocol to TCP errno=" +
                       std::to_string(rc));
    }
  }

  SecurityManager security;
  LogonBlockView block(serverLogonBlockName(xcb.address), true);
  std::string userId = fieldText(xcb.hostSerial, sizeof xcb.hostSerial);
  std::string password = block.exists() && !block.made() ? block.text(0) : std::string{};
  if (!userId.empty() && !password.empty()) security.setUserPwd(address, userId, password);
  try {
    security.RequestUidPwd(address, userId, password);
  } catch (const IException&) {
    userId.clear();
    password.clear();
  }
  resources.restore();
  // The user id and password travel in 11-byte fields: a longer value is refused, not cut.
  if (userId.size() >= kFieldLength || password.size() >= kFieldLength) {
    adeInternalError("signon:user id or password longer than 10 characters for " + name);
    userId.clear();
    password.clear();
  } else if (!block.exists()) {
    adeInternalError("signon:logon block cannot be made for " + name);
    userId.clear();
    password.clear();
  }
  const bool signedOn = !userId.empty() && !password.empty();
  if (signedOn) {
    block.setPassword(password);
    SetServer(address.c_str());
  }
  resources.restore();
  registry::withActiveEntry(server, [&](ActTabEntry& current) {
    XCB& now = current.xcb;
    if (signedOn) {
      std::memset(now.hostSerial, 0, sizeof now.hostSerial);
      std::memcpy(now.hostSerial, userId.data(), userId.size());
      now.setupState = 0;
    } else {
      now.busy = 0;
      now.setupState = kRefused;
    }
  });
  if (!signedOn) return kRefused;
  // Only a good sign-on marks the process as signed on.
  const std::string others = records.read(server);
  records.write(server, others.empty() ? pid : pid + " " + others);
  return 0;
}

}  // namespace

std::string serverLogonBlockName(const char* address) {
  return "/SHAREMEM/" + fieldText(address, sizeof(XCB::address));
}

bool hasWord(const std::string& list, const std::string& word) {
  std::istringstream words(list);
  std::string next;
  while (words >> next) {
    if (next == word) return true;
  }
  return false;
}

int getUserCurrentLibrary(std::string& library) {
  library.clear();
  std::array<unsigned char, 1024> receiver{};
  std::array<unsigned char, hostapi::kErrorCodeSize> errorCode{};
  errorCode[0] = static_cast<unsigned char>(hostapi::kErrorCodeSize);
  const int rc = QSYRUSRI(receiver.data(), static_cast<std::int32_t>(receiver.size()), "USRI0300",
                          "*CURRENT  ", errorCode.data());
  if (rc == 0) library = currentLibraryOf(receiver);
  return rc;
}

std::string currentLibraryOf(std::span<const unsigned char> receiver) {
  if (receiver.size() < hostapi::kUsri0300Length) return {};
  // Bytes the host did not return hold nothing.
  if (getU32LE(receiver.data() + hostapi::kBytesReturnedOffset) < hostapi::kUsri0300Length)
    return {};
  const std::string current(
      reinterpret_cast<const char*>(receiver.data()) + hostapi::kUsriCurrentLibraryOffset,
      hostapi::kNameLength);
  return current == "*CRTDFT   " ? std::string{} : current;
}

}  // namespace merl::request

extern "C" KTXCREQ_API uint16_t signon(const char* server) {
  return runExport("signon", 5, 5, [&]() -> std::uint16_t {
    using namespace merl::request;
    if (server == nullptr || *server == '\0') return 133;
    if (signedOnAlready(server)) return 0;
    SignonMarker marker;
    if (!marker.acquire()) {
      adeInternalError(std::string("signon:sign-on of another process has not ended for ") +
                       server);
      return 5;
    }
    return signOnWithMarker(server);
  });
}

KTXCREQ_API uint16_t GetCurLib(ADECB* adecb, std::string& library, int refresh) {
  return runExport("GetCurLib", kExportFailed, kExportFailed, [&]() -> std::uint16_t {
    using namespace merl::request;
    const char* server = adecb ? adecb->server : nullptr;
    const std::optional<ActTabEntry> entry =
        server && *server ? merl::registry::activeEntryCopy(server) : std::nullopt;
    if (!entry) return 133;
    const std::string name = serverLogonBlockName(entry->xcb.address);
    {
      LogonBlockView probe(name, false);
      if (!probe.exists()) return 133;
      if (refresh == 0) {
        library = probe.text(kLibraryOffset);
        return 0;
      }
    }
    if (signon(server) != 0) return 133;
    LogonBlockView block(name, false);
    if (!block.exists()) return 133;
    if (getUserCurrentLibrary(library) == 0) block.setText(kLibraryOffset, library);
    return 0;
  });
}

extern "C" KTXCREQ_API void resetResourceLibrary(const char* name) {
  runExport("resetResourceLibrary", [&] {
    if (name == nullptr) return;
    const std::string module(name);
    std::size_t at = module.find(".EXE");
    if (at == std::string::npos) at = module.find(".DLL");
    if (at != std::string::npos) merl::setUserResourceLibrary(module.substr(0, at));
  });
}
