// The stand-in editor in this process, through its interface library: documents and their files,
// the command language, parameters, menus, posted and nested commands, and document blocks.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "outside/KTXWMN40/editor.h"
#include "outside/KTXWMN40/ktxwmn40.h"
#include "outside/KTXWMN40/script.h"
#include "outside/KTXWMN40/transcript.h"
#include "platform/testing/scoped_env.h"
#include "platform/testing/test_directory.h"
#include "platform/ui/back_end.h"
#include "platform/ui/frame_window.h"
#include "request/ktxcreq.h"
#include "request/streams/transport/adecb.h"

namespace {

namespace fs = std::filesystem;
using merl::editor::Editor;

std::string readBytes(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

void writeBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

class EditorModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = merl::testing::freshTestDirectory("editor-");
    editor_.reset();
    editor_.setExtension(
        [this](std::uint32_t handle, std::uint16_t reason, std::uint32_t, const char* text) {
          EXPECT_EQ(handle, editor_.handle());
          calls_.push_back(std::to_string(reason) + ":" + text);
          return extension_ ? extension_(text) : 0;
        });
  }
  void TearDown() override { editor_.reset(); }

  int invoke(const std::string& command, const std::string& parameter = "", long element = 0) {
    return EditInvokeCommand(handle_, element, command.c_str(), parameter.c_str());
  }
  std::string query(const std::string& name, long element = 0) {
    char buffer[kEditParameterBufferSize];
    const char* value = EditQueryParameter(handle_, element, name.c_str(), buffer);
    if (!value) return "(null)";
    EXPECT_EQ(std::string(buffer), name + " " + value);
    return name + "|" + value;
  }
  std::vector<std::string> lines() const {
    std::vector<std::string> texts;
    for (const auto& line : editor_.current()->lines) texts.push_back(line.text);
    return texts;
  }
  std::string open(const std::string& name, const std::string& bytes) {
    const fs::path path = dir_ / name;
    writeBytes(path, bytes);
    EXPECT_EQ(invoke("LXKDIT LX", path.string() + " /NFL /DT RPG"), 0);
    return path.string();
  }

  merl::ui::ScopedBackend headless_{merl::ui::headlessBackend()};
  Editor& editor_ = Editor::instance();
  void* handle_ = reinterpret_cast<void*>(std::uintptr_t{editor_.handle()});
  fs::path dir_;
  std::vector<std::string> calls_;
  std::function<int(const std::string&)> extension_;
};

TEST_F(EditorModelTest, TheHandleWidenedAddressesTheEditorsDataNamingTheCurrentDocument) {
  open("a.txt", "one\n");
  std::uint32_t document = 0;
  std::memcpy(&document, static_cast<const char*>(handle_) + 8, sizeof document);
  EXPECT_EQ(std::to_string(document), query("DOCNUM").substr(7));
  EXPECT_EQ(lexGetElement(document, 1), editor_.current()->lines[0].element);
  EXPECT_EQ(lexGetElement(document, 2), 0);
  EXPECT_EQ(lexGetElement(document + 1, 1), 0);
}

TEST_F(EditorModelTest, LoadThenSaveKeepsEveryByte) {
  // Texts larger than the pieces a save writes in: many lines, and lines longer than a piece.
  std::string manyLines;
  for (int i = 0; i < 20000; ++i) manyLines += "line " + std::to_string(i) + "\n";
  const std::string longLines = std::string(70000, 'a') + "\n\n" + std::string(200000, 'b');
  for (const std::string& bytes :
       std::vector<std::string>{"a\nb\n", "a  \nb\t \n", "no final line end", "crlf\r\nlines\r\n",
                                std::string("\x1a\n", 2), "", "\n", "\n\n",
                                std::string("x\0y\n", 4), manyLines, longLines}) {
    SCOPED_TRACE(bytes.substr(0, 40));
    const std::string path = open("keep.txt", bytes);
    fs::remove(path);
    EXPECT_EQ(invoke("LXKDIT SAVE", "/O /NFL /BIDI LOGICAL"), 0) << "the value of /BIDI is no name";
    EXPECT_EQ(readBytes(path), bytes);
    EXPECT_EQ(invoke("LXKDIT SAVE", (dir_ / "copy.txt").string() + " /O"), 0);
    EXPECT_EQ(readBytes(dir_ / "copy.txt"), bytes);
    EXPECT_EQ(query("NAME"), "NAME|" + path) << "a save under another name keeps the name";
  }
}

