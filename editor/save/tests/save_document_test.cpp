// The save (command S and the "S" text) in this process against the stand-in editor: the editor's
// save arguments, resequencing, the local copy's settings after a save, failures, and the save
// under a new local name. The upload itself runs against the host in l4merl_host_test.

#include "editor/save/save_document.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/when_from_stamp.h"
#include "editor/document/document_info.h"
#include "editor/load/load_values.h"
#include "editor/messages/settings_messages.h"
#include "editor/tests/extension_fixture.h"
#include "platform/testing/current_directory.h"
#include "platform/testing/without_file_override.h"
#include "request/ktxcreq.h"
#include "utility/settings/merl_profile.h"

namespace merl::extension {
namespace {

namespace fs = std::filesystem;
using testing::issued;

constexpr char kMember[] = "QGPL/QRPGSRC(PAYROLL)";

std::string textOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The completion message as the editor is asked to show it.
std::string completion(unsigned long id, const std::string& name) {
  std::string text = extensionText(id);
  text.replace(text.find("%1"), 2, name);
  return issued("MSG", text);
}

// A stored attribute as a read delivers it; nothing when the file has none.
std::optional<std::string> attribute(const std::string& file, const char* name) {
  MERLProfile settings(kFileSettings, kProfileFile, 0);
  if (!settings.containsKey(name, file.c_str())) return std::nullopt;
  char value[64] = {};
  std::uint16_t length = sizeof value;
  if (PRXGetEA(file.c_str(), name, nullptr, value, &length) != 0) return std::nullopt;
  return std::string(value, length - 1);
}

MemberStamp stampOf(const char* digits) {
  MemberStamp stamp{};
  const std::size_t size = std::strlen(digits);
  stamp.bytes[1] = static_cast<std::uint8_t>(size);
  std::memcpy(stamp.bytes + 2, digits, size);
  return stamp;
}

using merl::testing::CurrentDirectory;

class SaveTest : public testing::ExtensionTest {
 protected:
  void SetUp() override {
    ExtensionTest::SetUp();
    state().firstCall = false;
  }
  void TearDown() override {
    for (const auto& document : editor_.documents()) document->fileData = nullptr;
    ExtensionTest::TearDown();
  }
  // Opens the file (made with one line) as `name` and gives it the record `record_`, local.
  void open(const std::string& name) {
    std::ofstream(dir_ / name) << "line\n";
    ASSERT_EQ(editor_.run("LXKDIT LX \"" + name + "\""), 0);
    record_.system = "LOCAL";
    record_.localPath = name;
    editor_.current()->fileData = &record_;
    commands();
  }
  void makeHostPart() {
    record_.system = "SYS1";
    record_.member = kMember;
    record_.part = "PRJ/GRP/TYPE/PART";
    record_.setFlag(DocumentInfo::kHost, true);
    record_.setFlag(DocumentInfo::kPart, true);
  }
  // The editor's auto-save file of the document, written.
  std::string writeAutosave() {
    EXPECT_TRUE(editor_.writeAutosave());
    return *editorParameter(handle(), "AUTONAME");
  }

