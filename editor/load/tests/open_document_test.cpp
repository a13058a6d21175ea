// The opening of a local file by the load, against the stand-in editor: the open command and the
// editor settings for the load's options and the file's stored origin, the new-document prompt,
// and an auto-saved text brought back.

#include <gtest/gtest.h>

#include <algorithm>
#include <iomanip>
#include <sstream>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/when_from_stamp.h"
#include "editor/document/autosave_entry.h"
#include "editor/document/document_info.h"
#include "editor/load/open_document.h"
#include "editor/messages/settings_messages.h"
#include "editor/tests/extension_fixture.h"
#include "outside/KTXOPEN/bsur_new_dialog.h"
#include "platform/ui/frame_window.h"
#include "request/ktxcreq.h"
#include "utility/settings/merl_profile.h"

namespace merl::extension {
namespace {

namespace fs = std::filesystem;
using testing::issued;

// Today as the open command gives it: yymmdd.
std::string today() {
  const std::time_t now = std::time(nullptr);
  std::ostringstream text;
  text << std::put_time(std::localtime(&now), "%y%m%d");
  return text.str();
}

// Stores the attributes as the tools that fetch a member store them.
void storeAttributes(const std::string& file, const std::vector<std::string>& namesAndValues,
                     const StampBytes* stamp = nullptr) {
  std::vector<const char*> names, values;
  std::vector<std::uint16_t> lengths, types;
  for (std::size_t i = 0; i + 1 < namesAndValues.size(); i += 2) {
    names.push_back(namesAndValues[i].c_str());
    values.push_back(namesAndValues[i + 1].c_str());
    lengths.push_back(static_cast<std::uint16_t>(namesAndValues[i + 1].size() + 1));
    types.push_back(0xFFFD);
  }
  const StampBytes stored = stamp ? encodeWhenFrom(*stamp) : StampBytes{};
  if (stamp) {
    names.push_back(kWhenFromAttribute);
    values.push_back(reinterpret_cast<const char*>(stored.data()));
    lengths.push_back(kStampLength);
    types.push_back(kWhenFromType);
  }
  names.push_back(nullptr);
  values.push_back(nullptr);
  ASSERT_EQ(PRXSetEAs(file.c_str(), names.data(), values.data(), lengths.data(), types.data()), 0);
}

class OpenDocumentTest : public testing::ExtensionTest {
 protected:
  void TearDown() override {
    ui::setModalUser(nullptr);
    forgetDocuments();
    ExtensionTest::TearDown();
  }

  // The values of a load of a local file as the load's front half leaves them.
  LoadValues local(const std::string& name) {
    const std::string path = (dir_ / name).string();
    LoadValues values;
    values.system = "LOCAL";
    values.workingName = values.localPath = values.documentName = path;
    return values;
  }
  std::string write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name) << text;
    return (dir_ / name).string();
  }
  static bool contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
  }
  static std::string joined(const std::vector<std::string>& list) {
    std::string text;
    for (const auto& each : list) text += each + "\n";
    return text;
  }
};

