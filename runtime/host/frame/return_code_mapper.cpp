#include "runtime/host/frame/return_code_mapper.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::array<unsigned long, 10> kCommunicationFailureIds{5,   22,  171, 174, 176,
                                                                 177, 188, 500, 501, 502};
static_assert(std::is_sorted(kCommunicationFailureIds.begin(), kCommunicationFailureIds.end()));

constexpr std::array<unsigned long, 4> kPassedConversationCodes{1050, 1051, 1052, 1054};
static_assert(std::is_sorted(kPassedConversationCodes.begin(), kPassedConversationCodes.end()));

}  // namespace

unsigned long ReturnCodeMapper::mapCommunicationCode(unsigned long id) const {
  return std::binary_search(kCommunicationFailureIds.begin(), kCommunicationFailureIds.end(), id)
             ? 1
             : id;
}

unsigned long ReturnCodeMapper::mapConversationCode(unsigned long code) const {
  return std::binary_search(kPassedConversationCodes.begin(), kPassedConversationCodes.end(), code)
             ? code
             : 1;
}
