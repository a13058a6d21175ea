// The auto-save entries of document names.

#include "editor/document/autosave_entry.h"

#include <functional>

#include "editor/messages/settings_messages.h"
#include "platform/profile/named_profile.h"

namespace merl::extension {

namespace {

std::vector<KeptText> storedTexts(NamedProfile& settings, const AutoNameEntry& entry) {
  if (!settings.containsKey(entry.key.c_str(), entry.application.c_str())) return {};
  return decodeKeptTexts(settings.textWithKey(entry.key.c_str(), entry.application.c_str()));
}

// Reads the name's texts, lets `change` change them and stores the result, in one transaction:
// another editor's change in between is neither lost nor overwritten.
void changeTexts(NamedProfile& settings, const std::string& documentName,
                 const std::function<void(std::vector<KeptText>&)>& change) {
  const AutoNameEntry entry = autoNameKey(documentName);
  settings.writeAll([&] {
    std::vector<KeptText> texts = storedTexts(settings, entry);
    change(texts);
    if (!texts.empty())
      settings.setText(entry.key.c_str(), encodeKeptTexts(texts), entry.application.c_str());
    else if (settings.containsKey(entry.key.c_str(), entry.application.c_str()))
      settings.removeKey(entry.key.c_str(), entry.application.c_str());
  });
}

}  // namespace

std::vector<KeptText> keptTexts(NamedProfile& settings, const std::string& documentName) {
  return storedTexts(settings, autoNameKey(documentName));
}

void keepText(NamedProfile& settings, const std::string& documentName, const KeptText& text) {
  if (text.file.empty()) return;
  changeTexts(settings, documentName, [&](std::vector<KeptText>& texts) {
    for (KeptText& kept : texts) {
      if (kept.file == text.file) {
        kept = text;
        return;
      }
    }
    texts.push_back(text);
  });
}

void forgetText(NamedProfile& settings, const std::string& documentName, const std::string& file) {
  if (file.empty()) return;
  changeTexts(settings, documentName, [&](std::vector<KeptText>& texts) {
    std::erase_if(texts, [&](const KeptText& kept) { return kept.file == file; });
  });
}

}  // namespace merl::extension
