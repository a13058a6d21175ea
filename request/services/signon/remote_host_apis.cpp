// The host APIs QTQGRDC, QTQGESP, QUSRUSAT and QUSCUSAT run as remote host programs.

#include "request/services/signon/remote_host_apis.h"

#include <algorithm>
#include <cstring>

#include "common/host_api_formats.h"
#include "platform/base/byte_order.h"
#include "outside/gwqchapi/gwqchapi.h"
#include "request/export_frame.h"
#include "request/services/signon/remote_program.h"
#include "runtime/host/api/conversion_exports.h"
#include "runtime/host/api/host_command_exports.h"

using merl::request::kExportFailed;
using merl::request::kExportNoMemory;
using merl::request::runExport;

namespace merl::request {
namespace {

using namespace merl::hostapi;
using P = RemoteProgram::Parameter;
constexpr U2 kOut = RemoteProgram::kOutput;
constexpr U2 kInOut = RemoteProgram::kInputOutput;

constexpr int kNotActive = 133;
constexpr int kNoServerCcsid = 333;

constexpr P kRelatedCcsidParameters[] = {
    {0, 4, kInOut}, {4, 4, kInOut}, {8, 4, kInOut}, {12, 4, kOut}, {16, 12, kOut}};
constexpr P kEncodingElementsParameters[] = {{0, 4, kInOut}, {4, 4, kInOut},  {8, 4, kInOut},
                                             {12, 4, kOut},  {16, 128, kOut}, {144, 12, kOut}};
constexpr P kSpaceAttributesParameters[] = {
    {0, 24, kOut}, {24, 4, kInOut}, {28, 8, kInOut}, {36, 20, kInOut}, {56, 116, kInOut}};
constexpr P kChangeSpaceParameters[] = {
    {0, 10, kOut}, {10, 20, kInOut}, {30, 16, kInOut}, {46, 116, kInOut}};

// The error structure's bytes provided, big-endian, into the area.
void errorCodeIn(RemoteProgram& call, std::size_t offset, const void* errorCode) {
  call.putU32(offset, getU32LE(static_cast<const std::uint8_t*>(errorCode)));
}

// The opening of a call that sends texts: the server's active entry made the current server, and
// its CCSID. 0, or 133 (no active entry, after logging `notActive` when it is not null) or 333
// (the CCSID cannot be had).
int openTextCall(const char* server, const char* notActive, std::string* address, U2* ccsid) {
  auto active = activeAddress(server, notActive);
  if (!active) return kNotActive;
  *address = std::move(*active);
  SetServer(address->c_str());
  *ccsid = 0;
  return WVCC_Get_Server_CCSID(address->c_str(), ccsid) == 0 && *ccsid != 0 ? 0 : kNoServerCcsid;
}

}  // namespace

void swapElementPairs(std::uint8_t* elements, std::uint32_t count) {
  for (std::uint32_t i = 0; i < count / 2 * 2; ++i) {
    const std::uint32_t value = getU32BE(elements + 4 * i);
    std::memcpy(elements + 4 * i, &value, 4);
  }
}

void feedbackOut(const std::uint8_t* host, CcsidFeedback* feedback) {
  feedback->feedbackClass = getU16BE(host);
  feedback->code = getU16BE(host + 2);
  feedback->reserved1 = getU32BE(host + 4);
  feedback->reserved2 = getU32BE(host + 8);
}

std::uint16_t feedbackCode(const CcsidFeedback& feedback) {
  if (feedback.feedbackClass == 0 && feedback.code == 0) return 0;
  return static_cast<std::uint16_t>(768 + 16 * feedback.feedbackClass + feedback.code);
}

int QTQGESP(const char* server, std::uint32_t input1, std::uint32_t input2, std::uint32_t* count,
            std::uint32_t* value, void* elements, CcsidFeedback* feedback) {
  const auto address = activeAddress(server, "QTQGESP:error, server not active ");
  if (!address) return kNotActive;
  SetServer(address->c_str());
  const std::size_t passed = feedback ? 6 : elements ? 5 : value ? 4 : 3;
  RemoteProgram call(156, kEncodingElementsParameters, passed);
  call.putU32(0, input1);
  call.putU32(4, input2);
  call.putU32(8, count ? *count : 0);
  const int result = call.run("QTQGESP", *address);
  if (result != 0) return result;
  if (feedback) feedbackOut(call.at(144), feedback);
  // The host may tell more elements than the 128 bytes hold.
  const std::uint32_t valid =
      std::min<std::uint32_t>(call.u32(8), static_cast<std::uint32_t>(kMaxEncodingElements));
  if (count) *count = valid;
  if (value) *value = call.u32(12);
  if (elements) {
    swapElementPairs(call.at(16), valid);
    std::memcpy(elements, call.at(16), kEncodingElementsLength);
  }
  return 0;
}

}  // namespace merl::request