TEST_F(EditorModelTest, DocumentsWithoutAFileAndMissingFiles) {
  EXPECT_EQ(invoke("LXKDIT LX", "\"\" /NFL"), 0);
  EXPECT_EQ(query("NAME"), "NAME|\"\"");
  EXPECT_LT(invoke("LXKDIT SAVE", "/O"), 0) << "no file to save to";
  const std::string missing = (dir_ / "missing.txt").string();
  EXPECT_EQ(invoke("LXKDIT LX", missing), 0);
  EXPECT_EQ(lines(), std::vector<std::string>{""});
  EXPECT_EQ(query("DOCUMENTS"), "DOCUMENTS|2");
  EXPECT_EQ(invoke("INSERT", "new"), 0);
  EXPECT_EQ(query("CHANGES"), "CHANGES|1");
  EXPECT_EQ(invoke("LXKDIT SAVE", ""), 0);
  EXPECT_EQ(readBytes(missing), "\nnew");
  EXPECT_EQ(query("CHANGES"), "CHANGES|0");
  EXPECT_LT(invoke("LXKDIT LX", dir_.string()), 0) << "a directory is no file";
}

TEST_F(EditorModelTest, GetInsertsAfterTheCurrentLineWhichStaysCurrent) {
  open("doc.txt", "1\n2\n3\n");
  writeBytes(dir_ / "get.txt", "a\nb");
  invoke("TOP");
  invoke("INSERT", "after 1");  // current: "after 1", the second line
  EXPECT_EQ(invoke("LXKDIT GET", "\"" + (dir_ / "get.txt").string() + "\" /PF 999999XXXXXX"), 0);
  EXPECT_EQ(lines(), (std::vector<std::string>{"1", "after 1", "a", "b", "2", "3"}));
  EXPECT_EQ(query("LINENUMBER"), "LINENUMBER|2");
  EXPECT_EQ(query("CONTENT"), "CONTENT|after 1");
  EXPECT_LT(invoke("LXKDIT GET", (dir_ / "none.txt").string()), 0);
}

TEST_F(EditorModelTest, BlockDeleteOfEverythingLeavesOneEmptyLine) {
  open("doc.txt", "1\n2\n3\n");
  EXPECT_EQ(invoke("MULT ;BLOCK CLEAR ;TOP ;BLOCK SET ELEMENT ;BOTTOM ;BLOCK SET ELEMENT"), 0);
  EXPECT_EQ(invoke("BLOCK DELETE"), 0);
  EXPECT_EQ(lines(), std::vector<std::string>{""});
  // The auto-save restore: the loaded text as a block, the saved text got after it, the block
  // deleted.
  open("doc2.txt", "old 1\nold 2\n");
  writeBytes(dir_ / "saved.asv", "new 1\nnew 2\nnew 3\n");
  invoke(
      "MULT ;SET AUTOCHECK OFF ; SET PARSER  ;CHECK ;BLOCK CLEAR ;TOP ;BLOCK SET ELEMENT "
      ";BOTTOM ;BLOCK SET ELEMENT");
  EXPECT_EQ(query("PARSER"), "PARSER|");
  invoke("LXKDIT GET", (dir_ / "saved.asv").string());
  invoke("MULT ;BLOCK DELETE ;CHECK ;SET AUTOCHECK", "ON;SET PARSER RPG");
  EXPECT_EQ(lines(), (std::vector<std::string>{"new 1", "new 2", "new 3"}));
  EXPECT_EQ(query("AUTOCHECK"), "AUTOCHECK|ON");
  EXPECT_EQ(query("PARSER"), "PARSER|RPG");
}

