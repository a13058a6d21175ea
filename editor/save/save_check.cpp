// The host check of command S.

#include "editor/save/save_check.h"

#include <cstring>
#include <string>

#include "editor/command_text.h"
#include "editor/document/document_helpers.h"
#include "editor/document/document_info.h"
#include "request/ktxcreq.h"

namespace merl::extension {

namespace {

constexpr ObjectTypeKey kCheckForEditing = {2, 12, 3, 1};
constexpr std::uint32_t kCheckFlags = 1;
constexpr std::uint16_t kOnlyRead = 0x4000;  // check flag: the member can only be read
constexpr std::uint16_t kRcOnlyRead = 298;
constexpr std::uint16_t kRcNoSystem = 32751;
constexpr std::uint16_t kRcSystemGone = 32753;
constexpr int kRefused = -6;

}  // namespace

std::optional<int> hostCheckOfSave(EditorHandle editor, const char* text) {
  const DocumentInfo* info = currentDocumentInfo(editor);
  if (info == nullptr || !info->host()) return std::nullopt;
  if (!afterFirstWord(text).empty()) return std::nullopt;
  CHKOUT result{};
  std::uint16_t rc = VDECheckObject(info->system.c_str(), info->member.c_str(), &kCheckForEditing,
                                    &result, kCheckFlags);
  if (rc == 0 && (result.checkFlags & kOnlyRead) != 0) rc = kRcOnlyRead;
  if (rc == 0) return std::nullopt;
  std::string insert;
  if (rc == kRcOnlyRead) {
    // The file's name field: the name after the library, 11 bytes, not always ended.
    insert.assign(result.names[1], strnlen(result.names[1], sizeof result.names[1]));
  } else if (rc == kRcNoSystem || rc == kRcSystemGone) {
    insert = info->system;
  } else {
    return std::nullopt;
  }
  AdePutMessage(0, insert.c_str(), nullptr, rc);
  return kRefused;
}

}  // namespace merl::extension
