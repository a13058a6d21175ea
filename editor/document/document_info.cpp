// The document record.

#include "editor/document/document_info.h"

namespace merl::extension {

namespace {

constexpr std::uint16_t kRcBadSystem = 32751;
constexpr std::uint16_t kRcBadLocalName = 385;
constexpr std::uint16_t kRcBadHostName = 257;

std::string cut(std::string_view text, std::size_t field) {
  return std::string(text.substr(0, field - 1));
}

}  // namespace

void DocumentInfo::setSourceType(std::string_view type) {
  sourceType = cut(type, kSourceTypeField);
}

void DocumentInfo::setDescription(std::string_view text) {
  description = cut(text, kDescriptionField);
}

std::uint16_t identityRefusal(const DocumentInfo& info, std::string* name) {
  const struct {
    const std::string& value;
    std::size_t field;
    std::uint16_t code;
  } names[] = {{info.system, DocumentInfo::kSystemField, kRcBadSystem},
               {info.localPath, DocumentInfo::kLocalPathField, kRcBadLocalName},
               {info.member, DocumentInfo::kMemberField, kRcBadHostName},
               {info.part, DocumentInfo::kPartField, kRcBadHostName}};
  for (const auto& each : names) {
    if (each.value.size() < each.field) continue;
    if (name) *name = each.value;
    return each.code;
  }
  return 0;
}

std::string documentName(const DocumentInfo& info) {
  if (info.isPart()) return "<" + info.system + "/PJM>" + info.part;
  if (info.host()) return "<" + info.system + ">" + info.member;
  return info.localPath;
}

}  // namespace merl::extension
