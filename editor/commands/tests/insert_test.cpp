// The insert of a local file (command I) in this process against the stand-in editor, without a
// host alias.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "editor/document/document_info.h"
#include "editor/tests/extension_fixture.h"
#include "platform/ui/frame_window.h"

namespace merl::extension {
namespace {

using testing::ExtensionTest;
using testing::issued;

// Without a host alias: the program's own daemon serves no server.
using InsertWithoutHostTest = ExtensionTest;

// A local insert: the document's text limit is widened around the get only when the document
// has a record length and the editor tells its limit, so that it can be given back.
TEST_F(InsertWithoutHostTest, InsertOfALocalFileWidensTheLimitOnlyWhereItCanBeGivenBack) {
  std::vector<std::string> boxes;
  ui::setModalUser([&](ui::FrameWindow& window) {
    if (const ui::MessageBox* box = window.messageBox()) {
      boxes.push_back(box->title + "|" + box->text);
      window.dismiss(static_cast<int>(box->defaultAnswer));
    }
  });
  const std::string inserted = (dir_ / "in sert.txt").string();
  std::ofstream(inserted) << "INSERTED\n";
  openDocument("doc.txt");
  DocumentInfo record;
  record.system = "LOCAL";
  record.recordLength = 92;
  editor_.current()->fileData = &record;
  call("Z none");
  commands();

  const std::string get = "\"" + inserted + "\" /BIDI LOGICAL";
  EXPECT_EQ(call(("I \"<LOCAL>" + inserted + "\"").c_str()), 0);
  EXPECT_EQ(commands(), std::vector<std::string>{issued("LXKDIT GET", get)})
      << "no limit told: none widened";

  ASSERT_EQ(editor_.run("SET TEXTLIMIT 50"), 0);
  commands();
  EXPECT_EQ(call(("I \"" + inserted + "\" /PF 999999XXXXXX /LB CRLF").c_str()), 0);
  EXPECT_EQ(commands(),
            (std::vector<std::string>{
                issued("SET TEXTLIMIT", "2499"),
                issued("LXKDIT GET", "\"" + inserted + "\" /PF 999999XXXXXX /LB CRLF /BIDI LOGICAL"),
                issued("SET", "TEXTLIMIT 50")}));

  record.recordLength = 0;
  EXPECT_EQ(call(("I \"" + inserted + "\"").c_str()), 0);
  EXPECT_EQ(commands(), std::vector<std::string>{issued("LXKDIT GET", get)});
  std::vector<std::string> lines;
  for (const auto& line : editor_.current()->lines) lines.push_back(line.text);
  EXPECT_EQ(lines, (std::vector<std::string>{"line", "INSERTED", "INSERTED", "INSERTED"}));

  // No file word: nothing; a host system without any host alias: refused.
  EXPECT_EQ(call("I"), -2);
  EXPECT_EQ(call("I <MYSRV>MYLIB/QTXTSRC(A)"), 1);
  EXPECT_TRUE(commands().empty());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("RC = 32751"), std::string::npos) << boxes[0];
  EXPECT_NE(boxes[0].find("MYSRV"), std::string::npos) << boxes[0];
  editor_.current()->fileData = nullptr;
  ui::setModalUser(nullptr);
}

}  // namespace
}  // namespace merl::extension
