#include "daemon/aliases/host_change_user_space.h"

#include <array>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/base/byte_order.h"
#include "outside/gwqchapi/gwqchapi.h"
#include "registry/active_entry.h"
#include "runtime/datastream/hostserver/parameter_descriptor_list.h"
#include "runtime/host/api/conversion_exports.h"
#include "runtime/host/api/host_command_exports.h"

namespace {

constexpr int kNotActive = 133;
constexpr int kNoRoom = 13;
constexpr std::uint32_t kNameLength = 20;
constexpr std::uint32_t kFixedLength = 145;  // every parameter but the data
constexpr std::uint32_t kErrorSize = GWQCHAPI_ERROR_CODE_SIZE;
constexpr std::size_t kIdOffset = 8, kIdLength = 7, kDataOffset = 16, kDataLength = 100;
constexpr U2 kMessageAreaSize = 140;
constexpr std::size_t kListRoom = 25;

}  // namespace

int HostChangeUserSpace(const char* alias, const char* qualifiedName, std::uint32_t start,
                        std::uint32_t length, const void* data, char force, void* errorCode) {
  const std::optional<ActTabEntry> entry = merl::registry::activeEntryCopy(alias);
  if (!entry) return kNotActive;
  // The list's words are 16 bits wide: the whole area must fit one.
  if (length > 0xFFFF - kFixedLength) return kNoRoom;
  const std::uint32_t total = kFixedLength + length;
  std::vector<unsigned char> area(total, 0);

  char address[sizeof entry->xcb.address + 1] = {};
  std::memcpy(address, entry->xcb.address, sizeof entry->xcb.address);
  std::array<char, kNameLength + 1> name{};
  std::strncpy(name.data(), qualifiedName ? qualifiedName : "", kNameLength);
  PCParmTo600Parm(name.data(), 0, kNameLength);
  U2 ccsid = 0;
  if (const int rc = WVCC_Get_Server_CCSID(address, &ccsid); rc != 0) return rc;

  if (const int rc = WVCR_Convert_BPString_To_Ccsid(name.data(), kNameLength, ccsid); rc != 0)
    return rc;
  std::memcpy(area.data(), name.data(), kNameLength);
  merl::putU32BE(area.data() + 20, start);
  merl::putU32BE(area.data() + 24, length);
  if (length != 0) std::memcpy(area.data() + 28, data, length);
  char forceField[2] = {force, '\0'};
  if (const int rc = WVCR_Convert_BPString_To_Ccsid(forceField, 1, ccsid); rc != 0) return rc;
  area[28 + length] = static_cast<unsigned char>(forceField[0]);
  unsigned char* error = area.data() + 29 + length;
  std::memcpy(error, errorCode, kErrorSize);
  merl::putU32BE(error, merl::getU32LE(error));

  std::array<U2, ParameterDescriptorList::wordCount(kListRoom)> words{};
  ParameterDescriptorList list(words.data());
  list.setDataLength(static_cast<U2>(total));
  list.setCount(6);
  const U2 l = static_cast<U2>(length);
  const ParameterDescriptorList::Parameter parameters[] = {
      {0, 20, 3}, {20, 4, 3}, {24, 4, 3}, {28, l, 3},
      {static_cast<U2>(28 + l), 1, 3}, {static_cast<U2>(29 + l), kErrorSize, 3}};
  for (std::size_t i = 0; i < std::size(parameters); ++i) list.setParameter(i, parameters[i]);

  std::array<unsigned char, kMessageAreaSize> messages{};
  merl::putU16LE(messages.data(), kMessageAreaSize);
  char program[] = "*LIBL/QUSCHGUS";
  if (const int rc = WVCC_Run_Server_Pgm(program, address, words.data(), area.data(),
                                         reinterpret_cast<HostMessageArea*>(messages.data()));
      rc != 0)
    return rc;

  // Every parameter is input and output, so the reply keeps the layout of the request.
  errorCodeFromHost(std::span<unsigned char, kErrorSize>(error, kErrorSize), ccsid);
  std::memcpy(errorCode, error, kErrorSize);
  return 0;
}

void errorCodeFromHost(std::span<unsigned char, GWQCHAPI_ERROR_CODE_SIZE> error,
                       std::uint16_t ccsid) {
  merl::putU32LE(error.data(), merl::getU32BE(error.data()));
  const std::uint32_t available = merl::getU32BE(error.data() + 4);
  merl::putU32LE(error.data() + 4, available);
  if (available > 0) {
    WVCR_Convert_BPString_From_Ccsid(reinterpret_cast<char*>(error.data() + kIdOffset), kIdLength,
                                     ccsid);
    WVCR_Convert_BPString_From_Ccsid(reinterpret_cast<char*>(error.data() + kDataOffset),
                                     kDataLength, ccsid);
  }
}