TEST_F(EditorModelTest, ElementsAreStableLineIdsAcrossInserts) {
  open("shell.txt", "prompt\n");
  std::uint32_t document = editor_.current()->number;
  const long prompt = lexGetElement(document, 1);
  invoke("INSERT", "log line");
  EXPECT_EQ(invoke("SET CLASS", "DATA LOG"), 0);
  EXPECT_EQ(invoke("FONTS", "LLLLLLLL"), 0);
  EXPECT_EQ(invoke("SET CONTENT", "prompt> cmd", prompt), 0);
  EXPECT_EQ(invoke("SET CLASS", "DATA COMMAND", prompt), 0);
  EXPECT_EQ(query("CONTENT", prompt), "CONTENT|prompt> cmd");
  EXPECT_EQ(query("CLASS"), "CLASS|DATA LOG");
  EXPECT_EQ(query("FONTS"), "FONTS|LLLLLLLL");
  EXPECT_EQ(query("CONTENT", 9999), "(null)");
}

TEST_F(EditorModelTest, ParametersAreNameBlankValueOrNull) {
  open("doc.txt", "x\n");
  EXPECT_EQ(invoke("SET", "TEXTLIMIT 80"), 0);
  EXPECT_EQ(query("TEXTLIMIT"), "TEXTLIMIT|80");
  EXPECT_EQ(invoke("SET TEXTLIMIT", "2499"), 0);
  EXPECT_EQ(query("TEXTLIMIT"), "TEXTLIMIT|2499");
  EXPECT_EQ(query("NOSUCHTHING"), "(null)");
  EXPECT_EQ(query("PROFILE"), "PROFILE|RPG");
  // The auto-save file's name is this process's and this document's alone: the process id, a
  // random word and the document's number.
  const std::string autoName = query("AUTONAME");
  EXPECT_TRUE(std::regex_match(
      autoName, std::regex("AUTONAME\\|" + (merl::merlHome() / "autosave").string() + "/" +
                           std::to_string(::getpid()) + "-[0-9a-f]{16}-" +
                           std::to_string(editor_.current()->number) + "\\.ASV")))
      << autoName;
  // The buffer given back to SET sets the same value.
  invoke("SET GLOBAL.RESEQOPT_AUTO", "1");
  char buffer[kEditParameterBufferSize];
  EditQueryParameter(handle_, 0, "GLOBAL.RESEQOPT_AUTO", buffer);
  invoke("SET", buffer);
  EXPECT_EQ(query("GLOBAL.RESEQOPT_AUTO"), "GLOBAL.RESEQOPT_AUTO|1");
  // A line longer than the buffer: the value is cut, the zero kept in the buffer.
  invoke("SET CONTENT", std::string(5000, 'c'));
  std::memset(buffer, 'z', sizeof buffer);
  const char* value = EditQueryParameter(handle_, 0, "CONTENT", buffer);
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(std::strlen(buffer), kEditParameterBufferSize - 1u);
  EXPECT_EQ(value, buffer + 8);
}

TEST_F(EditorModelTest, MerlCommandsNestThroughSubmitAndPostedCommandsRunAfterTheOutermostCall) {
  extension_ = [this](const std::string& text) {
    if (text == "L") {
      EditPostCommand(handle_, 0, "MSG posted");
      return invoke("SUBMIT NONE SYNCH", "\"Downloading\" MERL V");
    }
    if (text == "V") {
      EXPECT_EQ(calls_.size(), 2u) << "the posted command waits for the outermost call";
      return 7;
    }
    if (text == "C") return 0;
    return 0;
  };
  EXPECT_EQ(editor_.run("MERL L"), 7);
  EXPECT_EQ(calls_, (std::vector<std::string>{"2:L", "2:V"}));
  extension_ = [this](const std::string& text) {
    return text == "X" ? invoke("MULT", "/MERL A / MERL B/ /MERL C") : 0;
  };
  calls_.clear();
  editor_.run("MERL X");
  EXPECT_EQ(calls_, (std::vector<std::string>{"2:X", "2:A", "2:B", "2:C"}));
}

TEST_F(EditorModelTest, QuitRunsMerlCFirstAndCloseAllClosesEveryDocument) {
  std::vector<std::string> names;
  extension_ = [&](const std::string& text) {
    if (text == "C") names.push_back(query("NAME"));
    return 0;
  };
  open("a.txt", "");
  open("b.txt", "");
  open("c.txt", "");
  EXPECT_EQ(invoke("GODOC FIND", (dir_ / "a.txt").string()), 0);
  EXPECT_EQ(invoke("QUIT"), 0);
  editor_.closeAll();
  EXPECT_EQ(names, (std::vector<std::string>{"NAME|" + (dir_ / "a.txt").string(),
                                             "NAME|" + (dir_ / "c.txt").string(),
                                             "NAME|" + (dir_ / "b.txt").string()}));
  EXPECT_EQ(editor_.documents().size(), 0u);
  EXPECT_EQ(query("DOCUMENTS"), "DOCUMENTS|0");
}