extern "C" {

KTXCREQ_API int QTQGRDC(const char* server, std::uint32_t input1, std::uint32_t input2,
                        std::uint32_t input3, std::uint32_t* relatedCcsid,
                        CcsidFeedback* feedback) {
  return runExport("QTQGRDC", kExportFailed, kExportNoMemory, [&]() -> int {
    using namespace merl;
    using namespace merl::request;
    const auto address = activeAddress(server, "QTQGRDC:error, server not active ");
    if (!address) return kNotActive;
    SetServer(address->c_str());
    const std::size_t passed = feedback ? 5 : relatedCcsid ? 4 : 3;
    RemoteProgram call(28, kRelatedCcsidParameters, passed);
    call.putU32(0, input1);
    call.putU32(4, input2);
    call.putU32(8, input3);
    const int result = call.run("QTQGRDC", *address);
    if (result != 0) return result;
    if (feedback) feedbackOut(call.at(16), feedback);
    if (relatedCcsid) *relatedCcsid = call.u32(12);
    return 0;
  });
}

KTXCREQ_API int QUSRUSAT(const char* server, void* receiver, std::int32_t receiverLength,
                         const char* format, const char* qualifiedName, void* errorCode) {
  return runExport("QUSRUSAT", kExportFailed, kExportNoMemory, [&]() -> int {
    using namespace merl;
    using namespace merl::request;
    std::string address;
    U2 ccsid = 0;
    if (const int opened = openTextCall(server, nullptr, &address, &ccsid); opened != 0)
      return opened;
    RemoteProgram call(172, kSpaceAttributesParameters, errorCode ? 5 : 4);
    call.putU32(kBytesAvailableOffset, kSpca0100Length);
    call.putU32(24, static_cast<std::uint32_t>(receiverLength));
    if (call.putText(28, format, kFormatNameLength, ccsid) != 0 ||
        call.putText(36, qualifiedName, kQualifiedNameLength, ccsid) != 0) {
      return kNoServerCcsid;
    }
    if (errorCode) errorCodeIn(call, 56, errorCode);
    const int result = call.run("QUSRUSAT", address);
    if (result != 0 || errorCode == nullptr) return result;
    copyErrorCodeBack(call.at(56), errorCode, ccsid);
    if (receiver != nullptr && receiverLength > 0) {
      std::uint8_t* info = call.at(0);
      for (const std::size_t offset :
           {kBytesReturnedOffset, kBytesAvailableOffset, kSpcaSizeOffset}) {
        const std::uint32_t v = getU32BE(info + offset);
        std::memcpy(info + offset, &v, 4);
      }
      char* text = reinterpret_cast<char*>(info);
      WVCR_Convert_BPString_From_Ccsid(text + kSpcaExtendabilityOffset, 1, ccsid);
      WVCR_Convert_BPString_From_Ccsid(text + kSpcaLibraryOffset, kNameLength, ccsid);
      std::memcpy(receiver, info,
                  std::min<std::size_t>(static_cast<std::size_t>(receiverLength), kSpca0100Length));
    }
    return 0;
  });
}

KTXCREQ_API int QUSCUSAT(const char* server, char* /*returnedLibrary: left as passed*/,
                         const char* qualifiedName, const std::uint32_t* attributes,
                         void* errorCode) {
  return runExport("QUSCUSAT", kExportFailed, kExportNoMemory, [&]() -> int {
    using namespace merl;
    using namespace merl::request;
    std::string address;
    U2 ccsid = 0;
    if (const int opened = openTextCall(server, "QUSCUSAT:server not active", &address, &ccsid);
        opened != 0)
      return opened;
    RemoteProgram call(162, kChangeSpaceParameters, errorCode ? 4 : 3);
    if (call.putText(10, qualifiedName, kQualifiedNameLength, ccsid) != 0) return kNoServerCcsid;
    for (std::size_t i = 0; attributes != nullptr && i < 4; ++i)
      call.putU32(30 + 4 * i, attributes[i]);
    if (errorCode) errorCodeIn(call, 46, errorCode);
    const int result = call.run("QUSCUSAT", address);
    if (result == 0 && errorCode != nullptr) copyErrorCodeBack(call.at(46), errorCode, ccsid);
    return result;
  });
}

}  // extern "C"
