#pragma once
// Test helper for the load command: captures the values the load hands to the member check and
// to the opening (the hooks of ExtensionState), and the message boxes it shows.

#include <optional>
#include <string>
#include <vector>

#include "editor/extension_state.h"
#include "editor/load_values.h"
#include "platform/ui/back_end.h"
#include "platform/ui/frame_window.h"

namespace merl::extension::testing {

struct LoadCapture {
  // Installs the hooks and the answer of the process's boxes; `memberAnswer` is what the member
  // check answers, `openAnswer` what the opening answers.
  void install(ExtensionState& state) {
    state.checkMember = [this](EditorHandle, LoadValues& values) {
      checked.push_back(values);
      return memberAnswer;
    };
    state.openLoaded = [this](EditorHandle, LoadValues& values) {
      opened.push_back(values);
      return openAnswer;
    };
    ui::setModalUser([this](ui::FrameWindow& window) {
      if (const ui::MessageBox* box = window.messageBox()) {
        boxes.push_back(box->title + "|" + box->text);
        window.dismiss(static_cast<int>(box->defaultAnswer));
      }
    });
  }
  ~LoadCapture() { ui::setModalUser(nullptr); }

  std::vector<LoadValues> checked;
  std::vector<LoadValues> opened;
  std::vector<std::string> boxes;
  std::optional<int> memberAnswer;
  int openAnswer = 0;
};

// The resolved values in one line, as tests compare them.
inline std::string resolved(const LoadValues& v) {
  std::string text = v.system + "|" + v.workingName + "|" + v.documentName + "|" + v.localPath;
  for (const auto& [flag, name] : {std::pair{v.host, "host"},
                                   {v.part, "part"},
                                   {v.browse, "browse"},
                                   {v.seqNum, "seqNum"},
                                   {v.noName, "noName"},
                                   {v.uncMarker, "unc"}})
    if (flag) text += std::string("|") + name;
  if (!v.options.unknown.empty()) text += "|unknown=" + v.options.unknown;
  return text;
}

// The texts of a box list that hold "RC = <code>" and the insert.
inline bool boxShows(const std::vector<std::string>& boxes, const std::string& code,
                     const std::string& insert) {
  return boxes.size() == 1 && boxes[0].find("RC = " + code) != std::string::npos &&
         boxes[0].find(insert) != std::string::npos;
}

}  // namespace merl::extension::testing
