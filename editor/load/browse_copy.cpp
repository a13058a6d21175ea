// The browse copy of an open host member.

#include "editor/load/browse_copy.h"

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "editor/document/document_helpers.h"
#include "editor/document/document_info.h"
#include "editor/load/open_arguments.h"
#include "editor/messages/settings_messages.h"
#include "outside/KTXWMN40/ktxwmn40.h"
#include "utility/settings/merl_profile.h"

namespace merl::extension {

namespace {

constexpr int kFailed = -6;
constexpr int kNothingAttached = 3;

// The open command's text for the copy.
std::string openText(const DocumentInfo& copy, MERLProfile& settings) {
  std::string text = quotedName(copy.localPath, true);
  if (copy.seqNum()) text += prefixOptions();
  text += " /NFL";
  text += copy.host() ? " /BIDI VISUAL" : " /BIDI LOGICAL";
  const std::string profile = settings.getLangProfileForSourceType(copy.sourceType);
  if (!profile.empty()) text += " /DT " + profile;
  return text;
}

}  // namespace

int browseCopy(EditorHandle editor, const DocumentInfo& open, MERLProfile& settings) {
  auto copy = std::make_unique<DocumentInfo>(open);
  try {
    copy->localPath = tmpFilename("BRW");
  } catch (const IException& failure) {
    showMessage(editor, failure.text());
    return kFailed;
  }
  std::error_code error;
  std::filesystem::copy_file(open.localPath, copy->localPath,
                             std::filesystem::copy_options::overwrite_existing, error);
  if (error) {
    // An empty copy would pass for the original text.
    showMessage(editor, open.localPath + ": " + error.message());
    ::unlink(copy->localPath.c_str());
    return kFailed;
  }
  copy->setFlag(DocumentInfo::kBrowse, true);

  const int answer = editorCommand(editor, "LXKDIT LX", openText(*copy, settings));
  if (answer < 0 || answer == kNothingAttached) {
    // The current document is still the original: it keeps its own record.
    ::unlink(copy->localPath.c_str());
    return answer;
  }
  const bool seqNum = copy->seqNum();
  const std::string name = documentDisplayName(*copy, true) + ": Original";
  EditSetFileDataPtr(editor, copy.release());
  editorCommand(editor, "LXKDIT SET NAME", name);
  editorCommand(editor, "SET", "BROWSE ON");
  editorCommand(editor, "SET", "READONLY ON");
  editorCommand(editor, "SET",
                seqNum ? "PREFIXDISPLAYFORMAT 999999 XX/XX/XX" : "PREFIXDISPLAYFORMAT 99999");
  return answer;
}

}  // namespace merl::extension