TEST_F(EditorModelTest, GodocFindsByExactNameAndFillsADocumentBlockThatLocks) {
  const std::string a = open("a.txt", "a\n");
  open("b.txt", "b\n");
  EXPECT_EQ(invoke("GODOC FIND", a + "x"), 1);
  EXPECT_EQ(invoke("GODOC NOACT FIND", a), 0);
  EXPECT_EQ(query("NAME"), "NAME|" + (dir_ / "b.txt").string()) << "NOACT leaves it behind";

  std::uint8_t block[merl::editor::kDocumentBlockSize] = {};
  EXPECT_EQ(EditLockEdit(block, 1), 1) << "a zeroed block names no document";
  EXPECT_EQ(EditInvokeCommand(block, 0, "GODOC", ("NOACT FIND " + a).c_str()), 0);
  EXPECT_EQ(EditLockEdit(block, 1), 0);
  EXPECT_EQ(invoke("GODOC FIND", a), 0);
  EXPECT_EQ(invoke("INSERT", "refused"), merl::editor::kRefused);
  EXPECT_EQ(invoke("BLOCK SET ELEMENT"), 0);
  EXPECT_EQ(invoke("BLOCK DELETE"), merl::editor::kRefused);
  EXPECT_EQ(invoke("SET CONTENT", "refused"), merl::editor::kRefused);
  EXPECT_EQ(lines(), std::vector<std::string>{"a"});
  EXPECT_EQ(EditUnlockEdit(block, 1), 0);
  EXPECT_EQ(invoke("INSERT", "taken"), 0);
}

TEST_F(EditorModelTest, MenusFollowTheirSetCommands) {
  invoke("SET", "POPUPINIT MERL Z POPUP");
  invoke("SET", "ACTIONBAR.KD_OPTIONS.Systems. ;");
  invoke("SET", "POPUPMENU.SEPARATOR ; ");
  invoke("SET", "POPUPMENU.LOCAL MERL < LOCAL");
  invoke("SET", "POPUPMENU.SYS1 MERL < SYS1");
  invoke("SET", "POPUPMENU.SYS2 MERL < SYS2");
  invoke("SET", "POPUPMENU.SYS1");  // no action: removed
  invoke("SET", "ACTIONBAR.KD_OPTIONS.Systems.LOCAL MERL < LOCAL");
  invoke("SET ACTIONBAR.KD_HELP.Tutorial 0", "MERL _ MERLTUTR");
  invoke("SET ACTIONBAR.KD_HELP.About", "MERL >");
  invoke("SET ACTIONBAR.KD_HELP.First 0", "MERL _ X");
  invoke("SET ACTIONBAR.KD_HELP.More...", "MERL _ Y");  // the points belong to the item
  EXPECT_EQ(query("POPUPMENULIST"), "POPUPMENULIST|SEPARATOR LOCAL SYS2");
  EXPECT_EQ(query("ACTIONBAR.KD_OPTIONS.Systems"), "ACTIONBAR.KD_OPTIONS.Systems|LOCAL");
  EXPECT_EQ(query("ACTIONBAR.KD_HELP"), "ACTIONBAR.KD_HELP|First Tutorial About More...");
  EXPECT_NE(query("ACTIONBARID.KD_HELP.More..."), "(null)");
  EXPECT_EQ(query("POPUPINIT"), "POPUPINIT|MERL Z POPUP");
  const std::string id = query("POPUPMENUID.LOCAL").substr(18);
  EXPECT_NE(id, query("ACTIONBARID.KD_OPTIONS.Systems.LOCAL").substr(37));
  EXPECT_EQ(invoke("SET MENUCHECK." + id, "ON"), 0);
  const auto& popup = editor_.menus().menus().at("POPUPMENU");
  EXPECT_TRUE(popup[1].checked);
  EXPECT_EQ(popup[1].action, "MERL < LOCAL");
  EXPECT_EQ(query("POPUPMENUID.SYS1"), "(null)");
}