TEST_F(OpenDocumentTest, OpenCommandAndSettingsFollowTheOptionsAndTheStoredOrigin) {
  struct Case {
    const char* what;
    const char* file;
    std::vector<std::string> attributes;  // name, value, ...
    void (*options)(LoadOptions&);
    std::string open;    // the parameter of "LXKDIT LX" after the path
    std::string recent;  // after "MERL L " + path + " "; none when empty
    std::vector<std::string> settings;
  };
  const std::string numbered = " /PF 999999XXXXXX /PT " + today();
  const Case cases[] = {
      {"a plain file", "plain.txt", {}, [](LoadOptions&) {}, " /BIDI LOGICAL", "",
       {"PREFIXDISPLAYFORMAT 99999"}},
      {"stored sequence numbers and record length", "kept.rpg",
       {".SEQNUM", "600", ".LRECL", "92", ".WHEREFROM", "MYLIB/QRPGSRC(KEPT)"},
       [](LoadOptions&) {}, " /BIDI LOGICAL /DT RPG600" + numbered, "",
       {"PREFIXDISPLAYFORMAT 999999 XX/XX/XX", "TEXTLIMIT 80"}},
      {"SEQNUM N wins over the stored value", "kept2.rpg", {".SEQNUM", "600", ".LRECL", "92"},
       [](LoadOptions& o) { o.seqNum = "N"; }, " /BIDI LOGICAL /DT RPG600", "",
       {"PREFIXDISPLAYFORMAT 99999", "TEXTLIMIT 92"}},
      {"DOCTYPE wins over LANGPROF, unknown options and line breaks go on", "typed.txt", {},
       [](LoadOptions& o) {
         o.docType = "cobol";
         o.langProfile = "rpg";
         o.lineBreak = "CRLF";
         o.unknown = "/X 1";
         o.seqNum = "Y";
       },
       " /X 1 /BIDI LOGICAL /DT COBOL" + numbered + " /LB CRLF", "/X 1 /DT COBOL /LB CRLF",
       {"PREFIXDISPLAYFORMAT 999999 XX/XX/XX"}},
      {"LANGPROF alone, browsing, no file list", "browsed.txt", {},
       [](LoadOptions& o) {
         o.langProfile = "rpg";
         o.browse = true;
         o.noFileList = true;
       },
       " /BIDI LOGICAL /DT RPG /NFL", "", {"BROWSE ON", "READONLY ON"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = write(c.file, "text\n");
    if (!c.attributes.empty()) storeAttributes(path, c.attributes);
    LoadValues values = local(c.file);
    c.options(values.options);
    values.browse = values.options.browse;
    commands();
    ASSERT_EQ(openLoadedDocument(handle(), values, state()), 0);
    const std::vector<std::string> issuedNow = commands();
    EXPECT_TRUE(contains(issuedNow, issued("LXKDIT LX", path + c.open))) << joined(issuedNow);
    const bool listed = !values.options.noFileList;
    std::string recent = "MERL L " + path + " " + c.recent;
    if (values.options.browse) recent += " /V";
    EXPECT_EQ(contains(issuedNow, issued("SET RECENTFILECMD", recent)), listed)
        << joined(issuedNow);
    for (const std::string& setting : c.settings) {
      const std::size_t blank = setting.find(' ');
      EXPECT_TRUE(contains(issuedNow, issued("SET " + setting.substr(0, blank),
                                             setting.substr(blank + 1))))
          << setting << "\n"
          << joined(issuedNow);
    }
    EXPECT_TRUE(contains(issuedNow, issued("SSHOW", "")));
    const DocumentInfo* record = currentDocumentInfo(handle());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->localPath, path);
    EXPECT_EQ(record->system, "LOCAL");
    EXPECT_FALSE(record->host());
    EXPECT_EQ(record->browse(), values.options.browse);
  }
}

TEST_F(OpenDocumentTest, AFetchedCopyOpensWithItsMemberStampAndSequenceNumbers) {
  const std::string path = write("fetched.rpg", "000100230101X\n");
  StampBytes stamp{};
  stamp[1] = 14;
  for (std::size_t i = 2; i < kStampLength; ++i) stamp[i] = static_cast<std::uint8_t>('0' + i % 10);
  storeAttributes(path, {".SEQNUM", "600", ".WHEREFROM", "MYLIB/QRPGSRC(FETCHED)"}, &stamp);
  LoadValues values = local("fetched.rpg");
  ASSERT_EQ(openLoadedDocument(handle(), values, state()), 0);
  const DocumentInfo* record = currentDocumentInfo(handle());
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->member, "MYLIB/QRPGSRC(FETCHED)");
  EXPECT_TRUE(record->seqNum());
  EXPECT_TRUE(std::equal(stamp.begin(), stamp.end(), record->transferStamp.bytes));

  // A value that was never coded gives no stamp.
  const std::string other = write("other.rpg", "X\n");
  storeAttributes(other, {kWhenFromAttribute, std::string(15, '\0')});
  LoadValues second = local("other.rpg");
  ASSERT_EQ(openLoadedDocument(handle(), second, state()), 0);
  const DocumentInfo* secondRecord = currentDocumentInfo(handle());
  ASSERT_NE(secondRecord, nullptr);
  EXPECT_TRUE(std::all_of(std::begin(secondRecord->transferStamp.bytes),
                          std::end(secondRecord->transferStamp.bytes),
                          [](std::uint8_t b) { return b == 0; }));
}