  DocumentInfo record_;
};

TEST_F(SaveTest, TheEditorSavesTheDocumentUnderItsNameAndAHostMemberGoesUp) {
  const struct {
    const char* name;
    bool hostPart;
    const char* options;
  } cases[] = {{"a.txt", false, " /O /NFL /BIDI LOGICAL"},
               {"with blank.txt", false, " /O /NFL /BIDI LOGICAL"},
               {"Q0000001.600", true, " /O /NFL /BIDI VISUAL"}};
  for (const auto& c : cases) {
    const std::string path = (dir_ / c.name).string();
    record_ = DocumentInfo{};
    open(path);
    if (c.hostPart) makeHostPart();
    editor_.run("INSERT edited");
    if (c.hostPart) editor_.answerNext("SUBMIT", 0);  // the upload is the host test's
    commands();
    // A host member is saved as the dialogs save it: without the check of command S.
    EXPECT_EQ(c.hostPart ? saveDocument(handle(), "S") : call("S"), 0) << c.name;
    const std::string target = path.find(' ') == std::string::npos ? path : "\"" + path + "\"";
    std::vector<std::string> expected = {issued("LXKDIT SAVE", target + c.options)};
    if (c.hostPart)
      expected.push_back(
          issued("SUBMIT WRITE SYNCH", "\"" + extensionText(1327) + "\" MERL H"));
    expected.push_back(completion(1324, c.hostPart ? record_.part : path));
    EXPECT_EQ(commands(), expected) << c.name;
    EXPECT_EQ(textOf(path), "line\nedited\n") << c.name;
    EXPECT_EQ(record_.localPath, path) << "a full path stays";
    EXPECT_EQ(editor_.current()->name, path);
  }
}

TEST_F(SaveTest, OnlyTheSettingOneResequencesADocumentWithSequenceNumbers) {
  const struct {
    const char* setting;
    bool seqNum;
    bool resequenced;
  } cases[] = {{"1", true, true}, {"01", true, false}, {"", true, false}, {"1", false, false}};
  const std::string path = (dir_ / "seq.rpg").string();
  open(path);
  for (const auto& c : cases) {
    record_.setFlag(DocumentInfo::kSeqNum, c.seqNum);
    editor_.run(std::string("SET GLOBAL.RESEQOPT_AUTO ") + c.setting);
    commands();
    EXPECT_EQ(call("S "), 0) << c.setting;
    std::vector<std::string> expected;
    if (c.resequenced) expected.push_back(issued("MISC", "RESEQNOW"));
    expected.push_back(issued("LXKDIT SAVE", path + " /O /NFL /BIDI LOGICAL"));
    expected.push_back(completion(c.resequenced ? 1325 : 1324, path));
    EXPECT_EQ(commands(), expected) << c.setting << " " << c.seqNum;
  }
}

TEST_F(SaveTest, ALocalCopyRecordsItsOriginAndLosesWhatItNoLongerHas) {
  const struct {
    std::int32_t recordLength;
    bool seqNum;
    const char* member;
    std::optional<std::string> lrecl;
  } cases[] = {{0, true, kMember, std::nullopt},
               {-1, false, "", std::nullopt},
               {2499, true, "", "2499"},
               {2500, false, kMember, std::nullopt}};
  const std::string path = (dir_ / "prog.txt").string();
  open(path);
  for (const auto& c : cases) {
    PRXSetEAs(path.c_str(), std::vector<const char*>{".SEQNUM", ".LRECL", nullptr}.data(),
              std::vector<const char*>{"OFF", "7", nullptr}.data(),
              std::vector<std::uint16_t>{4, 2}.data(), nullptr);
    record_.recordLength = c.recordLength;
    record_.setFlag(DocumentInfo::kSeqNum, c.seqNum);
    record_.member = c.member;
    record_.transferStamp = stampOf("20231114221320");
    record_.setDescription("Payroll");
    EXPECT_EQ(call("S"), 0);
    const std::string why = std::to_string(c.recordLength);
    EXPECT_EQ(attribute(path, ".SEQNUM"), c.seqNum ? std::optional<std::string>("600") : std::nullopt)
        << why;
    EXPECT_EQ(attribute(path, ".LRECL"), c.lrecl) << why;
    EXPECT_EQ(attribute(path, ".SUBJECT"), "Payroll") << why;
    if (*c.member == '\0') continue;
    EXPECT_EQ(attribute(path, ".WHEREFROM"), kMember) << why;
    char stored[kWhenFromReadRoom] = {};
    std::uint16_t length = sizeof stored;
    ASSERT_EQ(PRXGetEA(path.c_str(), kWhenFromAttribute, nullptr, stored, &length), 0);
    const auto stamp = decodeWhenFrom(stored, length);
    ASSERT_TRUE(stamp.has_value()) << why;
    EXPECT_EQ(std::memcmp(stamp->data(), record_.transferStamp.bytes, kStampLength), 0) << why;
  }
}

TEST_F(SaveTest, ANetworkPathIsNeitherDescribedNorGivenAttributes) {
  const std::string path = (dir_ / "\\\\server\\share.txt").string();
  open(path);
  record_.setFlag(DocumentInfo::kSeqNum, true);
  record_.member = kMember;
  record_.setDescription("Payroll");
  EXPECT_EQ(call("S"), 0);
  EXPECT_EQ(textOf(path), "line\n");
  MERLProfile settings(kFileSettings, kProfileFile, 0);
  EXPECT_FALSE(settings.containsApplication(path.c_str()));
}

TEST_F(SaveTest, ARelativePathBecomesFullWithItsAutosaveEntryAfterTheFirstSave) {
  CurrentDirectory here(dir_);
  open("rel.txt");
  const std::string full = (dir_ / "rel.txt").string();
  const std::string autosave = writeAutosave();
  const AutoNameEntry old = autoNameKey("rel.txt");
  const AutoNameEntry moved = autoNameKey(full);
  {
    MERLProfile apps(kApplicationSettings, kProfileFile, 0);
    apps.setText(old.key.c_str(), autosave, old.application.c_str());
  }
  EXPECT_EQ(call("S"), 0);
  EXPECT_EQ(commands(), (std::vector<std::string>{
                            issued("LXKDIT SAVE", "rel.txt /O /NFL /BIDI LOGICAL"),
                            issued("LXKDIT SET NAME", full), completion(1324, full)}));
  EXPECT_FALSE(fs::exists(autosave)) << "the auto-save file goes";
  EXPECT_EQ(record_.localPath, full);
  EXPECT_EQ(editor_.current()->name, full);
  {
    MERLProfile apps(kApplicationSettings, kProfileFile, 0);
    EXPECT_FALSE(apps.containsKey(old.key.c_str(), old.application.c_str()));
    ASSERT_TRUE(apps.containsKey(moved.key.c_str(), moved.application.c_str()));
    EXPECT_EQ(std::string(apps.textWithKey(moved.key.c_str(), moved.application.c_str()).c_str()),
              autosave);
  }
  // Saved again under its full path: nothing moves.
  EXPECT_EQ(call("S"), 0);
  EXPECT_EQ(commands(), (std::vector<std::string>{
                            issued("LXKDIT SAVE", full + " /O /NFL /BIDI LOGICAL"),
                            completion(1324, full)}));
  MERLProfile apps(kApplicationSettings, kProfileFile, 0);
  EXPECT_TRUE(apps.containsKey(moved.key.c_str(), moved.application.c_str()));
}

TEST_F(SaveTest, AFailedSaveOrUploadIsShownAndLeavesTheCopysSettings) {
  // A failed write names the file and why; a failed upload, which told what failed, its code.
  const struct {
    const char* answered;
    int result;
    bool hostPart;
    const char* shown;
  } cases[] = {
      {"LXKDIT SAVE", -1, false, "failing.txt could not be written: the editor answered -1."},
      {"LXKDIT SAVE", -2, true, "failing.txt could not be written: the editor answered -2."},
      {"SUBMIT", 286, true, "286"}};
  for (const auto& c : cases) {
    CurrentDirectory here(dir_);
    record_ = DocumentInfo{};
    open("failing.txt");
    if (c.hostPart) makeHostPart();
    const std::string autosave = writeAutosave();
    editor_.answerNext(c.answered, c.result);
    EXPECT_EQ(c.hostPart ? saveDocument(handle(), "S ") : call("S"), c.result) << c.answered;
    const std::vector<std::string> issuedNow = commands();
    ASSERT_FALSE(issuedNow.empty());
    EXPECT_EQ(issuedNow.back(), issued("MSG", c.shown));
    EXPECT_TRUE(fs::exists(autosave)) << c.answered;
    EXPECT_EQ(record_.localPath, "failing.txt") << "no full path after a failure";
  }
}

TEST_F(SaveTest, AFileTheEditorCannotWriteIsNamedWithWhatStandsInTheWay) {
  CurrentDirectory here(dir_);
  open("a.txt");
  fs::create_directories(dir_ / "folder");
  std::ofstream(dir_ / "plain") << "x";
  fs::create_directories(dir_ / "locked");
  const merl::testing::WithoutFileOverride obeyPermissions;
  ASSERT_TRUE(obeyPermissions.holds());
  fs::permissions(dir_ / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  const struct {
    std::string name;
    std::string why;
  } cases[] = {
      {"missing/n.txt", "the folder " + (dir_ / "missing").string() + " does not exist"},
      {(dir_ / "missing/deeper/n.txt").string(),
       "the folder " + (dir_ / "missing/deeper").string() + " does not exist"},
      {"plain/n.txt", (dir_ / "plain").string() + " is not a folder"},
      {"folder", "it is a folder"},
      {"locked/n.txt", "the folder " + (dir_ / "locked").string() + " may not be written"}};
  for (const auto& c : cases) {
    EXPECT_EQ(call(("S " + c.name).c_str()), -1) << c.name;
    EXPECT_EQ(commands(), (std::vector<std::string>{
                              issued("LXKDIT SAVE", c.name + " /O /NFL /BIDI LOGICAL"),
                              issued("MSG", c.name + " could not be written: " + c.why + ".")}));
  }
  fs::permissions(dir_ / "locked", fs::perms::owner_all);
}

TEST_F(SaveTest, ADocumentWithoutFileIsOnlySavedByTheEditor) {
  CurrentDirectory here(dir_);
  ASSERT_EQ(editor_.run("LXKDIT LX"), 0);
  record_.system = "LOCAL";
  record_.localPath = kNoNameText;
  record_.setFlag(DocumentInfo::kSeqNum, true);
  editor_.current()->fileData = &record_;
  commands();
  EXPECT_EQ(call("S"), -2) << "the stand-in cannot save a document without file";
  EXPECT_EQ(commands().back(), issued("MSG", std::string(kNoNameText) +
                                                 " could not be written: the editor answered -2."));
  editor_.answerNext("LXKDIT SAVE", 0);  // an editor that asks the user for a name
  EXPECT_EQ(call("S"), 0);
  EXPECT_EQ(commands(), (std::vector<std::string>{
                            issued("LXKDIT SAVE", std::string(kNoNameText) +
                                                      " /O /NFL /BIDI LOGICAL"),
                            completion(1324, kNoNameText)}));
  EXPECT_EQ(record_.localPath, kNoNameText);
  MERLProfile settings(kFileSettings, kProfileFile, 0);
  EXPECT_FALSE(settings.containsApplication(kNoNameText));
  EXPECT_FALSE(settings.containsApplication((dir_ / kNoNameText).c_str()));
}

TEST_F(SaveTest, ANewLocalNameSavesACopyThatCarriesTheOrigin) {
  CurrentDirectory here(dir_);
  fs::create_directories(dir_ / "A");
  fs::create_directories(dir_ / "y");
  fs::create_directories(dir_ / "a/b/c");
  const struct {
    std::string text;
    int result;
    std::string file;  // the file written, empty when none
  } cases[] = {{"S QGPL/QRPGSRC(A)", -6, ""},
               {"S PRJ/GRP/TYPE/PART", -6, ""},
               {"S A/B", 0, (dir_ / "A/B").string()},
               // A name of a part's form in a folder that exists is a local file's.
               {"S a/b/c/d.txt", 0, (dir_ / "a/b/c/d.txt").string()},
               {"s /SN X " + (dir_ / "y/z.txt").string(), 0, (dir_ / "y/z.txt").string()},
               {"S \"" + (dir_ / "y/with blank.txt").string() + "\" ignored", 0,
                (dir_ / "y/with blank.txt").string()}};
  open("Q0000002.600");
  makeHostPart();
  record_.setFlag(DocumentInfo::kPart, false);
  record_.setFlag(DocumentInfo::kSeqNum, true);
  record_.recordLength = 92;
  record_.transferStamp = stampOf("20231114221320");
  const std::string autosave = writeAutosave();
  for (const auto& c : cases) {
    EXPECT_EQ(call(c.text.c_str()), c.result) << c.text;
    const std::vector<std::string> issuedNow = commands();
    if (c.file.empty()) {
      const std::string name = c.text.substr(2);
      EXPECT_EQ(issuedNow, std::vector<std::string>{
                               issued("MSG", name + " names no local file: nothing was saved.")});
      continue;
    }
    ASSERT_EQ(issuedNow.size(), 1u) << "no upload, no message: " << c.text;
    EXPECT_TRUE(issuedNow[0].ends_with(" /O /NFL /BIDI LOGICAL\"")) << issuedNow[0];
    EXPECT_EQ(textOf(c.file), "line\n") << c.text;
    EXPECT_EQ(attribute(c.file, ".WHEREFROM"), kMember) << c.text;
    EXPECT_EQ(attribute(c.file, ".SEQNUM"), "600") << c.text;
    EXPECT_EQ(attribute(c.file, ".LRECL"), "92") << c.text;
    EXPECT_TRUE(attribute(c.file, kWhenFromAttribute).has_value()) << c.text;
  }
  EXPECT_EQ(record_.localPath, "Q0000002.600") << "the document stays as it was";
  EXPECT_EQ(editor_.current()->name, "Q0000002.600");
  EXPECT_TRUE(fs::exists(autosave));
}

TEST_F(SaveTest, ADocumentWithoutRecordIsLeftAlone) {
  open("plain.txt");
  editor_.current()->fileData = nullptr;
  for (const char* text : {"S", "S other.txt"}) {
    EXPECT_EQ(call(text), 0) << text;
    EXPECT_TRUE(commands().empty()) << text;
  }
  EXPECT_FALSE(fs::exists(dir_ / "other.txt"));
}

}  // namespace
}  // namespace merl::extension