TEST_F(EditorModelTest, FixedItemsDefinedAgainReplaceTheirSeparatorsToo) {
  for (int load = 0; load < 3; ++load) {
    invoke("SET ACTIONBAR.KD_HELP.Tutorial 0", "MERL _ MERLTUTR");
    invoke("SET ACTIONBAR.KD_HELP.SEPARATOR", ";");
    invoke("SET ACTIONBAR.KD_HELP.About", "MERL >");
    invoke("SET", "ACTIONBAR.KD_HELP.SEPARATOR ;");
    invoke("SET ACTIONBAR.KD_HELP.Last", "MERL _ X");
  }
  EXPECT_EQ(query("ACTIONBAR.KD_HELP"),
            "ACTIONBAR.KD_HELP|Tutorial SEPARATOR About SEPARATOR Last");
}

TEST_F(EditorModelTest, AReadOnlyOrBrowsedDocumentTakesNoChange) {
  for (const char* setting : {"READONLY", "BROWSE"}) {
    SCOPED_TRACE(setting);
    open(std::string(setting) + ".txt", "a\n");
    invoke("SET " + std::string(setting), "ON");
    EXPECT_EQ(invoke("INSERT", "refused"), merl::editor::kRefused);
    EXPECT_EQ(invoke("SET CONTENT", "refused"), merl::editor::kRefused);
    EXPECT_EQ(invoke("DELETE"), merl::editor::kRefused);
    EXPECT_EQ(invoke("BLOCK SET ELEMENT"), 0);
    EXPECT_EQ(invoke("BLOCK DELETE"), merl::editor::kRefused);
    EXPECT_EQ(lines(), std::vector<std::string>{"a"});
    invoke("SET " + std::string(setting), "OFF");
    EXPECT_EQ(invoke("INSERT", "taken"), 0);
  }
}

TEST_F(EditorModelTest, SearchPathAndDoubleByteSystem) {
  fs::create_directories(dir_ / "h1");
  fs::create_directories(dir_ / "h2");
  writeBytes(dir_ / "h2" / "A.HLP", "");
  writeBytes(dir_ / "h1" / "B.HLP", "");
  char result[260];
  EXPECT_EQ(EditSearchPath("HELP", "A.HLP", result, sizeof result, 1, 1), 1) << "no PATH.HELP";
  invoke("SET PATH.HELP", (dir_ / "h1").string() + ":" + (dir_ / "h2").string());
  EXPECT_EQ(EditSearchPath("HELP", "A.HLP B.HLP", result, sizeof result, 1, 1), 0);
  EXPECT_EQ(std::string(result),
            (dir_ / "h2" / "A.HLP").string() + " " + (dir_ / "h1" / "B.HLP").string());
  EXPECT_EQ(EditSearchPath("HELP", "A.HLP C.HLP", result, sizeof result, 1, 1), 1);
  EXPECT_EQ(EditSearchPath("HELP", "A.HLP", result, 4, 1, 1), 1) << "no room";

  for (const auto& [codePage, dbcs] : {std::pair{"932", 1}, {"950", 1}, {"1252", 0}, {"", 0}}) {
    merl::testing::ScopedEnv env("MERL_ANSI_CODEPAGE", codePage);
    EXPECT_EQ(EditIsDBCSSystem(), dbcs) << codePage;
  }
}

TEST_F(EditorModelTest, FileDataAndTheCurrentView) {
  void* data = nullptr;
  EXPECT_EQ(EditQueryFileDataPtr(handle_, &data), 1) << "no document";
  open("a.txt", "");
  int record = 0;
  EXPECT_EQ(EditSetFileDataPtr(handle_, &record), 0);
  open("b.txt", "");
  EXPECT_EQ(EditQueryFileDataPtr(handle_, &data), 0);
  EXPECT_EQ(data, nullptr);
  invoke("GODOC FIND", (dir_ / "a.txt").string());
  EXPECT_EQ(EditQueryFileDataPtr(handle_, &data), 0);
  EXPECT_EQ(data, &record);
  const std::uint32_t view = EditQueryCurrentView(handle_);
  EXPECT_NE(view, 0u);
  EXPECT_EQ(EditQueryCurrentView(handle_), view);
}