TEST_F(OpenDocumentTest, PromptDecidesTypeAndSequenceNumbersOrCancelsTheLoad) {
  struct Case {
    const char* what;
    bool named;
    ui::BoxAnswer answer;
    bool pressBox;
    int result;
    bool opened, seqNum;
    std::int32_t recordLength;
  } cases[] = {
      {"named, OK with the box set", true, ui::BoxAnswer::kOk, true, 0, true, true, 0},
      {"named, Cancel", true, ui::BoxAnswer::kCancel, false, 0, false, false, 0},
      {"unnamed, OK with the box cleared: numbered", false, ui::BoxAnswer::kOk, true, 0, true,
       true, 92},
      {"unnamed, OK as it came: plain", false, ui::BoxAnswer::kOk, false, 0, true, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    editor_.reset();
    LoadValues values = local("new.txt");
    if (!c.named) {
      values.noName = true;
      values.workingName = values.localPath = values.documentName = kNoNameText;
    }
    values.options.prompt = "Y";
    values.options.sourceType = "txt";
    bool boxWasChecked = false;
    std::string fileShown;
    ui::setModalUser([&](ui::FrameWindow& window) {
      using D = ktxopen::BsurNewDialog;
      ASSERT_EQ(window.resourceId(), D::kResourceId);
      boxWasChecked = window.control(D::kCheckBox)->checked;
      if (const ui::Control* file = window.control(D::kFileName)) fileShown = file->text;
      window.userTyped(D::kSourceType, "cbl");
      if (c.pressBox) window.userPressed(D::kCheckBox);
      window.userPressed(c.answer == ui::BoxAnswer::kOk ? D::kOk : D::kCancel);
    });
    EXPECT_EQ(openLoadedDocument(handle(), values, state()), c.result);
    ui::setModalUser(nullptr);
    EXPECT_EQ(boxWasChecked, !c.named) << "named: the file's numbers; unnamed: a local document";
    EXPECT_EQ(fileShown, c.named ? values.documentName : "");
    EXPECT_EQ(editor_.documents().size(), c.opened ? 1u : 0u);
    if (!c.opened) continue;
    const DocumentInfo* record = currentDocumentInfo(handle());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->sourceType, "CBL");
    EXPECT_EQ(record->seqNum(), c.seqNum);
    EXPECT_EQ(record->recordLength, c.recordLength);
    delete record;
    editor_.current()->fileData = nullptr;
  }
}

TEST_F(OpenDocumentTest, APromptThatCannotBeMadeLeavesTheLoadGoingOnWithoutIt) {
  LoadValues values = local("new.txt");
  values.options.prompt = "Y";
  values.options.sourceType = "txt";
  bool shown = false;
  ui::setModalUser([&](ui::FrameWindow&) { shown = true; });
  ktxopen::failDialogs(1);
  EXPECT_EQ(openLoadedDocument(handle(), values, state()), 0);
  ktxopen::failDialogs(0);
  ui::setModalUser(nullptr);
  EXPECT_FALSE(shown);
  EXPECT_EQ(state().bsurDlgParms.second, 6144u);
  ASSERT_EQ(editor_.documents().size(), 1u);
  const DocumentInfo* record = currentDocumentInfo(handle());
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->sourceType, "TXT");
  delete record;
  editor_.current()->fileData = nullptr;
}

TEST_F(OpenDocumentTest, AnAutoSavedTextReplacesTheLoadedOneAndIsDeleted) {
  const std::string path = write("draft.txt", "fresh\n");
  const std::string saved = write("draft.asv", "restored\n");
  const AutoNameEntry entry = autoNameKey(path);
  {
    MERLProfile settings(kApplicationSettings, kProfileFile, 0);
    settings.setText(entry.key.c_str(), saved, entry.application.c_str());
    MERLProfile files(kFileSettings, kProfileFile, 0);
    files.setText(".TYPE", "TXT", saved.c_str());
  }
  editor_.run("SET AUTOCHECK ON");
  editor_.run("SET PARSER TEXT");
  LoadValues values = local("draft.txt");
  commands();
  ASSERT_EQ(openLoadedDocument(handle(), values, state()), 0);
  const std::vector<std::string> issuedNow = commands();
  const std::vector<std::string> expected = {
      issued("MULT ;SET AUTOCHECK OFF ; SET PARSER  ;CHECK ;BLOCK CLEAR ;TOP ;BLOCK SET ELEMENT "
             ";BOTTOM ;BLOCK SET ELEMENT",
             ""),
      issued("LXKDIT GET", saved),
      issued("MULT ;BLOCK DELETE ;CHECK ;SET AUTOCHECK", "ON ;SET PARSER TEXT"),
      issued("MSG", path + " was restored from its autosave file."),
  };
  auto at = issuedNow.begin();
  for (const std::string& each : expected) {
    at = std::find(at, issuedNow.end(), each);
    EXPECT_NE(at, issuedNow.end()) << each << "\nin order among\n" << joined(issuedNow);
  }
  ASSERT_EQ(editor_.current()->lines.size(), 1u);
  EXPECT_EQ(editor_.current()->lines[0].text, "restored");
  EXPECT_FALSE(fs::exists(saved));
  MERLProfile files(kFileSettings, kProfileFile, 0);
  EXPECT_FALSE(files.containsApplication(saved.c_str()));
  MERLProfile settings(kApplicationSettings, kProfileFile, 0);
  const std::vector<KeptText> kept = keptTexts(settings, path);
  ASSERT_EQ(kept.size(), 1u) << "the new run's auto-save name is registered, alone";
  EXPECT_EQ(kept[0].file, *editorParameter(handle(), "AUTONAME"));
}

}  // namespace
}  // namespace merl::extension
