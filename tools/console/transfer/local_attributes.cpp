#include "tools/console/transfer/local_attributes.h"

#include <array>
#include <vector>

#include "platform/base/i_exception.h"
#include "request/ktxcreq.h"
#include "utility/settings/merl_profile.h"

namespace merl::console {
namespace {

constexpr std::uint16_t kTextType = 0xFFFD;
constexpr std::uint16_t kInvalidName = 385;

std::uint16_t textLength(const std::string& text) {
  return static_cast<std::uint16_t>(text.size() + 1);
}

}  // namespace

std::uint16_t setLocalFileAttributes(const std::string& server, std::uint32_t flags,
                                     const std::string& fullPath, const std::string& hostText,
                                     const StampBytes& stamp) {
  const std::string sequenceNumbers = (flags & kNoSequenceNumbers) ? "OFF" : "600";
  const StampBytes stored = encodeWhenFrom(stamp);
  std::vector<const char*> names{".SEQNUM", ".HOSTNETNAME", ".WHEREFROM"};
  std::vector<const char*> values{sequenceNumbers.c_str(), server.c_str(), hostText.c_str()};
  std::vector<std::uint16_t> lengths{textLength(sequenceNumbers), textLength(server),
                                     textLength(hostText)};
  std::vector<std::uint16_t> types(3, kTextType);
  if (!(flags & kBinaryTransfer)) {
    names.push_back(kWhenFromAttribute);
    values.push_back(reinterpret_cast<const char*>(stored.data()));
    lengths.push_back(kStampLength);
    types.push_back(kWhenFromType);
  }
  names.push_back(nullptr);
  values.push_back(nullptr);
  return PRXSetEAs(fullPath.c_str(), names.data(), values.data(), lengths.data(), types.data());
}

std::string attributesFailure(std::uint16_t rc) {
  if (rc == kInvalidName) return "its name holds one of * ? < > \" or a control character";
  // The attributes live in the settings store: a store that cannot be opened says why.
  try {
    MERLProfile store("File settings", "KTXCMERL.INI", 0);
  } catch (const IException& failure) {
    return failure.text();
  }
  return "the settings store answered " + std::to_string(rc);
}

std::optional<std::string> readTextAttribute(const std::string& fullPath, const char* name,
                                             std::uint16_t room) {
  std::vector<char> buffer(room);
  std::uint16_t length = room;
  if (PRXGetEA(fullPath.c_str(), name, nullptr, buffer.data(), &length) != 0) return std::nullopt;
  return std::string(buffer.data());
}

std::optional<StampBytes> readWhenFrom(const std::string& fullPath) {
  std::array<char, kWhenFromReadRoom> buffer{};
  std::uint16_t length = kWhenFromReadRoom;
  if (PRXGetEA(fullPath.c_str(), kWhenFromAttribute, nullptr, buffer.data(), &length) != 0)
    return std::nullopt;
  return decodeWhenFrom(buffer.data(), length);
}

}  // namespace merl::console
