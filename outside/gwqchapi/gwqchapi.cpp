// SetServer, the parameter field helper, and the host APIs of user spaces, user information
// and the system's double-byte setting.

#include "outside/gwqchapi/gwqchapi.h"

#include <cstring>
#include <string>

#include "common/host_api_formats.h"
#include "platform/base/byte_order.h"
#include "outside/gwqchapi/export_guard.h"
#include "outside/gwqchapi/host_api_call.h"

namespace {

using namespace merl::hostapi;
using merl::gwqchapi::HostApiCall;

// The text fields of a user-information format, converted for the workstation.
struct TextField {
  std::size_t offset;
  std::size_t length;
};
constexpr TextField kUsri0300Texts[] = {{kUsriProfileOffset, kNameLength},
                                        {kUsriCurrentLibraryOffset, kNameLength}};

// A text of at most `width` characters that may also end early with a NUL.
std::string_view fixedText(const char* text, std::size_t width) {
  return {text, ::strnlen(text, width)};
}

// Turns the receiver's bytes returned and available into the workstation's byte order, and its
// texts into its code page, as far as the host returned them.
int receiverFromHost(const HostApiCall& call, std::span<const std::uint8_t> host,
                     unsigned char* receiver, bool usri0300) {
  std::memcpy(receiver, host.data(), host.size());
  if (host.size() < 8) return 0;
  const std::uint32_t returned = std::min<std::uint32_t>(
      merl::getU32BE(host.data() + kBytesReturnedOffset), static_cast<std::uint32_t>(host.size()));
  merl::putU32LE(receiver + kBytesReturnedOffset, returned);
  merl::putU32LE(receiver + kBytesAvailableOffset,
                 merl::getU32BE(host.data() + kBytesAvailableOffset));
  if (!usri0300) return 0;
  for (const TextField& f : kUsri0300Texts) {
    if (f.offset + f.length > returned) continue;
    const int code = call.fromHost(host.subspan(f.offset, f.length),
                                   reinterpret_cast<char*>(receiver + f.offset));
    if (code != 0) return code;
  }
  return 0;
}

}  // namespace

int SetServer(const char* address) {
  return merl::gwqchapi::guarded([&] {
    if (address == nullptr || *address == '\0') return GWQCHAPI_INVALID;
    merl::gwqchapi::setThreadServer(address);
    return GWQCHAPI_OK;
  });
}

int QUSRTVUS(const char* qualifiedName, int32_t start, int32_t length, void* receiver,
             void* errorCode) {
  return merl::gwqchapi::guarded([&] {
    const std::string& server = merl::gwqchapi::threadServer();
    if (server.empty()) return GWQCHAPI_NO_SERVER;
    if (qualifiedName == nullptr || receiver == nullptr || errorCode == nullptr || length < 0)
      return GWQCHAPI_INVALID;
    HostApiCall call(server);
    call.addText(fixedText(qualifiedName, kQualifiedNameLength), kQualifiedNameLength);
    call.addU32(static_cast<std::uint32_t>(start));
    call.addU32(static_cast<std::uint32_t>(length));
    const std::size_t out = call.addOutput(static_cast<std::size_t>(length));
    const std::size_t error = call.addErrorCode(errorCode);
    if (call.run("QSYS/QUSRTVUS") == 0) {
      const auto bytes = call.output(out);
      std::memcpy(receiver, bytes.data(), bytes.size());
    }
    return call.finishErrorCode(error, errorCode);
  });
}

int QSYRUSRI(void* receiver, int32_t receiverLength, const char* format, const char* userProfile,
             void* errorCode) {
  return merl::gwqchapi::guarded([&] {
    const std::string& server = merl::gwqchapi::threadServer();
    if (server.empty()) return GWQCHAPI_NO_SERVER;
    if (receiver == nullptr || format == nullptr || userProfile == nullptr ||
        errorCode == nullptr || receiverLength < 0)
      return GWQCHAPI_INVALID;
    const std::string_view formatName = fixedText(format, kFormatNameLength);
    HostApiCall call(server);
    const std::size_t out = call.addOutput(static_cast<std::size_t>(receiverLength));
    call.addU32(static_cast<std::uint32_t>(receiverLength));
    call.addText(formatName, kFormatNameLength);
    call.addText(fixedText(userProfile, kNameLength), kNameLength);
    const std::size_t error = call.addErrorCode(errorCode);
    if (call.run("QSYS/QSYRUSRI") == 0) {
      const int code = receiverFromHost(
          call, call.output(out), static_cast<unsigned char*>(receiver), formatName == kUsri0300);
      if (code != 0) return code;
    }
    return call.finishErrorCode(error, errorCode);
  });
}

int PCParmTo600Parm(char* field, int32_t, int32_t length) {
  return merl::gwqchapi::guarded([&] {
    if (field == nullptr || length < 0) return GWQCHAPI_INVALID;
    const auto width = static_cast<std::size_t>(length);
    const std::size_t used = ::strnlen(field, width);
    std::memset(field + used, ' ', width - used);
    field[width] = '\0';
    return GWQCHAPI_OK;
  });
}

int QUSCRTUS(const char* qualifiedName, const char* extendedAttribute, int32_t initialSize,
             const char* initialValue, const char* publicAuthority, const char* text,
             const char* replace, void* errorCode, const void*) {
  return merl::gwqchapi::guarded([&] {
    const std::string& server = merl::gwqchapi::threadServer();
    if (server.empty()) return GWQCHAPI_NO_SERVER;
    if (qualifiedName == nullptr || extendedAttribute == nullptr || initialValue == nullptr ||
        publicAuthority == nullptr || text == nullptr || replace == nullptr ||
        errorCode == nullptr || initialSize < 0)
      return GWQCHAPI_INVALID;
    HostApiCall call(server);
    call.addText(fixedText(qualifiedName, kQualifiedNameLength), kQualifiedNameLength);
    call.addText(fixedText(extendedAttribute, kNameLength), kNameLength);
    call.addU32(static_cast<std::uint32_t>(initialSize));
    // A byte value, not a character: the zero byte stays zero.
    const auto value = static_cast<std::uint8_t>(initialValue[0]);
    call.addBytes(std::span(&value, 1));
    call.addText(fixedText(publicAuthority, kNameLength), kNameLength);
    call.addText(fixedText(text, kTextDescriptionLength), kTextDescriptionLength);
    call.addText(fixedText(replace, kNameLength), kNameLength);
    const std::size_t error = call.addErrorCode(errorCode);
    call.run("QSYS/QUSCRTUS");
    return call.finishErrorCode(error, errorCode);
  });
}

int VdeSystemValues1(const void*, const void*, char* flag, const void*, const void*, const void*,
                     const void*, const void*) {
  return merl::gwqchapi::guarded([&] {
    const std::string& server = merl::gwqchapi::threadServer();
    if (server.empty()) return GWQCHAPI_NO_SERVER;
    if (flag == nullptr) return GWQCHAPI_INVALID;
    HostApiCall call(server);
    const std::size_t out = call.addOutput(1);
    const std::string program = std::string(kProductLibrary) + "/" + kDoubleByteProgram;
    if (call.run(program.c_str()) != 0) return call.result();
    const std::span<const std::uint8_t> host = call.output(out);
    if (host.size() != 1) return GWQCHAPI_INVALID;
    char answer = '0';
    if (const int code = call.fromHost(host, &answer); code != 0) return code;
    *flag = answer == '1' ? '1' : '0';
    return GWQCHAPI_OK;
  });
}