TEST_F(EditorModelTest, ScriptDirectivesDriveMenusKeysAutosaveAndDialogs) {
  merl::editor::Transcript transcript((dir_ / "transcript").string());
  editor_.setTranscript(&transcript);
  merl::editor::ScriptRunner runner(editor_, &transcript);
  extension_ = [](const std::string&) { return 0; };
  const std::string path = open("doc.txt", "1\n2\n3");
  std::istringstream script(
      "SET POPUPINIT MERL Z POPUP\n"
      "SET SUBMENUINIT. MERL Z SUBMENU\n"
      "SET ACTION.F4 MERL 1\n"
      "@popup\n@submenu\n@key f4\n"
      "@line 3\nINSERT 4\n@autosave\n"
      "@answer ok 7=typed 8=on 9=off\n"
      "@nonsense\n"
      "@crash\n"
      "MSG never\n");
  EXPECT_FALSE(runner.run(script));
  EXPECT_EQ(calls_, (std::vector<std::string>{"2:Z POPUP", "2:Z SUBMENU", "2:1"}));
  EXPECT_EQ(readBytes(*editor_.parameter(0, "AUTONAME")), "1\n2\n3\n4");
  EXPECT_EQ(readBytes(path), "1\n2\n3") << "the file itself is untouched";

  const auto result = merl::ui::showModal([] {
    merl::ui::FrameWindow dialog(merl::ui::WindowKind::kDialog, "Options");
    dialog.setResourceId(4711);
    auto control = [&](merl::ui::ControlKind kind, merl::ui::ControlId id, bool checked) {
      merl::ui::Control made;
      made.kind = kind;
      made.id = id;
      made.checked = checked;
      dialog.addControl(made);
    };
    control(merl::ui::ControlKind::kEntryField, 7, false);
    control(merl::ui::ControlKind::kCheckBox, 8, false);
    control(merl::ui::ControlKind::kCheckBox, 9, true);
    const int answer = dialog.showModally();
    return std::to_string(answer) + " " + dialog.control(7)->text + " " +
           std::to_string(dialog.control(8)->checked) + std::to_string(dialog.control(9)->checked);
  });
  EXPECT_EQ(result, "1 typed 10");
  editor_.setTranscript(nullptr);
  const std::string lines = readBytes(dir_ / "transcript");
  EXPECT_NE(lines.find("{\"dialog\":\"Options\",\"text\":\"\",\"resource\":4711,"
                       "\"answer\":\"ok\"}"),
            std::string::npos)
      << lines;
  EXPECT_NE(lines.find("{\"error\":\"unknown directive: @nonsense\"}"), std::string::npos);
  EXPECT_EQ(lines.find("never"), std::string::npos);
}

// The request library in the editor's process finds the editor's documents: an open that looks
// in the editor first gets the document, locked until the stream is closed.
TEST_F(EditorModelTest, AnOpenLookingInTheEditorFirstGetsTheDocumentLockedUntilItCloses) {
  const std::string path = open("member.txt", "text\n");
  open("other.txt", "");
  char info[16];
  ADECB* stream = nullptr;
  ASSERT_EQ(AdeOpenGet("LOCAL", path.c_str(), nullptr, merl::request::kOpenEditorFirst, info,
                       sizeof info, nullptr, &stream),
            0);
  EXPECT_EQ(stream->opcode, merl::request::kOpEditorDocument);
  EXPECT_EQ(query("NAME"), "NAME|" + (dir_ / "other.txt").string()) << "found without activating";
  invoke("GODOC FIND", path);
  EXPECT_EQ(invoke("INSERT", "refused"), merl::editor::kRefused);
  EXPECT_EQ(AdeClose(stream), 0);
  EXPECT_EQ(invoke("INSERT", "taken"), 0);

  // A file that no document holds is opened as the file.
  const std::string file = (dir_ / "file.txt").string();
  std::ofstream(file) << "x\n";
  ASSERT_EQ(AdeOpenGet("LOCAL", file.c_str(), nullptr, merl::request::kOpenEditorFirst, info,
                       sizeof info, nullptr, &stream),
            0);
  EXPECT_NE(stream->opcode, merl::request::kOpEditorDocument);
  EXPECT_EQ(AdeClose(stream), 0);
}

}  // namespace
