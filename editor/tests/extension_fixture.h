#pragma once
// Test fixture: the extension in this process, called as the editor calls it, with the stand-in
// editor of the process (headless) recording every command the extension issues in a transcript.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "editor/document/document_info.h"
#include "editor/extension_state.h"
#include "editor/l4merl.h"
#include "editor/tests/issued_command.h"
#include "outside/KTXWMN40/editor.h"
#include "outside/KTXWMN40/transcript.h"
#include "platform/testing/scoped_env.h"
#include "platform/testing/test_directory.h"
#include "platform/ui/back_end.h"

namespace merl::extension::testing {

class ExtensionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    editor_.reset();
    resetExtensionState();
    transcript_ = std::make_unique<editor::Transcript>(transcriptFile_.string());
    editor_.setTranscript(transcript_.get());
    // The editor's submissions call the extension back, as the editor does.
    editor_.setExtension(LScompCall);
  }
  void TearDown() override {
    editor_.reset();
    resetExtensionState();
  }

  int call(const char* text, std::uint16_t reason = 2) {
    return LScompCall(editor_.handle(), reason, 0, text);
  }
  EditorHandle handle() const { return editorHandle(editor_.handle()); }
  ExtensionState& state() { return extensionState(); }

  // The commands issued since the last call of commands(), each as issued() gives it.
  std::vector<std::string> commands() {
    std::vector<std::string> found;
    std::ifstream file(transcriptFile_);
    std::size_t number = 0;
    for (std::string line; std::getline(file, line); ++number) {
      if (number < seen_ || !line.starts_with("{\"command\":")) continue;
      found.push_back(line.substr(0, line.find(",\"element\":")));
    }
    seen_ = number;
    return found;
  }

  // Frees the records the loads attached; the editor does not own them.
  void forgetDocuments() {
    for (const auto& document : editor_.documents()) {
      delete static_cast<DocumentInfo*>(document->fileData);
      document->fileData = nullptr;
    }
  }

  // Opens a local file of the directory as the current document.
  void openDocument(const std::string& name) {
    std::ofstream(dir_ / name) << "line\n";
    ASSERT_EQ(editor_.run("LXKDIT LX " + (dir_ / name).string()), 0);
  }

  const std::filesystem::path dir_ = merl::testing::freshTestDirectory("l4merl-");
  const std::filesystem::path installation_ = dir_ / "install";
  merl::testing::ScopedEnv installEnv_{"MERLINIDIR", installation_.c_str()};
  merl::testing::ScopedEnv tmpEnv_{"MERLTMPDIR", dir_.c_str()};
  ui::ScopedBackend headless_{ui::headlessBackend()};
  editor::Editor& editor_ = editor::Editor::instance();

 private:
  const std::filesystem::path transcriptFile_ = dir_ / "transcript.jsonl";
  std::unique_ptr<editor::Transcript> transcript_;
  std::size_t seen_ = 0;
};

}  // namespace merl::extension::testing
