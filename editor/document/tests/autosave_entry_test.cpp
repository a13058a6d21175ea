// The auto-save entries: their stored values (as entries were written before stamps were kept,
// and as they are now) and the changes of one name's texts in the settings store.

#include "editor/document/autosave_entry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "editor/messages/settings_messages.h"
#include "utility/settings/merl_profile.h"

namespace merl::extension {
namespace {

using namespace std::string_literals;

MemberStamp stampOf(const std::string& text) {
  MemberStamp stamp{};
  stamp.bytes[1] = static_cast<std::uint8_t>(text.size());
  std::memcpy(stamp.bytes + 2, text.data(), text.size());
  return stamp;
}

// "file", with " stamp=" and its bytes when it has one and " editor=" and its id when it has
// one, per text, for comparisons.
std::vector<std::string> shown(const std::vector<KeptText>& texts) {
  std::vector<std::string> lines;
  for (const KeptText& text : texts) {
    std::string line = text.file;
    if (!isEmptyStamp(text.base)) {
      line += " stamp=";
      for (const std::uint8_t byte : text.base.bytes) line += std::to_string(byte) + ".";
    }
    if (text.newMember) line += " new";
    if (text.editor != 0) line += " editor=" + std::to_string(text.editor);
    if (!text.editorStart.empty()) line += " start=" + text.editorStart;
    lines.push_back(line);
  }
  return lines;
}
std::string shown(const KeptText& text) { return shown(std::vector<KeptText>{text})[0]; }

TEST(AutoSaveEntry, StoredValuesOfBothFormsAreRead) {
  const std::string hex = "000E3230323331313134323231333230";
  const MemberStamp stamp = stampOf("20231114221320");
  const struct {
    std::string value;
    std::vector<std::string> texts;
  } cases[] = {
      {"/home/a/autosave/1-ab-1.ASV", {"/home/a/autosave/1-ab-1.ASV"}},  // as written before
      {"", {}},
      {"/k/Q0000001.600\0"s + hex + "\0"s, {shown({"/k/Q0000001.600", stamp, 0})}},
      {"/a/1.ASV\0\0"s + "4711", {"/a/1.ASV editor=4711"}},
      {"/k/Q0000001.600\0"s + hex + "\0\0/a/1.ASV\0"s + hex + "\0004711"s,
       {shown({"/k/Q0000001.600", stamp, 0}), shown({"/a/1.ASV", stamp, 4711})}},
      // Fields that tell nothing: the file stays, without stamp or editor.
      {"/k/Q0000001.600\0"s + hex.substr(2) + "\0-5"s, {"/k/Q0000001.600"}},
      {"/k/Q0000001.600\0"s + hex.substr(2) + "XY\0004711x"s, {"/k/Q0000001.600"}},
      {"/k/Q0000001.600\0\0"s + "99999999999999999999", {"/k/Q0000001.600"}},
      {"\0"s + hex + "\0004711\0/a/2.ASV"s, {"/a/2.ASV"}},  // a text without a file is none
      // A member that did not exist, an editor with its start.
      {"/k/Q0000001.600\0NONE\0"s, {"/k/Q0000001.600 new"}},
      {"/a/1.ASV\0NONE\0004711:b-1/60891"s, {"/a/1.ASV new editor=4711 start=b-1/60891"}},
      {"/a/1.ASV\0\0004711:"s, {"/a/1.ASV editor=4711"}},
      {"/a/1.ASV\0none\0004711x:b-1/60891"s, {"/a/1.ASV"}},
  };
  for (const auto& c : cases) {
    const std::vector<KeptText> texts = decodeKeptTexts(c.value);
    EXPECT_EQ(shown(texts), c.texts) << c.value;
    EXPECT_EQ(shown(decodeKeptTexts(encodeKeptTexts(texts))), c.texts) << c.value;
  }
  EXPECT_EQ(encodeKeptTexts({{"/k/Q0000001.600", stamp, 0}, {"/a/2.ASV", {}, 4711}}),
            "/k/Q0000001.600\0"s + hex + "\0\0/a/2.ASV\0\0004711"s);
  EXPECT_EQ(encodeKeptTexts({{.file = "/k/Q0000001.600", .newMember = true},
                             {.file = "/a/2.ASV", .editor = 4711, .editorStart = "b-1/60891"}}),
            "/k/Q0000001.600\0NONE\0\0/a/2.ASV\0\0004711:b-1/60891"s);
}

TEST(AutoSaveEntry, EachChangeAddsChangesOrTakesOutOneFileOfTheName) {
  const std::string name = "<SYS1>MYLIB/QRPGSRC(ONE)";
  const AutoNameEntry entry = autoNameKey(name);
  const KeptText first{"/a/1.ASV", stampOf("20240101000000"), 4711};
  const KeptText firstAgain{"/a/1.ASV", stampOf("20240102000000"), 4712};
  MERLProfile settings(kApplicationSettings, kProfileFile, 0);
  settings.setText(entry.key.c_str(), "/old/kept.ASV", entry.application.c_str());
  keepText(settings, name, first);
  keepText(settings, name, {"", stampOf("20240101000000"), 4711});
  keepText(settings, "<SYS1>MYLIB/QRPGSRC(TWO)", {"/a/2.ASV", {}, 0});
  EXPECT_EQ(shown(keptTexts(settings, name)),
            (std::vector<std::string>{"/old/kept.ASV", shown(first)}));
  // Kept again: the file's text takes the new stamp and editor in its place.
  keepText(settings, name, firstAgain);
  forgetText(settings, name, "/old/kept.ASV");
  forgetText(settings, name, "/not/kept.ASV");
  EXPECT_EQ(shown(keptTexts(settings, name)), std::vector<std::string>{shown(firstAgain)});
  forgetText(settings, name, "/a/1.ASV");
  EXPECT_FALSE(settings.containsKey(entry.key.c_str(), entry.application.c_str()));
  EXPECT_EQ(shown(keptTexts(settings, "<SYS1>MYLIB/QRPGSRC(TWO)")),
            std::vector<std::string>{"/a/2.ASV"});
}

}  // namespace
}  // namespace merl::extension
